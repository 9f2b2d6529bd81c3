/*
 * Runs backups of four small files in which one vanishes, one shrinks or a handler cancels, and
 * checks the archive that is left. SetUp installs a confirmation handler that deletes the file
 * named by vanish, so a test that wants another file, or none, sets vanish before AddMatching.
 * backUp and backUpRestoringOnFailure add a failure handler and go through Create, AddMatching and
 * Close. namesInFile then reads the archive back from disk and checks the data of each entry as it
 * collects the names. All tests run once with one compression thread and once with four.
 */
#include "ArchiveFixture.h"
#include "FileMask.h"

#include <filesystem>

namespace vst::test {
namespace {

// Four files; the one named in vanish disappears between the walk and the commit, so
// the commit cannot open it. Run with the commit on one thread and with a pool of threads
// compressing ahead of it: failures, actions and cancels must come out the same.
class FailureTest : public ArchiveTest, public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override {
        zip.CompressionThreads = GetParam();
        zip.CompressionThreadBytes = 0;
        // Each file is its first letter 3000 times, so namesInFile can work out the expected data
        // from the stored name alone.
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
            tmp.write(std::string("src/") + name, std::string(3000, name[0]));
        zip.BaseDir = (tmp / "src").string();
        zip.FileMasks = {"*.*"};
        // The handler deletes the file but leaves the confirmation flag as it is, so the file
        // stays part of the update and is missed only when it is opened.
        zip.OnConfirmProcessFile = [this](TZipBaseArchiver&, const std::string& path,
                                          TZipProcessOperation, bool&) {
            if (path.ends_with(vanish))
                std::filesystem::remove(path);
        };
    }

    // Runs a backup whose failure handler answers from the script.
    void backUp(std::vector<TZipAction> script) {
        // The script is copied into the handler, which stays installed on zip after backUp has
        // returned.
        zip.OnProcessFileFailure = [this, script](TZipBaseArchiver&, const std::string& name,
                                                  TZipProcessOperation op, int native, int code,
                                                  const std::string&, TZipAction& action) {
            failures.push_back(name);
            EXPECT_EQ(op, poAdd);
            EXPECT_EQ(native, 33);
            EXPECT_EQ(code, 12);
            // The action arrives preset to ignore; a handler that does not touch it leaves the
            // file out.
            EXPECT_EQ(action, fxaIgnore);
            // The last answer repeats when the script runs out. With {retry, ignore} the first
            // call takes index 0 and the second and later ones index 1. The script must hold at
            // least one action, or the index would wrap below zero.
            action = script[std::min(failures.size(), script.size()) - 1];
        };
        zip.Open(ZipOpenMode::Create);
        zip.AddMatching();
        zip.Close();
    }

    // The handler puts the vanished file back and answers retry.
    void backUpRestoringOnFailure() {
        zip.OnProcessFileFailure = [this](TZipBaseArchiver&, const std::string& name,
                                          TZipProcessOperation, int, int, const std::string&,
                                          TZipAction& action) {
            failures.push_back(name);
            // vanish starts with a slash, so "src" + "/b.txt" is the path and vanish[1] is the
            // letter the file was filled with. The restored file equals the one SetUp wrote.
            tmp.write("src" + vanish, std::string(3000, vanish[1]));
            action = fxaRetry;
        };
        zip.Open(ZipOpenMode::Create);
        zip.AddMatching();
        zip.Close();
    }

    // Reads the directory from the file on disk and not from zip, so it shows what a later reader
    // would find.
    std::vector<std::string> namesInFile() const {
        std::vector<std::string> names;
        const TZipDirManager dir = readBack();
        for (const TDirItem& item : dir.Items.Items()) {
            names.push_back(item.StoredName);
            EXPECT_EQ(entryData(item), std::string(3000, item.StoredName[0]));
        }
        return names;
    }

