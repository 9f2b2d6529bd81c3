/*
 * Runs the archive operations (restore in place or to a folder, test, repair) on archives made by
 * real backup runs or built by hand. A typical test backs up the fixture's files, changes
 * something on disk or in the archive, queues the answers the user would give in ui, and calls
 * operate, which hands back the reports of the operation. The reports, the questions asked and the
 * files on disk are then compared with what is expected. Answers have to be queued before the
 * operation starts. The tests that stop an operation start the worker themselves and process
 * events until the host's current worker is null.
 */
#include "OperationFixture.h"

#include "FaultInjection.h"
#include "ZipSamples.h"
#include "ZipTools.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <random>

namespace vst {
namespace {

void setModified(const QString& path, std::time_t when) {
    // ReadWrite keeps the content, where WriteOnly alone would truncate the file. A failed ASSERT
    // here leaves only this helper, not the test that called it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        file.setFileTime(QDateTime::fromSecsSinceEpoch(when), QFileDevice::FileModificationTime));
}

TEST_F(ArchiveOperation, RestoreInPlaceBringsBackDeletedAndChangedFiles) {
    ASSERT_EQ(run(), QStringLiteral("Success"));
    QFile::remove(file("a.txt"));
    // Changed but no newer than its copy, however long the run took: nothing to ask.
    const std::time_t backedUp = QFileInfo(file("sub/c.txt")).lastModified().toSecsSinceEpoch();
    // Writing renews the modification time, so the old time is read before this line and put back
    // after it. With the new time left in place the file could count as newer than its copy and
    // bring up the question.
    home.dir().write("src/sub/c.txt", "changed since");
    setModified(file("sub/c.txt"), backedUp);
    EXPECT_EQ(operate(TExtThread::RestoreInPlace, {archive()}),
              (std::vector<Report>{{success, resultLine(archive(), "extracting", "success")}}));
    EXPECT_EQ(test::readFile(file("a.txt").toStdString()), "alpha");
    EXPECT_EQ(test::readFile(file("sub/c.txt").toStdString()), "gamma");
    EXPECT_TRUE(ui.questions.isEmpty()); // nothing encrypted: no password asked
}

TEST_F(ArchiveOperation, RestoreInPlaceWaitsForTheReserveBackup) {
    ASSERT_EQ(run(), QStringLiteral("Success"));
    const QString first = archive();
    task.DTFormat = 9; // the reserve backup gets an archive of its own
    // Nothing here waits for the backup to end: the restore is requested straight away, and the
    // order of the four reports shows that it held back until the reserve backup was finished.
    StartRun(nullptr, task, false, environment());
    const auto reports = operate(TExtThread::RestoreInPlace, {first});
    // An ASSERT, since the lines below index the reports.
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0],
              (Report{success, QStringLiteral("Task: \"Docs\". Creating a reserve backup.")}));
    EXPECT_EQ(
        reports[1],
        (Report{success,
                QStringLiteral("Task: \"Docs\". Operation: reserve backup. Result: success.")}));
    EXPECT_EQ(reports[2],
              (Report{success, QStringLiteral("Task: \"Docs\". Reserve backup: ") + target +
                                   QStringLiteral("/Docs2024-03-05-14-07-09.zip.")}));
    EXPECT_EQ(reports[3], (Report{success, resultLine(first, "extracting", "success")}));
}

