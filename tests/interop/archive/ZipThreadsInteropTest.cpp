/*
 * Packs one tree with one, two and eight compression threads and expects the same bytes each time.
 * SetUp builds the tree from a fixed seed, pack() writes an archive named after the thread count,
 * and the test compares the later archives with the one-thread file before handing them to unzip,
 * 7-Zip and a Python check. The runs of a case share one temporary tree, so their input is
 * identical.
 */
#include "TempDir.h"
#include "ZipArchiver.h"
#include "ZipTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace vst::test {
namespace {

namespace fs = std::filesystem;

struct ThreadsCase {
    const char* name;
    int level;
    const char* password;
    TZip64Mode zip64;
};

// Archives packed with one and with several threads: chunking and codec do not depend on
// the thread count, so with a fixed random source the files are the same byte for byte.
// (No folders: their entries are stamped with the time of the run.)
class ThreadsInteropTest : public ::testing::TestWithParam<ThreadsCase> {
protected:
    void SetUp() override {
        // For a given seed mt19937 yields the same sequence on every platform. With 0 to 199 rows,
        // a file can also come out empty.
        std::mt19937 gen(7);
        for (int i = 0; i < 300; ++i) {
            std::string text;
            const int rows = static_cast<int>(gen() % 200);
            for (int r = 0; r < rows; ++r)
                text += "line " + std::to_string(gen() % 5000) + "\n";
            tmp.write("src/f" + std::to_string(i) + ".txt", text);
        }
        // Several chunks at every level, half text and half noise.
        std::string large;
        // Lines of 10 to 13 bytes, about 2 MB in all; i * 31 peaks at 4,959,969 and so fits an
        // int.
        for (int i = 0; i < 160000; ++i)
            large += "record " + std::to_string(i * 31 % 9973) + ";\n";
        for (int i = 0; i < 1500000; ++i)
            large += static_cast<char>(gen());
        tmp.write("src/large.bin", large);
        tmp.write("src/empty1.txt", "");
        tmp.write("src/empty2.txt", "");
        fs::create_symlink("large.bin", tmp / "src/link-to-large");
    }

    fs::path pack(unsigned threads) {
        // The archive lies beside src, not inside it, so a later run does not pack an earlier
        // archive.
        const fs::path path = tmp / ("out" + std::to_string(threads) + ".zip");
        TZipArchiver zip;
        zip.Zip64Mode = GetParam().zip64;
        zip.FileName = path.string();
        zip.BaseDir = (tmp / "src").string();
        zip.FileMasks = {"*.*"};
        zip.SetCompressionMode(GetParam().level);
        zip.Password = GetParam().password;
        zip.CompressionThreads = threads;
        zip.CompressionThreadBytes = 0;
        // Keeps no state, so the bytes do not depend on which thread asks or when: each call
        // starts again at 0, 13, 26, and out[20] is 260 - 256 = 4. Truly random bytes would make
        // encrypted archives differ between runs.
        zip.RandomSource = [](std::uint8_t* out, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i)
                out[i] = static_cast<std::uint8_t>(i * 13);
        };
        zip.Open(ZipOpenMode::Create);
        zip.AddMatching();
        zip.Close();
        return path;
    }

    static std::string bytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        // The empty braces make the end-of-stream iterator. A file that cannot be opened gives an
        // empty string.
        return {std::istreambuf_iterator<char>(in), {}};
    }

    TempDir tmp;
};

TEST_P(ThreadsInteropTest, EveryThreadCountWritesTheSameArchive) {
    const std::string one = bytes(pack(1));
    // Keeps two failed, empty reads from passing as equal archives.
    ASSERT_GT(one.size(), 1000u);
    for (unsigned threads : {2u, 8u}) {
        const fs::path path = pack(threads);
        const std::string other = bytes(path);
        // With both ends given, the search stops at the end of the shorter file; if that file is a
        // prefix of the other, the offset reported is its length.
        const auto differ = std::mismatch(one.begin(), one.end(), other.begin(), other.end());
        EXPECT_TRUE(other == one) << threads << " threads: first difference at "
                                  << differ.first - one.begin();
        const std::string password = GetParam().password;
        const ProcessResult unzip = unzipTest(path, password);
        EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
        const ProcessResult sevenZip = sevenZipTest(path, password);
        EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.output;
        const ProcessResult python = pythonZipTest(path, password);
        EXPECT_EQ(python.exitCode, 0) << python.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadsInteropTest,
                         ::testing::Values(ThreadsCase{"Fastest", 1, "", zmAuto},
                                           ThreadsCase{"Normal", 6, "", zmAuto},
                                           ThreadsCase{"Max", 9, "", zmAuto},
                                           ThreadsCase{"Stored", 0, "", zmAuto},
                                           ThreadsCase{"Encrypted", 6, "s3cret", zmAuto},
                                           ThreadsCase{"Zip64Always", 6, "", zmAlways}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vst::test
