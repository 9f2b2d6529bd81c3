#include "TempDir.h"
#include "ZipArchiver.h"
#include "ZipReadLog.h"
#include "ZipTools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>
#include <tuple>

namespace vst::test {
namespace {

namespace fs = std::filesystem;

// A run with threads decoding ahead shows what a run on one thread shows: the same events
// in the same order, the same failures and the same files.
void expectSameAsOneThread(const fs::path& archive, const fs::path& work, ReadRunScript script) {
    const unsigned threads = script.threads;
    script.threads = 1;
    const std::vector<std::string> one = LogTestAndExtract(archive, work / "one", script);
    script.threads = threads;
    const std::vector<std::string> many =
        LogTestAndExtract(archive, work / ("threads" + std::to_string(threads)), script);
    EXPECT_EQ(many, one);
    EXPECT_FALSE(one.empty());
}

std::vector<std::string> fixtureNames() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(fixturesDir()))
        if (entry.path().extension() != ".py" && entry.path().extension() != ".md")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string testName(const std::string& name) {
    std::string out;
    for (char c : name)
        out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

class ReadThreadsFixtureTest : public ::testing::TestWithParam<std::tuple<std::string, unsigned>> {
};

TEST_P(ReadThreadsFixtureTest, ReportsWhatOneThreadReports) {
    const auto& [fixture, threads] = GetParam();
    TempDir tmp;
    ReadRunScript script;
    script.threads = threads;
    expectSameAsOneThread(fixturesDir() / fixture, tmp.path(), script);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReadThreadsFixtureTest,
                         ::testing::Combine(::testing::ValuesIn(fixtureNames()),
                                            ::testing::Values(2u, 8u)),
                         [](const auto& info) {
                             return testName(std::get<0>(info.param)) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// A failure answered with Retry is read again, as on one thread.
TEST(ReadThreadsRetry, ARetriedFailureReadsTheEntryAgain) {
    TempDir tmp;
    for (unsigned threads : {2u, 8u}) {
        ReadRunScript script;
        script.threads = threads;
        script.retryFirstFailure = true;
        expectSameAsOneThread(fixturesDir() / "crc-flipped.zip", tmp / std::to_string(threads),
                              script);
    }
}

struct ScriptCase {
    const char* name;
    ReadRunScript script;
    const char* shows; // a line of the log starts with this: the script does what it is named for
};

// One archive with what a run meets: many small files, two large entries that together
// outgrow the bytes decoded ahead, incompressible data of several read chunks, an empty
// file, a folder, a link, a damaged entry, and entries under two passwords interleaved.
class ReadThreadsScriptTest : public ::testing::TestWithParam<ScriptCase> {
protected:
    static void SetUpTestSuite() {
        work_ = new TempDir;
        const TempDir& tmp = *work_;
        std::mt19937 gen(11);
        for (int i = 0; i < 150; ++i) {
            std::string text;
            for (int r = static_cast<int>(gen() % 300); r > 0; --r)
                text += "row " + std::to_string(gen() % 1000) + "\n";
            tmp.write("src/small/f" + std::to_string(i) + ".txt", text);
        }
        // Several read chunks each, and more output together than is decoded ahead.
        for (const char* name : {"large/a.log", "large/b.log"}) {
            std::string text;
            while (text.size() < (18u << 20))
                text += "entry " + std::to_string(gen() % 100000) + "\n";
            tmp.write(std::string("src/") + name, text);
        }
        std::string noise(3u << 20, '\0');
        for (char& c : noise)
            c = static_cast<char>(gen());
        tmp.write("src/noise.bin", noise);
        tmp.write("src/empty.txt", "");
        tmp.mkdir("src/folder");
        fs::create_symlink("noise.bin", tmp / "src/link");
        ::chmod((tmp / "src/small/f7.txt").c_str(), 0750);

        TZipArchiver writer;
        writer.Zip64Mode = zmAuto;
        writer.FileName = archive().string();
        writer.BaseDir = (tmp / "src").string();
        writer.FileMasks = {"*.*"};
        writer.Password = "one";
        writer.Open(ZipOpenMode::Create);
        writer.AddMatching();
        const auto add = [&](const char* entryName, const char* password) {
            const std::string text = std::string("the entry ") + entryName;
            MemoryStream data(std::vector<std::uint8_t>(text.begin(), text.end()));
            writer.Password = password;
            writer.AddEntryFromStream(entryName, data, 0, 0x20);
        };
        add("late/two-a.txt", "two");
        add("late/two-b.txt", "two");
        add("late/one.txt", "one");
        add("late/plain.txt", "");
        writer.Close();
        flipDataByte("small/f20.txt");
    }
    static void TearDownTestSuite() { delete work_; }

    static fs::path archive() { return *work_ / "mixed.zip"; }

    // Damages a byte of the entry's stored data (behind its encryption header).
    static void flipDataByte(const std::string& name) {
        std::string bytes = readFile(archive());
        const std::size_t nameAt = bytes.find(name);
        // The local header's extra length sits in its last two bytes, just before the name.
        const std::size_t extra = std::uint8_t(bytes[nameAt - 2]) | std::uint8_t(bytes[nameAt - 1])
                                                                        << 8;
        const std::size_t data = nameAt + name.size() + extra + 12 + 5;
        bytes[data] = static_cast<char>(bytes[data] ^ 0x55);
        work_->write("mixed.zip", bytes);
    }

    static TempDir* work_;
};

TempDir* ReadThreadsScriptTest::work_ = nullptr;

TEST_P(ReadThreadsScriptTest, ReportsWhatOneThreadReports) {
    TempDir tmp;
    ReadRunScript script = GetParam().script;
    const std::vector<std::string> one = LogTestAndExtract(archive(), tmp / "one", script);
    EXPECT_TRUE(std::any_of(one.begin(), one.end(), [](const std::string& line) {
        return line.starts_with(GetParam().shows);
    })) << GetParam().shows;
    // Every entry decoded ahead, or only those a test does not decode on its own thread.
    for (const auto& [threads, threadBytes] : {std::pair{2u, 0u}, {8u, 0u}, {2u, 1u}}) {
        script.threads = threads;
        script.threadBytes = threadBytes;
        const std::string run = std::to_string(threads) + "-" + std::to_string(threadBytes);
        EXPECT_EQ(LogTestAndExtract(archive(), tmp / run, script), one) << run;
    }
}

ReadRunScript scriptWith(std::string password, std::vector<std::string> answers = {},
                         bool retry = false, std::string cancelIn = {}, std::string passOver = {}) {
    ReadRunScript script;
    script.password = std::move(password);
    script.passwordAnswers = std::move(answers);
    script.retryFirstFailure = retry;
    script.cancelIn = std::move(cancelIn);
    script.passOver = std::move(passOver);
    return script;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ReadThreadsScriptTest,
    ::testing::Values(
        ScriptCase{"Plain", scriptWith("one"), "failure small/f20.txt 5 8"},
        ScriptCase{"PasswordsAskedInTurn", scriptWith("one", {"two", "one", "wrong"}),
                   "password late/one.txt two"},
        ScriptCase{"PasswordNeverGiven", scriptWith(""), "password small/f0.txt"},
        ScriptCase{"RetryThenIgnore", scriptWith("one", {}, true), "failure small/f20.txt 5 8"},
        ScriptCase{"CancelInsideALargeEntry", scriptWith("one", {}, false, "large/b.log"),
                   "file large/b.log"},
        ScriptCase{"CancelAmongSmallEntries", scriptWith("one", {}, false, "small/f30.txt"),
                   "file small/f30.txt 100.00"},
        ScriptCase{"PassedOverLargeAndSmallEntries", scriptWith("one", {}, false, {}, "/a.log"),
                   "confirm large/a.log"},
        ScriptCase{"PassedOverSmallEntries", scriptWith("one", {}, false, {}, "small/f1"),
                   "confirm small/f12.txt"}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

} // namespace
} // namespace vst::test
