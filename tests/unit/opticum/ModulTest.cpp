/*
 * Runs burning jobs against a scripted engine and checks both the answer they leave and the engine
 * calls they make. A job takes its settings from the variable list and writes its outcome back
 * into Sys_cod_status and Sys_text_status, while the shared record collects the calls in order.
 * The usual path is to read the disc, erase it or import its last track where needed, choose a
 * speed, burn and reload. Tests change the script or the variables between runs; calls pile up in
 * one record until a test puts a new one in its place.
 */
#include "Modul.h"
#include "ScriptedEngine.h"
#include "TempDir.h"

#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace opticum::test {
namespace {

using Calls = std::vector<std::string>;

// What a job leaves in the two status variables. In these tests code 1 stands for success, 2 for
// burning switched off and 3 for failure.
struct Answer {
    QString code;
    QString text;
    bool operator==(const Answer&) const = default;
};

// Lets a failed comparison print the code and the text instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    return out << answer.code.toStdString() << " \"" << answer.text.toStdString() << '"';
}

// The default is an empty track list, which means a blank disc. A disc whose track list is
// std::nullopt is a different case, and the job refuses it.
DiscInfo disc(std::int64_t freeBlocks, std::vector<std::int64_t> tracks = {}) {
    return {freeBlocks, std::move(tracks)};
}

// One burning job on the scripted engine, with the variables a backup run hands over.
class OpticumJob : public ::testing::Test {
protected:
    // The archive of 12288 bytes fills exactly six blocks of 2048, a size the capacity test relies
    // on.
    void SetUp() override {
        archive =
            QString::fromStdString(dir.write("out/Docs2024.zip", std::string(12288, 'z')).string());
        set(QStringLiteral("Sys_cod_status"), QStringLiteral("1"));
        set(QStringLiteral("Sys_text_status"), QString());
        set(QStringLiteral("Sys_task_name"), QStringLiteral("Docs"));
        set(QStringLiteral("Sys_arc_name"), QStringLiteral("Docs2024.zip"));
        set(QStringLiteral("Sys_full_arc_name"), archive);
        set(QStringLiteral("Opticum_Enable"), QStringLiteral("1"));
    }

    void set(const QString& name, const QString& value) { vars.AddVar(name, value, true, true); }
    // Rewrites the archive at the same path, so Sys_full_arc_name stays valid.
    void archiveOf(std::size_t bytes) { dir.write("out/Docs2024.zip", std::string(bytes, 'z')); }

    Answer answer() const {
        return {vars.GetVar(QStringLiteral("Sys_cod_status")),
                vars.GetVar(QStringLiteral("Sys_text_status"))};
    }

    // Runs the job as the host does: exec, poll until finished, unload.
    Answer run() {
        TModul job(vars, ScriptedFactory(script, record));
        job.Start();
        // The wait is bounded, so a job that never reports its end shows up as a failed
        // expectation.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!job.IsFinished() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(job.IsFinished());
        return answer();
    }

    // Starts the job and tells whether it had finished when the start returned.
    bool finishedAtOnce() {
        // There is no polling here: true means that Start itself brought the job to its end.
        TModul job(vars, ScriptedFactory(script, record));
        job.Start();
        return job.IsFinished();
    }

    vst::test::TempDir dir;
    QString archive;
    vst::TVarList vars;
    Script script;
    // Shared with the factory, so the calls can still be read after the job is gone.
    std::shared_ptr<Record> record = std::make_shared<Record>();
};

// The total is 0 Mb because it counts what the disc held before, not the archive just burnt.
const Answer blankSuccess{QStringLiteral("1"),
                          QStringLiteral("Operation: burn. Result: success. Total: 0 Mb.")};