// With the month as the date (YY-MM) the reserve backup made today has the name of the
// archive being restored: both must be there afterwards, each whole, and a "Send to"
// copy of the restored archive must stay too.
TEST_F(ArchiveOperation, AReserveBackupOfTheSameNameGoesBesideWhatIsRestored) {
    const QString sendTo = root("copies");
    QDir().mkpath(sendTo);
    task.DTFormat = 1;
    task.CopyTo = {sendTo};
    ASSERT_EQ(run(), QStringLiteral("Success"));
    const QString restored = target + QStringLiteral("/Docs24-03.zip");
    // The bytes are kept to show at the end that neither reserve backup rewrote the archive being
    // restored.
    const std::string before = test::readFile(restored.toStdString());
    // Gives the two archives different content: the restored one holds "alpha" for a.txt, the
    // reserve one this text. That tells them apart below, where both the file on disk and the
    // entry in the reserve archive are read.
    home.dir().write("src/a.txt", "edited after the backup");
    StartRun(nullptr, task, false, environment());
    const auto reports = operate(TExtThread::RestoreInPlace, {restored});

    const QString reserve = target + QStringLiteral("/Docs24-03 reserve backup.zip");
    EXPECT_EQ(reports.back(), (Report{success, resultLine(restored, "extracting", "success")}));
    EXPECT_TRUE(std::count(reports.begin(), reports.end(),
                           Report{success, QStringLiteral("Task: \"Docs\". Reserve backup: ") +
                                               reserve + QLatin1Char('.')}));
    EXPECT_EQ(test::readFile(file("a.txt").toStdString()), "alpha");
    // Hidden files are listed too, so a leftover with a leading dot would make the comparison
    // fail.
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("Docs24-03 reserve backup.zip"),
                           QStringLiteral("Docs24-03.zip")}));
    EXPECT_EQ(QDir(sendTo).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("Docs24-03 reserve backup.zip"),
                           QStringLiteral("Docs24-03.zip")}));
    EXPECT_EQ(test::readFile(restored.toStdString()), before);
    for (const QString& archive : {restored, reserve, sendTo + QStringLiteral("/Docs24-03.zip")})
        EXPECT_EQ(test::unzipTest(archive.toStdString()).exitCode, 0) << archive.toStdString();
    // With -p unzip writes only the data of the matching entries to its output. The mask is needed
    // because entries are stored under their full path.
    const auto listing = test::runProcess("unzip", {"-p", reserve.toStdString(), "*a.txt"});
    EXPECT_EQ(listing.output, "edited after the backup");
    EXPECT_TRUE(std::count(host.logged.begin(), host.logged.end(),
                           test::LogLine{0, QStringLiteral("        Task: \"Docs\". "
                                                           "An archive of the same name is kept; "
                                                           "the reserve backup is \"") +
                                                reserve + QStringLiteral("\".")}))
        << "no log line says where the reserve backup is";

    // A second one the same month takes the next free name.
    StartRun(nullptr, task, false, environment());
    // "Docs24-03 reserve backup.zip" is taken by the first round, so the name gets a 2.
    operate(TExtThread::RestoreInPlace, {restored});
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/Docs24-03 reserve backup 2.zip")));
    EXPECT_EQ(test::readFile(restored.toStdString()), before);
}

// One answer to the question about newer files, with the content both files should have after the
// restore and whether a report about kept files is due.
struct NewerFilesCase {
    const char* what;
    UiPort::NewerFilesAnswer answer;
    const char* editedAfter;          // a.txt, four seconds newer than its copy
    const char* withinPrecisionAfter; // c.txt, two seconds newer: the DOS time's step
    bool keptLine;
};

