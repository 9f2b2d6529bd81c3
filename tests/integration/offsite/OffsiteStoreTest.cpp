/*
 * Calls OffsiteStore and SendArchiveOffsite directly, inside the test process, against a local
 * rclone server of each kind. The fixture starts the server, whose configuration defines the
 * remote "offsite", and writeRandom makes the archive to send. RCLONE_BWLIMIT is set in this
 * process and inherited by the rclone it starts, which slows uploads enough to observe them.
 * Results are checked in the served folder, through rclone cat and through the store's own
 * listing.
 */
#include "OffsiteSend.h"
#include "RcloneServer.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <filesystem>

namespace vst {
namespace {

using Kind = test::RcloneServer::Kind;

class OffsiteStoreTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        if (!test::RcloneInstalled())
            GTEST_SKIP() << "rclone is not installed";
        server_ = std::make_unique<test::RcloneServer>(GetParam());
    }
    // Incompressible bytes, so that a slow link takes its time over them.
    QString writeRandom(const char* name, qsizetype size) const {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator generator(7);
        // Fills whole 32-bit words, so the size must be a multiple of 4; the sizes used here, 8
        // MiB and 3 MiB, are.
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        const QString path = QString::fromStdString((local_ / name).string());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is flushed and closed when the function returns, before the caller hands the
        // path to an upload.
        file.write(bytes);
        return path;
    }

    test::TempDir local_;
    std::unique_ptr<test::RcloneServer> server_;
};

// A stop during the upload ends rclone and removes the temporary object.
TEST_P(OffsiteStoreTest, StopEndsTheUploadAndLeavesNoTemporaryObject) {
    const QString archive = writeRandom("Docs.zip", 8 << 20);
    const auto temporary = server_->Root() / "docs" / ".Docs.zip.partial";
    qputenv("RCLONE_BWLIMIT", "1M");
    bool sawUpload = false;
    const OffsiteStore store({QStringLiteral("offsite"), QStringLiteral("docs")}, [&] {
        std::error_code error;
        sawUpload = sawUpload || std::filesystem::file_size(temporary, error) > 0;
        return sawUpload;
    });
    EXPECT_THROW(SendArchiveOffsite(store, archive, {}), OffsiteError);
    qunsetenv("RCLONE_BWLIMIT");
    EXPECT_TRUE(sawUpload);
    EXPECT_FALSE(std::filesystem::exists(temporary));
    // The final name must be absent too: a stopped upload may not pass for a finished archive.
    EXPECT_FALSE(std::filesystem::exists(server_->Root() / "docs" / "Docs.zip"));
}

// Progress comes from rclone's statistics, and the object is the file byte for byte.
TEST_P(OffsiteStoreTest, UploadReportsProgressAndListsTheObject) {
    // 3 MiB at 1 MiB per second last about three seconds, which gives rclone time to report
    // statistics along the way.
    const QString archive = writeRandom("Docs.zip", 3 << 20);
    qputenv("RCLONE_BWLIMIT", "1M");
    std::vector<int> percents;
    const OffsiteStore store({QStringLiteral("offsite"), QStringLiteral("docs")});
    SendArchiveOffsite(store, archive, [&](int percent) { percents.push_back(percent); });
    qunsetenv("RCLONE_BWLIMIT");
    ASSERT_FALSE(percents.empty());
    // Repeated values are allowed, steps backwards are not. The last value need not be 100.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_LE(percents.back(), 100);
    const auto cat = test::RcloneCat("offsite:docs/Docs.zip");
    ASSERT_TRUE(cat.ok);
    EXPECT_TRUE(cat.bytes == test::readFile(archive.toStdString()));
    const std::vector<FolderEntry> listed = store.List();
    // Exactly one entry: the temporary object of the upload is not left in the listing beside the
    // archive.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front().Name, QStringLiteral("Docs.zip"));
    EXPECT_EQ(listed.front().Size, 3u << 20);
}

INSTANTIATE_TEST_SUITE_P(Servers, OffsiteStoreTest, ::testing::Values(Kind::Webdav, Kind::Sftp),
                         [](const auto& info) {
                             return info.param == Kind::Webdav ? "Webdav" : "Sftp";
                         });

} // namespace
} // namespace vst
