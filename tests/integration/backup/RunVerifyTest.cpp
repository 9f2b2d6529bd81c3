// Verify after backup: a new archive that does not test clean never replaces the previous
// one, and the run says which entry failed.

#include "RunFixture.h"

#include "ZipTools.h"

#include <QtEndian>

namespace vst {
namespace {

using test::BackupRun;
using test::logLines;

// Flips a byte in the middle of the data of the first entry that has data; returns the
// entry's stored name. The sizes in the local headers are final, so the walk needs no
// directory.
QString damageFirstFileData(const QString& archive) {
    QFile file(archive);
    if (!file.open(QIODevice::ReadWrite))
        return {};
    QByteArray bytes = file.readAll();
    qsizetype at = 0;
    while (at + 30 <= bytes.size() && bytes.mid(at, 4) == QByteArray("PK\3\4", 4)) {
        const auto* header = reinterpret_cast<const uchar*>(bytes.constData() + at);
        const quint32 packed = qFromLittleEndian<quint32>(header + 18);
        const quint16 nameLength = qFromLittleEndian<quint16>(header + 26);
        const quint16 extraLength = qFromLittleEndian<quint16>(header + 28);
        const qsizetype data = at + 30 + nameLength + extraLength;
        if (packed > 0) {
            bytes[data + packed / 2] = char(bytes[data + packed / 2] ^ 0x5A);
            file.seek(0);
            file.write(bytes);
            return QString::fromUtf8(bytes.mid(at + 30, nameLength));
        }
        at = data;
    }
    return {};
}

class RunVerify : public BackupRun {
protected:
    void SetUp() override {
        BackupRun::SetUp();
        task.DTFormat = 0; // one name for every run: there is a previous archive to keep
        for (int i = 0; i < 20; ++i)
            home.dir().write("src/big" + std::to_string(i) + ".txt",
                             std::string(4000, char('a' + i)) + "end");
    }
    QString previous() const { return target + QStringLiteral("/Docs.zip"); }
    QStringList targetFiles() const {
        return QDir(target).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

TEST_F(RunVerify, ADamagedArchiveEndsTheRunWithErrorsAndKeepsThePreviousArchive) {
    const QString copies = root("copies");
    for (const bool verify : {true, false}) {
        SCOPED_TRACE(verify ? "Verify on" : "Verify off");
        task.CopyTo = {};
        archiveWritten = nullptr;
        ASSERT_EQ(run(), QStringLiteral("Success"));
        const std::string before = test::readFile(previous().toStdString());
        QFile::remove(LogFile());
        QDir(copies).removeRecursively();
        QDir().mkpath(copies);
        task.CopyTo = {copies};
        task.Verify = verify;
        QString damaged;
        archiveWritten = [&](const QString& file) { damaged = damageFirstFileData(file); };

        const QString result = run();
        ASSERT_FALSE(damaged.isEmpty());
        if (!verify) {
            // The setting's default keeps today's behaviour: nothing reads the archive back.
            EXPECT_EQ(result, QStringLiteral("Success"));
            EXPECT_NE(test::readFile(previous().toStdString()), before);
            continue;
        }
        EXPECT_EQ(result, QStringLiteral("Errors"));
        EXPECT_EQ(test::readFile(previous().toStdString()), before);
        EXPECT_EQ(targetFiles(), QStringList{QStringLiteral("Docs.zip")}) << "no partial left";
        EXPECT_TRUE(QDir(copies).isEmpty()) << "no \"Send to\" copy of a bad archive";
        const auto lines = logLines();
        const QString start = QStringLiteral("        Task: \"Docs\". The new archive failed its "
                                             "test at \"%1\": ")
                                  .arg(damaged);
        const auto failed = std::find_if(lines.begin(), lines.end(), [&](const test::LogLine& l) {
            return l.text.startsWith(start);
        });
        ASSERT_NE(failed, lines.end()) << "no line naming " << damaged.toStdString();
        EXPECT_EQ(failed->level, 2);
        EXPECT_TRUE(failed->text.endsWith(QStringLiteral(". It was not kept."))) << *failed;
        EXPECT_EQ(lines.back(), *failed) << "the test ends the run";
    }
}

TEST_F(RunVerify, ACleanArchivePassesWithOrWithoutAPassword) {
    task.Verify = true;
    for (const QString& password : {QString(), QStringLiteral("s3cret")}) {
        task.SetPassword(password);
        EXPECT_EQ(run(), QStringLiteral("Success")) << password.toStdString();
        EXPECT_EQ(test::unzipTest(previous().toStdString(), password.toStdString()).exitCode, 0);
    }
}

} // namespace
} // namespace vst