// One question before anything is written, naming the file that changed by more than
// the two seconds a DOS time can tell apart; the answer decides what is written.
TEST_F(ArchiveOperation, FilesChangedSinceTheBackupAreAskedAboutOnce) {
    using Answer = UiPort::NewerFilesAnswer;
    // sub/c.txt goes back to "gamma" even under KeepNewer, because a lead of two seconds does not
    // count as newer. Only Cancel leaves its edit in place.
    const NewerFilesCase cases[] = {
        {"replace", Answer::Replace, "alpha", "gamma", false},
        {"keep newer", Answer::KeepNewer, "edited", "gamma", true},
        {"cancel", Answer::Cancel, "edited", "edited too", false},
    };
    // Rounded down to an even second, as DOS times move in steps of two: 1001 / 2 * 2 gives 1000.
    // An odd time could not be stored exactly, and the leads of 4 and 2 seconds set below would be
    // off by one. The hour taken off keeps those later times in the past.
    const std::time_t backedUp = (QDateTime::currentSecsSinceEpoch() - 3600) / 2 * 2;
    setModified(file("a.txt"), backedUp);
    setModified(file("sub/c.txt"), backedUp);
    ASSERT_EQ(run(), QStringLiteral("Success"));
    for (const NewerFilesCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are written anew for each case, since the restore of the case before may have
        // replaced them. The times follow the writes, which would otherwise override them.
        home.dir().write("src/a.txt", "edited");
        home.dir().write("src/sub/c.txt", "edited too");
        setModified(file("a.txt"), backedUp + 4);
        setModified(file("sub/c.txt"), backedUp + 2);
        // Questions pile up in the recorder; without this the second case would also see the
        // question of the first.
        ui.questions.clear();
        ui.newerFiles = c.answer;
        const auto reports = operate(TExtThread::RestoreInPlace, {archive()});
        // Both files have a later time than their copies, yet the question counts and names a.txt
        // alone.
        EXPECT_EQ(ui.questions,
                  QStringList{QStringLiteral("1 file on disk is newer than its copy in the "
                                             "archive:\n") +
                              file("a.txt") +
                              QStringLiteral("\n\nReplace them with the archive's copies, keep "
                                             "the newer files, or cancel the restore?")});
        EXPECT_EQ(test::readFile(file("a.txt").toStdString()), c.editedAfter);
        EXPECT_EQ(test::readFile(file("sub/c.txt").toStdString()), c.withinPrecisionAfter);
        const Report kept{success, QStringLiteral("Kept 1 file on disk that is newer than its "
                                                  "copy in the archive.")};
        EXPECT_EQ(std::count(reports.begin(), reports.end(), kept), c.keptLine ? 1 : 0);
        // A cancelled restore reports nothing.
        EXPECT_EQ(reports.empty(), c.answer == Answer::Cancel);
    }
}

// Also a wrong password that passes the old cipher's one-byte check: the data decides.
TEST_F(ArchiveOperation, WrongPasswordRestoresNothing) {
    task.Password = QStringLiteral("right");
    ASSERT_EQ(run(), QStringLiteral("Success"));
    QFile::remove(file("a.txt"));
    // Worked out from the finished archive, so it can only be had after the run.
    const std::string passingTheCheck = test::passwordPassingTheCheckByte(archive().toStdString());
    for (const QString& wrong :
         {QStringLiteral("wrong"), QString::fromStdString(passingTheCheck)}) {
        ui.passwords = {wrong};
        ui.questions.clear();
        // A password that is wrong for the archive ends the operation with this one line: it names
        // the archive, not an entry, and no result line follows.
        EXPECT_EQ(
            operate(TExtThread::RestoreInPlace, {archive()}),
            (std::vector<Report>{{error, QStringLiteral("Wrong password. File: ") + archive()}}))
            << wrong.toStdString();
        EXPECT_EQ(ui.questions,
                  QStringList{QStringLiteral("Enter the password for Docs2024-03-05.zip")});
        // The file was deleted before the loop, so finding it here would mean that data had been
        // written before the password was proved wrong.
        EXPECT_FALSE(QFile::exists(file("a.txt")));
    }
}

TEST_F(ArchiveOperation, RightPasswordRestores) {
    task.Password = QStringLiteral("right");
    ASSERT_EQ(run(), QStringLiteral("Success"));
    QFile::remove(file("a.txt"));
    ui.passwords = {QStringLiteral("right")};
    EXPECT_EQ(operate(TExtThread::RestoreInPlace, {archive()}).back().first, success);
    EXPECT_EQ(test::readFile(file("a.txt").toStdString()), "alpha");
}

