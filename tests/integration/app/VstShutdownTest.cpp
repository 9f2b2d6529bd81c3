// SIGTERM at every stage of a scheduled run, as systemd stops the headless service: the
// program waits for its worker and ends cleanly within the unit's stop timeout, with no
// lock or half-written archive left, and the previous archive kept unless the new one was
// already complete.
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
#include <sstream>
#include <vector>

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

// TimeoutStopSec of the systemd unit, in milliseconds: after it systemd kills the program.
int UnitStopTimeoutMs() {
    const std::string unit = readFile(VST_SERVICE_UNIT);
    const std::string key = "\nTimeoutStopSec=";
    const std::size_t at = unit.find(key);
    EXPECT_NE(at, std::string::npos) << "the unit sets no stop timeout";
    return at == std::string::npos ? 0 : std::stoi(unit.substr(at + key.size())) * 1000;
}

// The names in the archive that are files, as unzip lists them.
std::vector<std::string> FilesIn(const std::filesystem::path& archive) {
    const ProcessResult listing = runProcess("unzip", {"-Z1", archive.string()});
    EXPECT_EQ(listing.exitCode, 0) << listing.output;
    std::vector<std::string> files;
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.back() != '/')
            files.push_back(line);
    return files;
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
    home.writeSettings();
    auto vst = startVst(home);
    QByteArray said;
    ASSERT_TRUE(readUntil(*vst, said, GetParam().after)) << said.toStdString();
    QThread::msleep(static_cast<unsigned long>(GetParam().pauseMs));
    EXPECT_TRUE(endsCleanlyOn(*vst, SIGTERM, UnitStopTimeoutMs()))
        << (said + vst->readAllStandardError()).toStdString();
    said += vst->readAllStandardError();

    EXPECT_EQ(unzipTest(target / "Due.zip").exitCode, 0);
    // The new archive replaces the earlier one only complete, and the run says so.
    const std::vector<std::string> files = FilesIn(target / "Due.zip");
    if (said.contains("Backup done"))
        EXPECT_EQ(files.size(), 300u) << said.toStdString();
    else
        EXPECT_EQ(files, std::vector<std::string>{"earlier.txt"}) << said.toStdString();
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
