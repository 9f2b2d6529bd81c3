// SIGTERM at every stage of a scheduled run: the program waits for its worker and ends
// cleanly, with no lock or half-written archive left and the archive whole.
#include "Process.h"
#include "TempDir.h"
#include "VstProcess.h"
#include "ZipTools.h"

#include <QDateTime>
#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace vst::test {
namespace {

// The signal comes this long after the program wrote the line holding `after` (at once
// after start-up when empty).
struct StopPoint {
    const char* after;
    int pauseMs;
};

void PrintTo(const StopPoint& point, std::ostream* out) {
    *out << point.after << " +" << point.pauseMs << "ms";
}

class VstShutdown : public ::testing::TestWithParam<StopPoint> {
protected:
    // Enough files that packing takes a while, shared by every stop point.
    static void SetUpTestSuite() {
        source = std::make_unique<TempDir>();
        std::string block;
        for (int i = 0; block.size() < 48 * 1024; ++i)
            block += std::to_string(i * 7919) + (i % 13 ? " " : "\n");
        for (int i = 0; i < 300; ++i)
            source->write("src/d" + std::to_string(i % 10) + "/f" + std::to_string(i), block);
    }
    static void TearDownTestSuite() { source.reset(); }

    static inline std::unique_ptr<TempDir> source;
};

TEST_P(VstShutdown, SigtermDuringARunEndsCleanlyAndKeepsTheArchive) {
    IsolatedHome home;
    const std::filesystem::path target = home.dir().mkdir("out");
    const std::filesystem::path copies = home.dir().mkdir("copies");
    // A complete archive of the same name from an earlier run (date format 99 adds no date).
    const auto earlier = home.dir().write("earlier.txt", "the earlier backup");
    ASSERT_EQ(
        runProcess("zip", {"-q", "-j", (target / "Due.zip").string(), earlier.string()}).exitCode,
        0);
    const QString due =
        QDateTime::currentDateTime().addSecs(-60).time().toString(QStringLiteral("HH:mm:ss"));
    home.writeTask(QStringLiteral("Due"),
                   "[Parameters]\nArcName=Due\nDTFormat=99\nTargetPath=" + target.string() +
                       "\nIsWarning=0\nPDateTime=2020-01-01 00:00:00\n[Include]\n0=~" +
                       (source->path() / "src").string() + "\n[CopyTo]\n0=~" + copies.string() +
                       "\n[Schedule]\n0=~-1," + due.toStdString() + ",0,0,0\n");

    // Normal priority: at the default idle priority a busy test machine can starve the run
    // for longer than the test waits for its lines.
    home.dir().write("data/vst.ini", "[System]\nOption_priority=3\n");
    auto vst = startVst(home);
    QByteArray said;
    ASSERT_TRUE(readUntil(*vst, said, GetParam().after)) << said.toStdString();
    QThread::msleep(static_cast<unsigned long>(GetParam().pauseMs));
    EXPECT_TRUE(endsCleanlyOn(*vst, SIGTERM)) << (said + vst->readAllStandardError()).toStdString();

    EXPECT_EQ(unzipTest(target / "Due.zip").exitCode, 0);
    const auto hidden = QDir::Files | QDir::Hidden;
    EXPECT_EQ(QDir(home.tasks()).entryList({QStringLiteral("*.lock")}, hidden), QStringList());
    EXPECT_EQ(QDir(QString::fromStdString(target.string())).entryList(hidden),
              QStringList{QStringLiteral("Due.zip")});
    for (const QString& copy : QDir(QString::fromStdString(copies.string())).entryList(hidden))
        EXPECT_EQ(copy, QStringLiteral("Due.zip"));
}

INSTANTIATE_TEST_SUITE_P(AtEveryStage, VstShutdown,
                         ::testing::Values(StopPoint{"", 1500}, // the run waits to start
                                           StopPoint{"started.", 0}, StopPoint{"started.", 200},
                                           StopPoint{"started.", 600}, StopPoint{"Backup done", 0},
                                           StopPoint{"\"Send to\" started", 0},
                                           StopPoint{"\"Send to\" finished", 0}));

} // namespace
} // namespace vst::test
