// Under the usual umask 022 a backup of private files must not be readable by other users:
// the archive, under its partial name and published, and every "Send to" copy are 0600.

#include "PathText.h"
#include "RunFixture.h"

#include "FileModes.h"

#include <QDir>
#include <QFile>

namespace vst {
namespace {

using test::StatMode;

using test::nativePath;

class RunModes : public test::BackupRun {
protected:
    QString copies() const { return root("copies"); }
    QString copy() const { return copies() + QStringLiteral("/Docs2024-03-05.zip"); }
};

TEST_F(RunModes, ArchivesAndCopiesAreTheOwnersOnlyAndFoldersKeepTheirModes) {
    struct Case {
        const char* what;
        bool olderFiles; // archive and copy of the same name, left 0644 by an older version
    };
    for (const Case c : {Case{"new names", false}, Case{"replacing 0644 files", true}}) {
        const test::ScopedUmask umask(022);
        QDir().mkpath(copies());
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::ExeOther);
        if (c.olderFiles) {
            for (const QString& file : {archive(), copy()}) {
                QFile old(file);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                   QFile::ReadOther);
            }
        }
        task.CopyTo = {copies()};
        std::string partialMode;
        archiveWritten = [&](const QString& partial) {
            partialMode = StatMode(nativePath(partial));
        };

        EXPECT_EQ(run(), QStringLiteral("Success")) << c.what;
        EXPECT_EQ(partialMode, "600") << c.what;
        EXPECT_EQ(StatMode(nativePath(archive())), "600") << c.what;
        EXPECT_EQ(StatMode(nativePath(copy())), "600") << c.what;
        EXPECT_EQ(StatMode(nativePath(target)), "755") << c.what << ": a folder that was there";
        EXPECT_EQ(StatMode(nativePath(copies())), "755") << c.what << ": a folder that was there";
        QFile::remove(archive());
        QFile::remove(copy());
    }
}

} // namespace
} // namespace vst
