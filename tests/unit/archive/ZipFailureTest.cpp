#include "ArchiveFixture.h"
#include "FileMask.h"

#include <filesystem>

namespace vst::test {
namespace {

// Four files; the one named in vanish disappears between the walk and the commit, so
// the commit cannot open it.
class FailureTest : public ArchiveTest {
protected:
    void SetUp() override {
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
            tmp.write(std::string("src/") + name, std::string(3000, name[0]));
        zip.BaseDir = (tmp / "src").string();
        zip.FileMasks = {"*.*"};
        zip.OnConfirmProcessFile = [this](TZipBaseArchiver&, const std::string& path,
                                          TZipProcessOperation, bool&) {
            if (path.ends_with(vanish)) std::filesystem::remove(path);
        };
    }

    // Runs a backup whose failure handler answers from the script.
    void backUp(std::vector<TZipAction> script) {
        zip.OnProcessFileFailure = [this, script](TZipBaseArchiver&, const std::string& name,
                                                  TZipProcessOperation op, int native, int code,
                                                  const std::string&, TZipAction& action) {
            failures.push_back(name);
            EXPECT_EQ(op, poAdd);
            EXPECT_EQ(native, 33);
            EXPECT_EQ(code, 12);
            EXPECT_EQ(action, fxaIgnore);
            action = script[std::min(failures.size(), script.size()) - 1];
        };
        zip.Open(TZipOpenMode::Create);
        zip.AddMatching();
        zip.Close();
    }

    std::vector<std::string> namesInFile() const {
        std::vector<std::string> names;
        const TZipDirManager dir = readBack();
        for (const TDirItem& item : dir.Items.Items()) {
            names.push_back(item.StoredName);
            EXPECT_EQ(entryData(item), std::string(3000, item.StoredName[0]));
        }
        return names;
    }

    std::string vanish = "/b.txt";
    std::vector<std::string> failures;
};

TEST_F(FailureTest, IgnoreLeavesTheFileOut) {
    backUp({fxaIgnore});
    EXPECT_EQ(failures, std::vector<std::string>{(tmp / "src/b.txt").string()});
    EXPECT_EQ(namesInFile(), (std::vector<std::string>{"a.txt", "c.txt", "d.txt"}));
}

TEST_F(FailureTest, RetryTriesAgainThenIgnoreLeavesNothingBehind) {
    backUp({fxaRetry, fxaIgnore});
    EXPECT_EQ(failures.size(), 2u);
    EXPECT_EQ(namesInFile(), (std::vector<std::string>{"a.txt", "c.txt", "d.txt"}));
    // The source is opened before its local header is written: failed attempts add no bytes.
    TZipDirManager dir = readBack();
    std::uint64_t referenced = kEndRecordSize;
    for (const TDirItem& item : dir.Items.Items())
        referenced += 2 * item.StoredName.size() + kLocalHeaderSize + kCentralRecordSize + item.PackedSize();
    EXPECT_EQ(archiveSize(), referenced);
}

TEST_F(FailureTest, AbortOnTheThirdFileLeavesAnEmptyArchive) {
    vanish = "/c.txt";
    backUp({fxaAbort});
    EXPECT_EQ(archiveSize(), 22u);
    EXPECT_EQ(zip.Directory().Count(), 0u);
}

TEST_F(FailureTest, WithoutHandlerTheProcessPromptAnswers) {
    std::string asked;
    TZipBaseArchiver::SetFailurePrompt([&](const std::string& text) {
        asked = text;
        return fxaIgnore;
    });
    zip.Open(TZipOpenMode::Create);
    zip.AddMatching();
    zip.Close();
    TZipBaseArchiver::SetFailurePrompt(nullptr);
    EXPECT_EQ(asked, "Cannot open file \"" + (tmp / "src/b.txt").string() +
                         "\". File processing error, possibly disk is full");
    EXPECT_EQ(readBack().Items.Count(), 3u);
}

TEST_F(FailureTest, CancelFromFileProgressRollsBackToTheStateBeforeTheUpdate) {
    vanish = "none";
    zip.Open(TZipOpenMode::Create);
    addText("kept.txt", "kept");
    const std::string before = readFile(archivePath());
    zip.OnFileProgress = [](TZipBaseArchiver&, const std::string& name, double, TZipProcessOperation,
                            TZipProgressPhase, bool& cancel) { cancel = name.ends_with("c.txt"); };
    zip.AddMatching();
    EXPECT_EQ(zip.Directory().Count(), 1u);
    zip.OnFileProgress = nullptr;
    zip.Close();
    EXPECT_EQ(readFile(archivePath()), before);
}

TEST_F(FailureTest, CancelBeforeTheCommitStartsLeavesFileAndDirectoryAlone) {
    zip.OnOverallProgress = [](TZipBaseArchiver&, double, TZipProcessOperation, TZipProgressPhase phase,
                               bool& cancel) { cancel = phase == ppStart; };
    zip.Open(TZipOpenMode::Create);
    zip.AddMatching();
    EXPECT_EQ(zip.Directory().Count(), 0u);
    zip.Close();
    EXPECT_EQ(archiveSize(), 22u);
}

TEST_F(FailureTest, AFileThatShrinksWhileReadFailsWithNative34) {
    vanish = "none";
    const auto victim = tmp / "src/d.txt";
    zip.OnFileProgress = [&](TZipBaseArchiver&, const std::string& name, double, TZipProcessOperation,
                             TZipProgressPhase phase, bool&) {
        if (phase == ppProcess && name == victim.string()) std::filesystem::resize_file(victim, 100);
    };
    std::string message;
    zip.OnProcessFileFailure = [&](TZipBaseArchiver&, const std::string&, TZipProcessOperation, int,
                                   int, const std::string& text, TZipAction&) { message = text; };
    zip.Open(TZipOpenMode::Create);
    zip.AddMatching();
    zip.Close();
    EXPECT_EQ(message, "Invalid compressed size, rfs.size = 3000, count = 0");
    EXPECT_EQ(readBack().Items.Count(), 3u);
}

TEST_F(FailureTest, AnInvalidExclusionMaskDropsTheWholeUpdate) {
    zip.ExclusionMasks = {"*.tmp", "[abc"};
    zip.Open(TZipOpenMode::Create);
    EXPECT_THROW(zip.AddMatching(), EInvalidMask);
    EXPECT_EQ(zip.UpdateDepth(), 0);
    EXPECT_EQ(zip.Directory().Count(), 0u);
    zip.Close();
    EXPECT_EQ(archiveSize(), 22u);
}

} // namespace
} // namespace vst::test
