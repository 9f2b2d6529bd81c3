// A run the user stops, in each of its phases: the previous archive and its "Send to" copy
// stay as they were, nothing half-written is left, and the log says who stopped it.

#include "RunFixture.h"

#include "MainThread.h"
#include "ZipTools.h"

#include <algorithm>

namespace vst {
namespace {

using test::BackupRun;
using test::LogLine;
using test::logLines;

const LogLine stoppedLine{1, QStringLiteral("        Task: \"Docs\". Stopped by the user.")};

class RunStop : public BackupRun {
protected:
    void SetUp() override {
        BackupRun::SetUp();
        copies = root("copies");
        QDir().mkpath(copies);
        task.DTFormat = 0; // every run writes Docs.zip: the previous archive is at stake
        task.CopyTo = {copies};
        task.Verify = true;
    }
    QString previous() const { return target + QStringLiteral("/Docs.zip"); }
    QString copy() const { return copies + QStringLiteral("/Docs.zip"); }
    static QStringList filesIn(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // The run stops itself from the main thread, as the Stop command does, when it enters
    // the phase.
    void stopAt(RunPhase stopPhase) {
        phaseEntered = [this, stopPhase](RunPhase phase) {
            entered.push_back(phase);
            if (phase == stopPhase)
                RunOnMainThread([this] { runs.RequestStopByUser(task); });
        };
    }

    QString copies;
    std::vector<RunPhase> entered;
};

TEST_F(RunStop, StoppedInEachPhaseKeepsThePreviousArchiveAndLeavesNothingBehind) {
    ASSERT_EQ(run(), QStringLiteral("Success"));
    const std::string previousBytes = test::readFile(previous().toStdString());
    const std::string copyBytes = test::readFile(copy().toStdString());
    ASSERT_EQ(previousBytes, copyBytes);
    home.dir().write("src/new.txt", "written after the first run");

    for (const RunPhase phase :
         {RunPhase::Scanning, RunPhase::Packing, RunPhase::Verifying, RunPhase::Sending}) {
        SCOPED_TRACE(PhaseText(phase, copies).toStdString());
        QFile::remove(LogFile());
        entered.clear();
        stopAt(phase);
        EXPECT_EQ(run(), QStringLiteral("Errors"));
        EXPECT_EQ(entered.back(), phase); // the run went no further
        EXPECT_EQ(task.PResult, QStringLiteral("Errors"));

        EXPECT_EQ(test::readFile(copy().toStdString()), copyBytes);
        // While sending, the new archive is complete and already in the backup directory.
        if (phase == RunPhase::Sending)
            EXPECT_EQ(test::unzipTest(previous().toStdString()).exitCode, 0);
        else
            EXPECT_EQ(test::readFile(previous().toStdString()), previousBytes);
        EXPECT_EQ(filesIn(target), QStringList{QStringLiteral("Docs.zip")});
        EXPECT_EQ(filesIn(copies), QStringList{QStringLiteral("Docs.zip")});

        const auto lines = logLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(std::count(lines.begin(), lines.end(), stoppedLine), 1);
        EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                                 [](const LogLine& line) { return line.level == 2; }));
    }
}

TEST_F(RunStop, AStopWhenTheProgramEndsWritesNoLine) {
    phaseEntered = [this](RunPhase phase) {
        if (phase == RunPhase::Packing)
            RunOnMainThread([this] { runs.RequestStopAll(); });
    };
    EXPECT_EQ(run(), QStringLiteral("Errors"));
    const auto lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), stoppedLine), 0);
    EXPECT_EQ(filesIn(target), QStringList());
}

// The counters the progress display shows, held at the start of each phase and at its end.
TEST_F(RunStop, CountersFollowThePhases) {
    home.dir().write("src/big.bin", std::string(300000, 'x'));
    std::vector<RunCounters> seen;
    phaseEntered = [&](RunPhase) {
        RunOnMainThread([&] { seen.push_back(runs.Worker(task)->Counters()); });
    };
    ASSERT_EQ(run(), QStringLiteral("Success"));
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].Phase, RunPhase::Scanning);
    EXPECT_EQ(seen[1].Phase, RunPhase::Packing);
    // a.txt, sub/c.txt and big.bin; sub/b.tmp is excluded.
    EXPECT_EQ(seen[1].FilesTotal, 3u);
    EXPECT_EQ(seen[1].BytesTotal, 5u + 5u + 300000u);
    EXPECT_EQ(seen[1].FilesDone, 0u);
    EXPECT_EQ(seen[2].Phase, RunPhase::Verifying);
    const auto archiveSize = std::uint64_t(QFileInfo(previous()).size());
    EXPECT_EQ(seen[2].BytesTotal, archiveSize);
    EXPECT_EQ(seen[3].Phase, RunPhase::Sending);
    EXPECT_EQ(seen[3].Target, copies);
    EXPECT_EQ(seen[3].BytesTotal, archiveSize);
}

TEST(RunEstimate, SaysNothingUntilTheRateMeansSomething) {
    struct Case {
        std::uint64_t done, total;
        std::int64_t elapsedMs;
        std::optional<std::int64_t> left;
    };
    const Case cases[] = {
        {50, 100, 2999, std::nullopt}, // too early
        {0, 100, 10000, std::nullopt}, // nothing done yet
        {50, 0, 10000, std::nullopt},  // no total
        {50, 100, 10000, 10},          // half in 10 s: 10 s more
        {25, 100, 5000, 15},           {100, 100, 8000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecondsLeft(c.done, c.total, c.elapsedMs), c.left)
            << c.done << " of " << c.total << " in " << c.elapsedMs << " ms";
}

} // namespace
} // namespace vst