MemoryStream streamOf(std::string_view text) {
    // The characters are copied into the stream, so the text need not outlive this call. No
    // terminating zero is added.
    return MemoryStream(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// An archive whose first entry is plain and whose later entries are encrypted.
QString mixedArchive(const test::TempDir& dir) {
    const QString path = QString::fromStdString((dir / "mixed.zip").string());
    TZipArchiver zip;
    zip.FileName = path.toStdString();
    zip.Open(ZipOpenMode::Create);
    zip.BeginUpdate();
    // Entry names hold the absolute path without its leading slash, so "/tmp/x/restored" becomes
    // "tmp/x/restored". A restore in place then writes into the restored folder of the same
    // temporary directory.
    const std::string base = (dir / "restored").string().substr(1);
    MemoryStream plain = streamOf("plain text");
    zip.AddEntryFromStream(base + "/plain.txt", plain, 0, 0x20);
    // Set between the additions on purpose: the password applies to entries added from here on,
    // and plain.txt above stays unencrypted.
    zip.Password = "secret";
    MemoryStream hidden = streamOf("hidden text");
    zip.AddEntryFromStream(base + "/hidden1.txt", hidden, 0, 0x20);
    MemoryStream hidden2 = streamOf("more hidden");
    zip.AddEntryFromStream(base + "/hidden2.txt", hidden2, 0, 0x20);
    zip.EndUpdate();
    zip.Close();
    return path;
}

TEST_F(ArchiveOperation, CancelledPromptRefusesEveryEncryptedEntryAndRestoresTheRest) {
    const QString mixed = mixedArchive(home.dir());
    // No password is queued, so the prompt for hidden1.txt comes back as cancelled. hidden2.txt is
    // then refused without asking again, while plain.txt needs no password and is written.
    const auto reports = operate(TExtThread::RestoreInPlace, {mixed});
    // Drops the leading slash, because the reports give entry names as they are stored.
    const QString folder = QString::fromStdString((home.dir() / "restored").string()).mid(1);
    EXPECT_EQ(reports,
              (std::vector<Report>{
                  {error, QStringLiteral("Wrong password. File: %1/hidden1.txt").arg(folder)},
                  {error, QStringLiteral("Wrong password. File: %1/hidden2.txt").arg(folder)},
                  {error, resultLine(mixed, "extracting", "error")}}));
    EXPECT_EQ(ui.questions.size(), 1); // one prompt, then no more
    const auto restored = home.dir() / "restored";
    EXPECT_EQ(test::readFile(restored / "plain.txt"), "plain text");
    EXPECT_FALSE(std::filesystem::exists(restored / "hidden1.txt"));
}

TEST_F(ArchiveOperation, RestoreToFolderPutsEverythingBelowIt) {
    ASSERT_EQ(run(), QStringLiteral("Success"));
    const QString out = root("elsewhere");
    QDir().mkpath(out);
    // No target is passed to operate here, so the folder comes from this queued answer.
    ui.folders = {out};
    EXPECT_EQ(operate(TExtThread::RestoreToFolder, {archive()}).back(),
              (Report{success, resultLine(archive(), "extracting", "success")}));
    // The whole source path is repeated below the chosen folder: /x/src/sub/c.txt restored to
    // /x/elsewhere ends up as /x/elsewhere/x/src/sub/c.txt.
    EXPECT_EQ(test::readFile((out + file("sub/c.txt")).toStdString()), "gamma");
}

TEST_F(ArchiveOperation, RestoreToAGivenFolderKeepsFullPathsByDefault) {
    ASSERT_EQ(run(), QStringLiteral("Success"));
    const QString out = root("given");
    QDir().mkpath(out);
    EXPECT_EQ(operate(TExtThread::RestoreToFolder, {archive()}, RestoreTarget{out}).back(),
              (Report{success, resultLine(archive(), "extracting", "success")}));
    EXPECT_EQ(test::readFile((out + file("sub/c.txt")).toStdString()), "gamma");
    // With the target given in the call there is no folder to choose, so nothing may be asked.
    EXPECT_TRUE(ui.questions.isEmpty());
}

// Every file below the folder, relative to it, sorted.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    // Hidden files count as well, so a stray temporary file would show. Folders are not listed, so
    // an empty one would go unnoticed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order; sorting makes the result comparable with a list written out
    // in order.
    files.sort();
    return files;
}

TEST_F(ArchiveOperation, RelativeRestoreLaysFilesOutBelowTheBackedUpFolders) {
    // The content of each file is its path, which the last check of the loop relies on:
    // "tree/ann/Documents/report.odt" ends with the restored path "Documents/report.odt". If the
    // two Documents folders were mixed up, the content would give it away.
    for (const char* name : {"tree/ann/Documents/report.odt", "tree/ann/Documents/sub/notes.txt",
                             "tree/old/Documents/letter.txt", "tree/ann/Pictures/cat.jpg",
                             "tree/ann/Pictures/cat.png", "tree/ann/todo.txt"})
        home.dir().write(name, name);
    // The expected layout starts at the last name of an included folder. Where two of them share
    // that name, the parent is put in front to tell them apart, a single file lands directly in
    // the target, and a mask counts as the folder it looks into.
    const struct {
        const char* what;
        QStringList includes; // below tree/
        QStringList restored;
    } cases[] = {
        {"one folder", {"ann/Documents"}, {"Documents/report.odt", "Documents/sub/notes.txt"}},
        {"two folders sharing a last name",
         {"ann/Documents", "old/Documents"},
         {"ann/Documents/report.odt", "ann/Documents/sub/notes.txt", "old/Documents/letter.txt"}},
        {"a single file", {"ann/todo.txt"}, {"todo.txt"}},
        {"a mask", {"ann/Pictures/*.jpg"}, {"Pictures/cat.jpg"}},
    };
    int index = 0;
    for (const auto& [what, includes, restored] : cases) {
        SCOPED_TRACE(what);
        task.Include.clear();
        for (const QString& include : includes)
            task.Include << root("tree") + u'/' + include;
        task.Exclude.clear();
        // The archive name is made from the date, so each case would otherwise meet the archive of
        // the one before.
        QFile::remove(archive());
        ASSERT_EQ(run(), QStringLiteral("Success"));
        // A folder for each case (relative0, relative1 and so on), so that filesBelow sees only
        // what this restore wrote.
        const QString out = root("relative") + QString::number(index++);
        QDir().mkpath(out);
        EXPECT_EQ(operate(TExtThread::RestoreToFolder, {archive()},
                          RestoreTarget{out, RestoreLayout::RelativeToIncludes})
                      .back(),
                  (Report{success, resultLine(archive(), "extracting", "success")}));
        EXPECT_EQ(filesBelow(out), restored);
        // Each file holds its own path: it is the file it should be.
        for (const QString& file : restored)
            EXPECT_TRUE(
                test::readFile((out + u'/' + file).toStdString()).ends_with(file.toStdString()));
    }
}

TEST_F(ArchiveOperation, CancelledChoicesReportNothing) {
    ASSERT_EQ(run(), QStringLiteral("Success"));
    // No folder and no save name are queued, so both choices come back cancelled.
    EXPECT_TRUE(operate(TExtThread::RestoreToFolder, {archive()}).empty());
    EXPECT_TRUE(operate(TExtThread::Repair, {archive()}).empty());
    // A completed repair raises this count to 1, as a later test shows; a cancelled one must leave
    // it alone.
    EXPECT_EQ(operations.refills, 0);
}

TEST_F(ArchiveOperation, TestReportsEachArchiveAndBadFormat) {
    ASSERT_EQ(run(), QStringLiteral("Success"));
    const QString good = archive();
    // Plain text under a .zip name, so that only the content can show it is no archive.
    const QString text =
        QString::fromStdString(home.dir().write("notes.zip", "just some text").string());
    // Gives the second archive a name with the time in it; with the date alone it would have the
    // name of the first.
    task.DTFormat = 9;
    ASSERT_EQ(run(), QStringLiteral("Success"));
    const QString second = target + QStringLiteral("/Docs2024-03-05-14-07-09.zip");
    // The bad file stands in the middle to show that it gets its own result and does not end the
    // operation for the archive after it.
    EXPECT_EQ(operate(TExtThread::Test, {good, text, second}),
              (std::vector<Report>{{success, resultLine(good, "testing", "success")},
                                   {error, resultLine(text, "testing", "bad format")},
                                   {success, resultLine(second, "testing", "success")}}));
}

// Flips a byte inside the data of the entry holding `marker` (stored, so it is found).
void damageEntry(const QString& archive, const QByteArray& marker) {
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Takes the first match in the whole file, so the marker must not occur anywhere before the
    // data meant.
    const qsizetype at = bytes.indexOf(marker);
    // Without a match the index is -1, and the line below would reach outside the array.
    ASSERT_GE(at, 0);
    // The XOR always changes the byte and keeps the length, so every offset in the archive still
    // holds and only the checksum of this entry fails.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    // readAll leaves the position at the end; without the seek the write would append a second
    // copy instead of replacing the bytes.
    file.seek(0);
    file.write(bytes);
}

TEST_F(ArchiveOperation, DamagedEntryGivesAnEntryLineThenError) {
    // Level 0 stores the data unpacked, without which damageEntry could not find its marker.
    task.CompressionLevel = 0;
    home.dir().write("src/sub/c.txt", "a longer text that is stored as it is");
    ASSERT_EQ(run(), QStringLiteral("Success"));
    damageEntry(archive(), "a longer text");
    const auto reports = operate(TExtThread::Test, {archive()});
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].first, error);
    // The entry name has no leading slash, hence mid(1). The wording of the message itself is left
    // open.
    EXPECT_TRUE(reports[0].second.startsWith(QStringLiteral("File: ") + file("sub/c.txt").mid(1) +
                                             QStringLiteral(". Message: ")))
        << reports[0].second.toStdString();
    EXPECT_EQ(reports[1], (Report{error, resultLine(archive(), "testing", "error")}));
}

