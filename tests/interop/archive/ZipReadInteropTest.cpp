/*
 * Checks in both directions that archives pass between this library and zip, 7z and Python's
 * zipfile. For reading, the fixture builds a source tree, make() has an outside tool pack it, and
 * TZipArchiver must give back the same files, report the same events on any tested thread count,
 * and cope without the central directory. For writing, damaged fixtures are rebuilt and the
 * outside tools judge the result. The tools have to be installed, as they run as child processes.
 */
#include "TempDir.h"
#include "ZipArchiver.h"
#include "ZipReadLog.h"
#include "ZipTools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

namespace vst::test {
namespace {

namespace fs = std::filesystem;

// Writes the tree below tmp/src as an unseekable stream (data descriptors) or with Zip64
// records forced, through Python's zipfile.
const char* const kPythonWriter = R"(import os, sys, zipfile
mode, src, out = sys.argv[1], sys.argv[2], sys.argv[3]
class Pipe:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open(out, "wb") as raw:
    target = Pipe(raw) if mode == "stream" else raw
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
        for folder, dirs, files in sorted(os.walk(src)):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(folder, name)
                if os.path.islink(path):
                    continue
                info = zipfile.ZipInfo.from_file(path, os.path.relpath(path, src))
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as data, z.open(info, "w", force_zip64=(mode == "zip64")) as entry:
                    entry.write(data.read())
)";

// One outside tool and how to call it. The name becomes part of the test name, so it has to be
// unique and made of letters and digits. A password stands twice, in args for the tool and in
// password for the reader, and the two must agree.
struct MakerCase {
    const char* name;
    const char* program;
    std::vector<std::string> args; // run in tmp/src; "OUT" is the archive
    std::string password;
    bool links; // the tool stores links as links
};

// A tree with what a backup meets: text of several chunks, incompressible data, an empty
// file, a non-ASCII name, a subfolder, an unusual mode and a link.
class ReadInteropTest : public ::testing::TestWithParam<MakerCase> {
protected:
    void SetUp() override {
        std::string text;
        for (int i = 0; text.size() < (3u << 20); ++i)
            text += "row " + std::to_string(i * 7919 % 1000) + ";\n";
        tmp.write("src/big.txt", text);
        // The fixed seed gives the same 200,000 bytes on every run, so a failure can be repeated.
        std::mt19937 gen(3);
        std::string noise(200000, '\0');
        for (char& c : noise)
            c = static_cast<char>(gen());
        tmp.write("src/sub/noise.bin", noise);
        tmp.write("src/empty.txt", "");
        tmp.write("src/Grüße/日本語.txt", "unicode");
        tmp.write("src/script.sh", "#!/bin/sh\n");
        ::chmod((tmp / "src/script.sh").c_str(), 0754);
        // The target is relative, so the link also resolves inside the folder the archive is
        // extracted to.
        fs::create_symlink("big.txt", tmp / "src/link");
    }

    // The tool runs inside tmp/src, so "." packs the tree with relative names, while made.zip lies
    // one level up and cannot end up inside itself. Only an argument that is exactly "OUT" is
    // replaced. A failed run is recorded but the path is still returned, because the fatal ASSERT
    // macros need a void function.
    fs::path make(const MakerCase& c) {
        const fs::path out = tmp / "made.zip";
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(a == "OUT" ? out.string() : a);
        const ProcessResult r = runProcess(c.program, args, tmp / "src");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return out;
    }