TEST_F(OpticumJob, SwitchedOffAnswersUnpluggedWithoutContactingTheEngine) {
    // Only an exact "1" switches burning on, so "yes" and "11" count as off. The null entry stands
    // for a variable that is not in the list at all.
    for (const char* value :
         std::initializer_list<const char*>{"", "0", "yes", "11", "``", nullptr}) {
        SCOPED_TRACE(value ? value : "(missing)");
        // The fixture's own list already has Opticum_Enable set to 1, so each value needs a list
        // of its own.
        vst::TVarList fresh;
        fresh.AddVar(QStringLiteral("Sys_cod_status"), QStringLiteral("1"), true, true);
        fresh.AddVar(QStringLiteral("Sys_text_status"), QString(), true, true);
        if (value)
            fresh.AddVar(QStringLiteral("Opticum_Enable"), QString::fromLatin1(value), true, false);
        TModul job(fresh, ScriptedFactory(script, record));
        job.Start();
        EXPECT_TRUE(job.IsFinished());
        EXPECT_EQ(fresh.GetVar(QStringLiteral("Sys_cod_status")), QStringLiteral("2"));
        EXPECT_EQ(fresh.GetVar(QStringLiteral("Sys_text_status")),
                  QStringLiteral("It Is Unplugged."));
    }
    EXPECT_EQ(record->connections, 0);
}

TEST_F(OpticumJob, SetUpFailuresEndTheJobAtOnceWithTheirMessage) {
    script.unreachable = true;
    EXPECT_TRUE(finishedAtOnce());
    EXPECT_EQ(answer(), (Answer{QStringLiteral("3"),
                                QStringLiteral("The scripted engine is not installed.")}));

    // The engine must be reachable again, or its message would hide the one about the drive
    // position.
    script.unreachable = false;
    for (const char* position : {"1", "-1"}) {
        set(QStringLiteral("Opticum_Drive"), QString::fromLatin1(position));
        EXPECT_TRUE(finishedAtOnce());
        EXPECT_EQ(answer(), (Answer{QStringLiteral("3"),
                                    QStringLiteral("The engine has no drive at position %1.")
                                        .arg(QLatin1String(position))}));
    }
    // None of the three runs got as far as asking for the disc.
    EXPECT_TRUE(record->Calls().empty());
}

TEST_F(OpticumJob, DiscsThatCannotBeUsed) {
    script.disc = std::nullopt;
    EXPECT_EQ(run(), (Answer{QStringLiteral("3"), QStringLiteral("Error. No disk.")}));
    // This disc has free blocks but no track list, which is an error of its own and not a blank
    // disc.
    script.disc = DiscInfo{1000, std::nullopt};
    EXPECT_EQ(run(), (Answer{QStringLiteral("3"), QStringLiteral("Error. No track.")}));
    // Both runs share one record, so each adds its single DiscInfo.
    EXPECT_EQ(record->Calls(), (Calls{"DiscInfo", "DiscInfo"}));
}

TEST_F(OpticumJob, TheArchiveMustFitWithTwentyKibibytesToSpare) {
    struct Case {
        std::size_t archive;
        Answer expected;
    };
    // Sixteen free blocks are 32768 bytes. Less the 20480 to spare, 12288 remain, so that size
    // fits and one byte more does not. The message gives the full free space, without taking off
    // the reserve.
    const Case cases[] = {
        {12288, blankSuccess},
        {12289,
         {QStringLiteral("3"),
          QStringLiteral("Disk is full. Free: 32768 bytes. Required: 12289 bytes.")}},
    };
    script.disc = disc(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        archiveOf(c.archive);
        EXPECT_EQ(run(), c.expected);
    }
    // The first five calls belong to the run that fits; the last DiscInfo is the second run, which
    // stops there.
    EXPECT_EQ(record->Calls(), (Calls{"DiscInfo", "WriteSpeeds", "Burn", "Reload", "DiscInfo"}));
}