// A failure that ends the operation says why beside the result line.
TEST_F(ArchiveOperation, RepairOnAFullDiskSaysWhy) {
    // The fixed seed gives the same bytes in every run. Since they hardly shrink, the archive
    // stays near 256 KiB, well above the 64 KiB allowed below.
    std::mt19937 noise(7); // packs to about its own size
    std::string bytes(256 * 1024, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(noise());
    home.dir().write("src/big.bin", bytes);
    ASSERT_EQ(run(), QStringLiteral("Success"));
    ui.saveFiles = {root("repaired.zip")};
    std::vector<Report> reports;
    {
        // The limit covers the repair alone. The backup above has to write more than 64 KiB and
        // would fail under it, so the block ends the limit as soon as the reports are in.
        test::FileSizeLimit full(64 * 1024);
        reports = operate(TExtThread::Repair, {archive()});
    }
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].first, error);
    EXPECT_TRUE(reports[0].second.startsWith(QStringLiteral("File: ") + archive() +
                                             QStringLiteral(". Message: ")))
        << reports[0].second.toStdString();
    // This is the system's own text for a write beyond the size limit, so the cause has to reach
    // the report unchanged.
    EXPECT_TRUE(reports[0].second.contains(QStringLiteral("File too large")))
        << reports[0].second.toStdString();
    EXPECT_EQ(reports[1], (Report{error, resultLine(archive(), "repairing", "error")}));
}

