#include "TempDir.h"
#include "ZipArchiver.h"
#include "ZipTools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

namespace vst::test {
namespace {

namespace fs = std::filesystem;

struct ToolCase {
    int level;
    const char* password;
};

// A tree with what a backup meets: text, incompressible data, a file of several chunks,
// an empty file, an empty folder, a link, unusual modes and non-ASCII names.
class ToolsInteropTest : public ::testing::TestWithParam<ToolCase> {
protected:
    void SetUp() override {
        std::string text;
        for (int i = 0; i < 200000; ++i) text += "row " + std::to_string(i * 7919 % 1000) + ";\n";
        tmp.write("src/big.txt", text);
        std::mt19937 gen(1);
        std::string noise(300000, '\0');
        for (char& c : noise) c = static_cast<char>(gen());
        tmp.write("src/noise.bin", noise);
        tmp.write("src/empty.txt", "");
        tmp.write("src/Grüße/日本語.txt", "unicode");
        tmp.write("src/script.sh", "#!/bin/sh\n");
        ::chmod((tmp / "src/script.sh").c_str(), 0754);
        tmp.mkdir("src/empty-folder");
        fs::create_symlink("big.txt", tmp / "src/link-to-big");
    }

    void pack() {
        TZipArchiver zip;
        zip.Zip64Mode = zmAuto;
        zip.FileName = archive().string();
        zip.BaseDir = (tmp / "src").string();
        zip.FileMasks = {"*.*"};
        zip.SetCompressionMode(GetParam().level);
        zip.Password = GetParam().password;
        zip.Open(TZipOpenMode::Create);
        zip.AddMatching();
        zip.Close();
    }

    fs::path archive() const { return tmp / "out.zip"; }

    TempDir tmp;
};

TEST_P(ToolsInteropTest, OtherToolsTestTheArchive) {
    pack();
    const std::string password = GetParam().password;
    for (const ProcessResult& r : {unzipTest(archive(), password), sevenZipTest(archive(), password),
                                   pythonZipTest(archive(), password)})
        EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST_P(ToolsInteropTest, UnzipRestoresTheTreeExactly) {
    pack();
    const fs::path out = tmp / "out";
    const ProcessResult r = unzipExtract(archive(), out, GetParam().password);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* file : {"big.txt", "noise.bin", "empty.txt", "Grüße/日本語.txt", "script.sh"}) {
        EXPECT_EQ(readFile(out / file), readFile(tmp / "src" / file)) << file;
        EXPECT_EQ(fs::status(out / file).permissions(), fs::status(tmp / "src" / file).permissions())
            << file;
    }
    EXPECT_TRUE(fs::is_directory(out / "empty-folder"));
    ASSERT_TRUE(fs::is_symlink(out / "link-to-big"));
    EXPECT_EQ(fs::read_symlink(out / "link-to-big"), "big.txt");
}

INSTANTIATE_TEST_SUITE_P(LevelsAndPasswords, ToolsInteropTest,
                         ::testing::Values(ToolCase{0, ""}, ToolCase{1, ""}, ToolCase{6, ""},
                                           ToolCase{9, ""}, ToolCase{0, "secret"}, ToolCase{1, "secret"},
                                           ToolCase{6, "secret"}, ToolCase{9, "secret"}),
                         [](const ::testing::TestParamInfo<ToolCase>& info) {
                             return "Level" + std::to_string(info.param.level) +
                                    (*info.param.password ? "Encrypted" : "Plain");
                         });

} // namespace
} // namespace vst::test