TEST_F(OpticumJob, AFullDiscIsErasedWhenAllowed) {
    // No free block and one track of 100 blocks: without leave to erase, the job ends after
    // looking at the disc.
    script.disc = disc(0, {100});
    EXPECT_EQ(run(),
              (Answer{QStringLiteral("3"),
                      QStringLiteral("Disk is full. Free: 0 bytes. Required: 12288 bytes.")}));
    EXPECT_EQ(record->Calls(), (Calls{"DiscInfo"}));

    set(QStringLiteral("Opticum_EraseCDBeforeWrite"), QStringLiteral("1"));
    // A new record keeps the calls of the refused run out of the list below.
    record = std::make_shared<Record>();
    EXPECT_EQ(run(), blankSuccess); // the total counts what the disc held before: 200 KiB
    EXPECT_EQ(record->Calls(),
              (Calls{"DiscInfo", "Erase", "Reload", "WriteSpeeds", "Burn", "Reload"}));
    // Nothing is imported after an erase, so the burnt track holds the archive alone.
    EXPECT_EQ(record->imported, nullptr);
    ASSERT_EQ(record->files.size(), 1u);
    EXPECT_EQ(record->files[0].Name, "Docs2024.zip");

    // A failed erase ends the job before the reload and before any burn.
    script.eraseSucceeds = false;
    record = std::make_shared<Record>();
    EXPECT_EQ(run(), (Answer{QStringLiteral("3"), QStringLiteral("Erase. Error.")}));
    EXPECT_EQ(record->Calls(), (Calls{"DiscInfo", "Erase"}));
}

TEST_F(OpticumJob, ADiscWithTracksImportsTheLastAndAddsTheArchiveBesideItsFiles) {
    // The tracks add up to 300 + 212 = 512 blocks, which is 1 MiB. Positions count from zero, so
    // the last track is number 1.
    script.disc = disc(100000, {300, 212});
    EXPECT_EQ(run(), (Answer{QStringLiteral("1"),
                             QStringLiteral("Operation: burn. Result: success. Total: 1 Mb.")}));
    EXPECT_EQ(record->Calls(), (Calls{"DiscInfo", "Import 1", "WriteSpeeds", "Burn", "Reload"}));
    ASSERT_NE(record->imported, nullptr);
    // The imported folder itself becomes the root of the new track; with a fresh root the earlier
    // files would be missing from the new session.
    EXPECT_EQ(record->track.RootFolder, record->imported);

    script.importResult = 5;
    EXPECT_EQ(run(), (Answer{QStringLiteral("3"), QStringLiteral("Import. Error: 5")}));
}

TEST_F(OpticumJob, BurnResults) {
    // The disc is reloaded after a failed burn too.
    script.burnResult = 7;
    EXPECT_EQ(run(), (Answer{QStringLiteral("3"), QStringLiteral("Result: error 7")}));
    EXPECT_EQ(record->Calls(), (Calls{"DiscInfo", "WriteSpeeds", "Burn", "Reload"}));

    // With 512 blocks to the MiB, 256 is 0.5 and gives 0, 768 is 1.5 and gives 2, and 1280 is 2.5
    // and gives 2 again. 767 and 2305 lie just beside a half and go to the nearer number, 1 and 5.
    struct Case {
        std::int64_t usedBlocks;
        int mebibytes;
    };
    // Totals round to the nearest whole number, halves to the even one.
    const Case cases[] = {{256, 0}, {767, 1}, {768, 2}, {1280, 2}, {1792, 4}, {2305, 5}};
    script.burnResult = ResultOk;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usedBlocks);
        script.disc = disc(100000, {c.usedBlocks});
        EXPECT_EQ(
            run().text,
            QStringLiteral("Operation: burn. Result: success. Total: %1 Mb.").arg(c.mebibytes));
    }
}