    TempDir tmp;
};

TEST_P(ReadInteropTest, ArchivesOfOtherToolsTestAndExtractExactly) {
    const MakerCase& c = GetParam();
    TZipArchiver zip;
    zip.FileName = make(c).string();
    zip.BaseDir = (tmp / "out").string();
    zip.Password = c.password;
    std::vector<std::string> failed;
    zip.OnProcessFileFailure = [&](TZipBaseArchiver&, const std::string& name, TZipProcessOperation,
                                   int, int, const std::string& message,
                                   TZipAction&) { failed.push_back(name + ": " + message); };
    // Recovery is switched off so that the directory written by the other tool has to be readable
    // as it stands.
    zip.RecoverOnOpen = false;
    zip.Open(ZipOpenMode::ReadOnly);
    zip.TestMatching("*.*", 0x28BF);
    zip.ExtractMatching("*.*", 0x28BF);
    zip.Close();
    // front() is evaluated only when the check fails, and then the list has at least one element.
    EXPECT_TRUE(failed.empty()) << failed.front();
    // The link is left out of this list because not every maker stores it; it is checked below
    // where the case says so.
    for (const char* file :
         {"big.txt", "sub/noise.bin", "empty.txt", "Grüße/日本語.txt", "script.sh"}) {
        ASSERT_TRUE(fs::exists(tmp / "out" / file)) << file;
        EXPECT_EQ(readFile(tmp / "out" / file), readFile(tmp / "src" / file)) << file;
    }
    EXPECT_EQ(fs::status(tmp / "out/script.sh").permissions(), static_cast<fs::perms>(0754));
    if (c.links) {
        ASSERT_TRUE(fs::is_symlink(tmp / "out/link"));
        EXPECT_EQ(fs::read_symlink(tmp / "out/link"), "big.txt");
    }
}

// Each row runs through all the TEST_P bodies of this fixture. With -c, Python puts "-c" in
// sys.argv[0], so the mode, "." and the archive path arrive as argv[1] to argv[3]. The Python rows
// have links set to false because the script skips links.
INSTANTIATE_TEST_SUITE_P(
    Tools, ReadInteropTest,
    ::testing::Values(
        MakerCase{"InfoZip", "zip", {"-r", "-q", "-y", "OUT", "."}, "", true},
        MakerCase{"InfoZipPassword",
                  "zip",
                  {"-r", "-q", "-y", "-P", "secret", "OUT", "."},
                  "secret",
                  true},
        MakerCase{"InfoZipForcedZip64", "zip", {"-r", "-q", "-y", "-fz", "OUT", "."}, "", true},
        MakerCase{"SevenZip", "7z", {"a", "-tzip", "-snl", "-bd", "OUT", "."}, "", true},
        MakerCase{"SevenZipZipCrypto",
                  "7z",
                  {"a", "-tzip", "-snl", "-bd", "-mem=ZipCrypto", "-psecret", "OUT", "."},
                  "secret",
                  true},
        MakerCase{
            "PythonStream", "python3", {"-c", kPythonWriter, "stream", ".", "OUT"}, "", false},
        MakerCase{"PythonZip64", "python3", {"-c", kPythonWriter, "zip64", ".", "OUT"}, "", false}),
    [](const ::testing::TestParamInfo<MakerCase>& info) { return info.param.name; });

// Decoding ahead on threads shows the same events, failures and files as one thread.
TEST_P(ReadInteropTest, EveryThreadCountReportsWhatOneThreadReports) {
    const fs::path made = make(GetParam());
    ReadRunScript script;
    script.password = GetParam().password;
    const std::vector<std::string> one = LogTestAndExtract(made, tmp / "one", script);
    // Without a minimum length, logs that are all empty would compare equal and the test would
    // prove nothing.
    EXPECT_GT(one.size(), 10u);
    // Each run extracts into a folder of its own (one, 2, 8), so no run finds files left by
    // another. Comparing the vectors also compares the order of the events.
    for (unsigned threads : {2u, 8u}) {
        script.threads = threads;
        EXPECT_EQ(LogTestAndExtract(made, tmp / std::to_string(threads), script), one) << threads;
    }
}

TEST_P(ReadInteropTest, ScanningFindsTheEntriesWithoutTheDirectory) {
    const fs::path made = make(GetParam());
    std::string bytes = readFile(made);
    // Cuts the file at the first central directory header, leaving just the local headers and
    // their data: if the signature is first found at offset 900 of 1,200 bytes, 900 remain.
    // Without a signature the length stays as it is. In the PythonStream case the local headers
    // carry no sizes, so the scan has to find where each entry ends.
    bytes.resize(bytes.rfind("PK\x01\x02", bytes.size()) == std::string::npos
                     ? bytes.size()
                     : bytes.find("PK\x01\x02"));
    tmp.write("cut.zip", bytes);
    TZipArchiver zip;
    zip.FileName = (tmp / "cut.zip").string();
    zip.Password = GetParam().password;
    int failures = 0;
    zip.OnProcessFileFailure = [&](TZipBaseArchiver&, const std::string&, TZipProcessOperation, int,
                                   int, const std::string&, TZipAction&) { ++failures; };
    zip.Open(ZipOpenMode::ReadOnly);
    MemoryStream data;
    // The handler is already set, so a failure in this single extraction counts towards the total
    // checked at the end, as does one from TestMatching.
    zip.ExtractEntryToStream("big.txt", data);
    EXPECT_EQ(std::string(data.Data().begin(), data.Data().end()), readFile(tmp / "src/big.txt"));
    zip.TestMatching("*.*", 0x28BF);
    EXPECT_EQ(failures, 0);
}

TEST(ReadInteropDeflate64, EntriesFailAsDeflate64) {
    TempDir tmp;
    std::string text;
    for (int i = 0; text.size() < 200000; ++i)
        text += std::to_string(i) + " deflate64\n";
    tmp.write("src/a.txt", text);
    const ProcessResult r =
        runProcess("7z", {"a", "-tzip", "-mm=Deflate64", "-bd", (tmp / "d.zip").string(), "a.txt"},
                   tmp / "src");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    TZipArchiver zip;
    zip.FileName = (tmp / "d.zip").string();
    std::vector<int> natives;
    zip.OnProcessFileFailure = [&](TZipBaseArchiver&, const std::string&, TZipProcessOperation,
                                   int native, int, const std::string&,
                                   TZipAction&) { natives.push_back(native); };
    zip.Open(ZipOpenMode::ReadOnly);
    zip.TestMatching("*.*", 0x28BF);
    // Comparing with a one-element vector demands exactly one failure for the one entry, with this
    // native code; a second report would fail the test too.
    EXPECT_EQ(natives, std::vector<int>{55});
}

struct RepairedFixture {
    const char* file;
    const char* damagedEntry; // nullptr: every entry could be read in full
};

class RepairedFixtureTest : public ::testing::TestWithParam<RepairedFixture> {};

// Sound data passes every tool after a rebuild; damaged data keeps failing in every tool.
TEST_P(RepairedFixtureTest, OtherToolsSayWhatTheRebuiltArchiveHolds) {
    TempDir tmp;
    TZipArchiver zip;
    zip.FileName = (fixturesDir() / GetParam().file).string();
    const fs::path rebuilt = tmp / "rebuilt.zip";
    // The rebuilt archive goes to the temporary folder, because the source is a shared fixture.
    zip.Rebuild(rebuilt.string());
    const char* damaged = GetParam().damagedEntry;
    // All three tools have run before the first pass of the loop, since the braced list is built
    // first.
    for (const ProcessResult& r :
         {unzipTest(rebuilt), sevenZipTest(rebuilt), pythonZipTest(rebuilt)}) {
        // One comparison serves both kinds of fixture: with damagedEntry nullptr the tool must
        // succeed (true == true), with "docs/c.txt" it must fail (false == false) and also name
        // that entry.
        EXPECT_EQ(r.exitCode == 0, damaged == nullptr) << r.output;
        if (damaged) {
            EXPECT_NE(r.output.find(damaged), std::string::npos) << r.output;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RepairedFixtureTest,
    ::testing::Values(RepairedFixture{"cut-in-last-entry.zip", "docs/c.txt"},
                      RepairedFixture{"no-end-record.zip", nullptr},
                      RepairedFixture{"directory-overwritten.zip", nullptr},
                      RepairedFixture{"crc-flipped.zip", "docs/b.txt"},
                      RepairedFixture{"archive-in-stored-archive.zip", nullptr},
                      RepairedFixture{"archive-in-stored-archive-no-directory.zip", nullptr}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

} // namespace
} // namespace vst::test
