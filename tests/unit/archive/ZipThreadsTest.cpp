#include "ArchiveFixture.h"

#include <random>
#include <thread>

namespace vst::test {
namespace {

// The same tree packed with the commit alone and with threads compressing ahead of it.
class ThreadsTest : public ArchiveTest {
protected:
    void SetUp() override {
        std::mt19937 gen(3);
        for (int i = 0; i < 40; ++i)
            tmp.write("src/f" + std::to_string(i) + ".txt",
                      std::string(gen() % 5000, 'a' + i % 26));
        std::string large;
        for (int i = 0; i < 300000; ++i)
            large += std::to_string(gen() % 1000) + ",";
        tmp.write("src/large.csv", large); // about 1.2 MB: three chunks at level 1
        tmp.write("src/empty.txt", "");
        zip.BaseDir = (tmp / "src").string();
        zip.FileMasks = {"*.*"};
        // A small tree: threads even where the data would not call for them.
        zip.CompressionThreadBytes = 0;
    }

    // Every event as text, in the order the handlers saw them; all must come from this thread.
    std::vector<std::string> packLoggingEvents(unsigned threads) {
        std::vector<std::string> log;
        const std::thread::id caller = std::this_thread::get_id();
        zip.CompressionThreads = threads;
        zip.OnFileProgress = [&](TZipBaseArchiver&, const std::string& name, double progress,
                                 TZipProcessOperation op, TZipProgressPhase phase, bool&) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            log.push_back(name + " " + std::to_string(progress) + " " + std::to_string(op) + " " +
                          std::to_string(phase));
        };
        zip.OnOverallProgress = [&](TZipBaseArchiver&, double progress, TZipProcessOperation op,
                                    TZipProgressPhase phase, bool&) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            log.push_back("overall " + std::to_string(progress) + " " + std::to_string(op) + " " +
                          std::to_string(phase));
        };
        std::filesystem::remove(archivePath());
        zip.Open(ZipOpenMode::Create);
        zip.AddMatching();
        zip.Close();
        return log;
    }
};

TEST_F(ThreadsTest, EventsComeInTheSameOrderFromTheCallingThread) {
    const std::vector<std::string> one = packLoggingEvents(1);
    const std::string archiveOne = readFile(archivePath());
    EXPECT_GT(one.size(), 100u);
    for (unsigned threads : {2u, 8u}) {
        EXPECT_EQ(packLoggingEvents(threads), one) << threads;
        EXPECT_EQ(readFile(archivePath()), archiveOne) << threads;
    }
}

// AES salts come from the random source in entry order, whoever compresses the chunks.
TEST_F(ThreadsTest, AesArchivesAreTheSameForEveryThreadCount) {
    zip.Password = "pw";
    zip.Encryption = ZipEncryption::Aes256;
    std::string first;
    for (unsigned threads : {1u, 2u, 8u}) {
        std::uint8_t next = 0;
        zip.RandomSource = [&next](std::uint8_t* out, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i)
                out[i] = next++;
        };
        packLoggingEvents(threads);
        const std::string archive = readFile(archivePath());
        if (first.empty())
            first = archive;
        EXPECT_EQ(archive, first) << threads;
    }
    EXPECT_EQ(readBack().Items[0].Record.Method, kMethodAes);
}

// A cancel while the chunks of a large entry are in flight rolls the archive back and
// leaves nothing running.
TEST_F(ThreadsTest, CancelInsideALargeEntryRollsBack) {
    for (unsigned threads : {1u, 4u}) {
        zip.CompressionThreads = threads;
        zip.OnFileProgress = [](TZipBaseArchiver&, const std::string& name, double progress,
                                TZipProcessOperation, TZipProgressPhase phase, bool& cancel) {
            cancel = name.ends_with("large.csv") && phase == ppProcess && progress > 0;
        };
        zip.Open(ZipOpenMode::Create);
        zip.AddMatching();
        zip.Close();
        EXPECT_EQ(archiveSize(), 22u) << threads;
    }
}

} // namespace
} // namespace vst::test