// Loading the disc again only closes the tray: when it fails, the erase still leads to
// the burn, and the burn's answer stands.
TEST_F(OpticumJob, AFailedReloadKeepsTheAnswerOfTheBurn) {
    script.reloadFails = true;
    struct Case {
        const char* name;
        std::optional<DiscInfo> disc;
        bool erase;
        int burnResult;
        Calls calls;
        Answer expected;
    };
    // The cases cover both places where a reload happens, after an erase and after a burn, and a
    // burn that fails by itself.
    const Case cases[] = {
        {"burnt",
         disc(100000),
         false,
         ResultOk,
         {"DiscInfo", "WriteSpeeds", "Burn", "Reload"},
         blankSuccess},
        {"erased and burnt",
         disc(0, {100}),
         true,
         ResultOk,
         {"DiscInfo", "Erase", "Reload", "WriteSpeeds", "Burn", "Reload"},
         blankSuccess},
        {"burn failed",
         disc(100000),
         false,
         7,
         {"DiscInfo", "WriteSpeeds", "Burn", "Reload"},
         {QStringLiteral("3"), QStringLiteral("Result: error 7")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.disc = c.disc;
        script.burnResult = c.burnResult;
        set(QStringLiteral("Opticum_EraseCDBeforeWrite"), QLatin1String(c.erase ? "1" : "0"));
        // Each case compares the whole call list, so it must start with an empty record.
        record = std::make_shared<Record>();
        EXPECT_EQ(run(), c.expected);
        EXPECT_EQ(record->Calls(), c.calls);
    }
}

TEST_F(OpticumJob, TheTrackCarriesTheTaskTheArchiveAndTheChosenSettings) {
    struct Case {
        const char* speed;
        const char* check;
        bool speedsFail;
        int expectedSpeed;
        int expectedFlags;
    };
    // The setting is a position counted from zero, so 1 gives speed 8 and 2 gives 16. A failed
    // speed query does not stop the burn, which then gets speed 0. Checking after writing adds
    // 1024 to the flags: 20 becomes 1044.
    const Case cases[] = {
        {"1", "1", false, 8, 1044},
        {"2", "0", false, 16, 20},
        {"3", nullptr, false, 0, 20}, // beyond the list: the fastest
        {"-1", nullptr, false, 0, 20},
        {"fast", nullptr, false, 4, 20}, // not a whole number: the first
        {"1", nullptr, true, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        set(QStringLiteral("Opticum_Speed"), QString::fromLatin1(c.speed));
        set(QStringLiteral("Opticum_CheckAfterWriting"),
            c.check ? QString::fromLatin1(c.check) : QString());
        script.speedsFail = c.speedsFail;
        EXPECT_EQ(run(), blankSuccess);
        EXPECT_EQ(record->speed, c.expectedSpeed);
        EXPECT_EQ(record->flags, c.expectedFlags);
    }
    // These values come from the last run, and the cases change neither the task nor the archive.
    EXPECT_EQ(record->track.Name, "Docs");
    EXPECT_EQ(record->track.Options, IsoOptionJoliet | IsoOptionRockRidge);
    ASSERT_EQ(record->files.size(), 1u);
    EXPECT_EQ(record->files[0].Name, "Docs2024.zip");
    EXPECT_EQ(record->files[0].SourcePath, archive.toStdString());
}

TEST_F(OpticumJob, TheImageFileRequestIsAnsweredFromTheSetting) {
    EXPECT_EQ(run(), blankSuccess);
    EXPECT_EQ(record->imageFile, ""); // missing: no file, rather than one named "``"
    set(QStringLiteral("Opticum_ImageFileName"), QStringLiteral("/srv/images/docs.iso"));
    EXPECT_EQ(run(), blankSuccess);
    EXPECT_EQ(record->imageFile, "/srv/images/docs.iso");
}

TEST_F(OpticumJob, AnArchiveThatCannotBeReadEndsWithTheReason) {
    set(QStringLiteral("Sys_full_arc_name"), archive + QStringLiteral(".gone"));
    // Only the path is looked for in the text, so the wording of the reason may change without
    // breaking the test.
    const Answer result = run();
    EXPECT_EQ(result.code, QStringLiteral("3"));
    EXPECT_TRUE(result.text.contains(archive + QStringLiteral(".gone"))) << result;
    // The archive turns out to be unreadable after the disc was looked at and before anything is
    // written.
    EXPECT_EQ(record->Calls(), (Calls{"DiscInfo"}));
}

} // namespace
} // namespace opticum::test