TEST_F(ArchiveOperation, RepairWritesAnArchiveOtherToolsRead) {
    ASSERT_EQ(run(), QStringLiteral("Success"));
    QFile damaged(archive());
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    damaged.resize(damaged.size() - 30); // the end record is gone
    damaged.close();
    const QString repaired = root("repaired.zip");
    ui.saveFiles = {repaired};
    EXPECT_EQ(operate(TExtThread::Repair, {archive()}),
              (std::vector<Report>{{success, resultLine(archive(), "repairing", "success")}}));
    // unzip serves as a judge independent of the code that wrote the archive.
    EXPECT_EQ(test::unzipTest(repaired.toStdString()).exitCode, 0);
    EXPECT_EQ(operations.refills, 1);
    EXPECT_EQ(ui.questions, QStringList{QStringLiteral("Save as ... ") + archive()});
}

// Stops the worker while it waits for an answer, as the Stop command does from the window.
class StoppingUi : public test::RecordingUi {
public:
    // Keeps a reference to the host, not to a worker, because the worker is started after this
    // object is made.
    explicit StoppingUi(OperationHost& operations) : operations_(operations) {}
    std::optional<QString> AskPassword(const QString& prompt) override {
        // The stop is requested before the answer is returned, so the worker receives a valid
        // answer and finds the stop already set. current must point to the running worker at this
        // moment.
        operations_.current->RequestStop();
        return RecordingUi::AskPassword(prompt);
    }
    std::optional<QString> ChooseSaveFile(const QString& title, const QString& start) override {
        // Same order as for the password: the name is still handed over, so the worker cannot take
        // this for a cancelled choice.
        operations_.current->RequestStop();
        return RecordingUi::ChooseSaveFile(title, start);
    }

private:
    OperationHost& operations_;
};