    // Compared with the end of the path; the slash makes it match a whole file name. It is read
    // when the handler runs, so a test may change it after SetUp. "none" matches no file.
    std::string vanish = "/b.txt";
    std::vector<std::string> failures;
};

TEST_P(FailureTest, IgnoreLeavesTheFileOut) {
    backUp({fxaIgnore});
    EXPECT_EQ(failures, std::vector<std::string>{(tmp / "src/b.txt").string()});
    EXPECT_EQ(namesInFile(), (std::vector<std::string>{"a.txt", "c.txt", "d.txt"}));
}

TEST_P(FailureTest, RetryTriesAgainThenIgnoreLeavesNothingBehind) {
    backUp({fxaRetry, fxaIgnore});
    // One failure per attempt: the first is answered with retry, the second with ignore.
    EXPECT_EQ(failures.size(), 2u);
    EXPECT_EQ(namesInFile(), (std::vector<std::string>{"a.txt", "c.txt", "d.txt"}));
    // The source is opened before its local header is written: failed attempts add no bytes.
    TZipDirManager dir = readBack();
    // Name and extra field are counted twice, for the local header and the central record. Without
    // an extra field, "a.txt" takes 2 * 5 + 30 + 46 = 86 bytes besides its packed data. Anything a
    // failed attempt had left in the file would make it longer than this sum.
    std::uint64_t referenced = kEndRecordSize;
    for (const TDirItem& item : dir.Items.Items())
        referenced += 2 * (item.StoredName.size() + item.Record.ExtraLength) + kLocalHeaderSize +
                      kCentralRecordSize + item.PackedSize();
    EXPECT_EQ(archiveSize(), referenced);
}

TEST_P(FailureTest, AbortOnTheThirdFileLeavesAnEmptyArchive) {
    vanish = "/c.txt";
    backUp({fxaAbort});
    // 22 bytes are an end record without a comment and nothing else, so entries of files ahead of
    // c.txt are gone too.
    EXPECT_EQ(archiveSize(), 22u);
    EXPECT_EQ(zip.Directory().Count(), 0u);
}

TEST_P(FailureTest, WithoutHandlerTheProcessPromptAnswers) {
    std::string asked;
    // The prompt is static and shared by the whole process. It holds a reference to asked, so it
    // has to be taken away again before this test returns.
    TZipBaseArchiver::SetFailurePrompt([&](const std::string& text) {
        asked = text;
        return fxaIgnore;
    });
    zip.Open(ZipOpenMode::Create);
    zip.AddMatching();
    zip.Close();
    TZipBaseArchiver::SetFailurePrompt(nullptr);
    EXPECT_EQ(asked, "Cannot open file \"" + (tmp / "src/b.txt").string() +
                         "\". File processing error, possibly disk is full");
    EXPECT_EQ(readBack().Items.Count(), 3u);
}

TEST_P(FailureTest, CancelFromFileProgressRollsBackToTheStateBeforeTheUpdate) {
    // No file may vanish here, so that the cancel is the only thing that stops the update.
    vanish = "none";
    zip.Open(ZipOpenMode::Create);
    addText("kept.txt", "kept");
    // Taken while the archive is open and holds kept.txt alone. The cancelled update has to leave
    // exactly these bytes.
    const std::string before = readFile(archivePath());
    // cancel is assigned on every call and becomes true first at c.txt, with a.txt and b.txt ahead
    // of it in the walk.
    zip.OnFileProgress = [](TZipBaseArchiver&, const std::string& name, double,
                            TZipProcessOperation, TZipProgressPhase,
                            bool& cancel) { cancel = name.ends_with("c.txt"); };
    zip.AddMatching();
    EXPECT_EQ(zip.Directory().Count(), 1u);
    zip.OnFileProgress = nullptr;
    zip.Close();
    EXPECT_EQ(readFile(archivePath()), before);
}

TEST_P(FailureTest, CancelBeforeTheCommitStartsLeavesFileAndDirectoryAlone) {
    // Cancels at the start event of the overall progress, so nothing of the update may reach the
    // directory or the file.
    zip.OnOverallProgress = [](TZipBaseArchiver&, double, TZipProcessOperation,
                               TZipProgressPhase phase,
                               bool& cancel) { cancel = phase == ppStart; };
    zip.Open(ZipOpenMode::Create);
    zip.AddMatching();
    EXPECT_EQ(zip.Directory().Count(), 0u);
    zip.Close();
    EXPECT_EQ(archiveSize(), 22u);
}

// With threads the file may have been read ahead before it shrinks: then it is stored
// whole as it was read; otherwise the short read fails it. Never a half entry.
TEST_P(FailureTest, AFileThatShrinksWhileReadFailsAsCutShort) {
    vanish = "none";
    const auto victim = tmp / "src/d.txt";
    // Cuts d.txt from 3000 to 100 bytes once its processing is reported, after its size was taken.
    zip.OnFileProgress = [&](TZipBaseArchiver&, const std::string& name, double,
                             TZipProcessOperation, TZipProgressPhase phase, bool&) {
        if (phase == ppProcess && name == victim.string())
            std::filesystem::resize_file(victim, 100);
    };
    std::string message;
    // Only the text is kept. The action stays at its preset, ignore, so the run goes on without
    // d.txt.
    zip.OnProcessFileFailure = [&](TZipBaseArchiver&, const std::string&, TZipProcessOperation, int,
                                   int, const std::string& text, TZipAction&) { message = text; };
    zip.Open(ZipOpenMode::Create);
    zip.AddMatching();
    zip.Close();
    const std::vector<std::string> names = namesInFile();
    // One thread always meets the short file. With four both outcomes are valid, and the number of
    // entries tells which one happened. If d.txt is there, namesInFile has already checked that it
    // holds all 3000 bytes.
    if (GetParam() == 1 || names.size() == 3) {
        EXPECT_EQ(message, "Invalid compressed size, rfs.size = 3000, count = 0");
        EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    } else {
        EXPECT_EQ(message, "");
        EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt"}));
    }
}

TEST_P(FailureTest, RetrySucceedsWhenTheFileIsBack) {
    backUpRestoringOnFailure();
    EXPECT_EQ(failures.size(), 1u);
    // The retried file keeps its place between a.txt and c.txt.
    EXPECT_EQ(namesInFile(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt"}));
}

TEST_P(FailureTest, AnInvalidExclusionMaskDropsTheWholeUpdate) {
    // The second mask has an unclosed bracket; the valid one ahead of it must not let part of the
    // update through.
    zip.ExclusionMasks = {"*.tmp", "[abc"};
    zip.Open(ZipOpenMode::Create);
    EXPECT_THROW(zip.AddMatching(), InvalidMaskError);
    // The exception must not leave an update open: the depth is back at 0 and Close still writes
    // an empty archive.
    EXPECT_EQ(zip.UpdateDepth(), 0);
    EXPECT_EQ(zip.Directory().Count(), 0u);
    zip.Close();
    EXPECT_EQ(archiveSize(), 22u);
}

INSTANTIATE_TEST_SUITE_P(Threads, FailureTest, ::testing::Values(1u, 4u),
                         [](const auto& info) { return std::to_string(info.param); });

} // namespace
} // namespace vst::test