// Stopped at the password of its second entry, a restore to a folder keeps the entry it
// wrote whole and leaves no part of the one it was writing.
TEST_F(ArchiveOperation, StoppedRestoreToFolderLeavesNoHalfWrittenFile) {
    const QString mixed = mixedArchive(home.dir());
    const QString out = root("elsewhere");
    QDir().mkpath(out);
    // This object takes the questions and reports of the operation in place of the fixture's ui,
    // so the checks below read stopping.reports.
    StoppingUi stopping(operations);
    stopping.folders = {out};
    // The password is the right one, so the stop is the only thing that can keep hidden1.txt from
    // being restored.
    stopping.passwords = {QStringLiteral("secret")};
    // Assigned before events are processed, because StoppingUi goes through current when the
    // question arrives.
    operations.current =
        TExtThread::Start(task, TExtThread::RestoreToFolder, {mixed}, 0, operations);
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return operations.current == nullptr; }));
    // A stop is reported against the archive, not the entry, and unlike a cancelled choice it is
    // followed by a result line.
    EXPECT_EQ(stopping.reports,
              (std::vector<Report>{
                  {error, QStringLiteral("File: %1. Message: Stopped by the user.").arg(mixed)},
                  {error, resultLine(mixed, "extracting", "error")}}));
    const QString folder = out + QString::fromStdString((home.dir() / "restored").string());
    // With hidden files included, neither the encrypted entries nor a partly written file under a
    // dotted name may be there.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("plain.txt")});
    EXPECT_EQ(test::readFile((folder + QStringLiteral("/plain.txt")).toStdString()), "plain text");
}

TEST_F(ArchiveOperation, StoppedRepairWritesNoTarget) {
    ASSERT_EQ(run(), QStringLiteral("Success"));
    StoppingUi stopping(operations);
    const QString repaired = root("repaired.zip");
    stopping.saveFiles = {repaired};
    operations.current = TExtThread::Start(task, TExtThread::Repair, {archive()}, 0, operations);
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return operations.current == nullptr; }));
    EXPECT_EQ(stopping.reports,
              (std::vector<Report>{
                  {error, QStringLiteral("File: %1. Message: Stopped by the user.").arg(archive())},
                  {error, resultLine(archive(), "repairing", "error")}}));
    // The stars on both sides also catch a temporary file whose name is built around that of the
    // target, and Hidden one that starts with a dot.
    EXPECT_EQ(QDir(root("")).entryList(QStringList{QStringLiteral("*repaired*")},
                                       QDir::Files | QDir::Hidden),
              QStringList());
}

} // namespace
} // namespace vst
