/*
 * Drives the archive view and the dialogs behind it over real zip files. One test restores a
 * picked set of files from the later archive of a chain into another folder. The other gives
 * archives set modification times and checks the kinds the view shows and the order it puts them
 * in. Both write the task and its archives before Open(), then reach the archive view by selecting
 * the task and triggering caExtract.
 */
#include "MainWindowFixture.h"

#include "ArchiveTableModel.h"
#include "ChainFixture.h"
#include "Process.h"
#include "QtApp.h"
#include "TMsgForm.h"
#include "TQSListView.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <filesystem>

namespace vst::test {
namespace {

namespace fs = std::filesystem;

class BrowseWindowTest : public MainWindowFixture {
protected:
    // Two runs of Docs: a full one, then an incremental one that changed notes.txt.
    void MakeChain() {
        // WriteTask also creates notes.txt and the 5000-byte sub/data.bin, so with the three files
        // below the source tree holds five files at the full run.
        WriteTask("Docs", 3);
        home.dir().write("src/Docs/a.txt", "alpha");
        home.dir().write("src/Docs/sub/deeper/c.txt", "gamma");
        home.dir().write("src/Docs/left.txt", "not chosen");
        ChainWriter chain(home.dir() / "src/Docs", home.dir() / "out/Docs");
        chain.Run(BackupKind::Full, "Docs2024-01-01.zip", 1'704'103'200);
        // Rewriting notes.txt between the runs gives the incremental run its one change. The other
        // files date from the full run, so restoring them from the second archive has to reach
        // back to the first.
        home.dir().write("src/Docs/notes.txt", "notes of the second run\n");
        chain.Run(BackupKind::Incremental, "Docs2024-01-02.zip", 1'704'189'600);
    }

    // Selects, in the browse window's tree, the items of these names.
    static void Choose(QTreeView& files, const QStringList& names) {
        const QAbstractItemModel* model = files.model();
        for (const QString& name : names) {
            // The recursive match starts at the first top-level item and stops after one hit. If a
            // name occurred twice in the tree, only the first would be selected, so tests should
            // pass names that are unique.
            const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, name, 1,
                                                       Qt::MatchExactly | Qt::MatchRecursive);
            // A fatal assertion leaves only this helper; the calling test goes on.
            ASSERT_EQ(found.size(), 1) << name.toStdString();
            // Select without Clear adds to what is already selected, so the names accumulate over
            // the loop.
            files.selectionModel()->select(found.first(),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
};

TEST_F(BrowseWindowTest, TwoFilesAndAFolderChosenInTheBrowseWindowAreRestoredToAFolder) {
    MakeChain();
    Open();
    SetUi(&port);
    Select({"Docs"});
    Action("caExtract")->trigger();
    Select({"Docs2024-01-02.zip"});
    ASSERT_TRUE(Action("caBrowse")->isEnabled());

    const QString target = QString::fromStdString((home.dir() / "restored").string());
    QStringList shown;
    // The handler must be registered before caBrowse is triggered below, because the dialogs are
    // worked through during that trigger: shown is compared right after it returns.
    WhenModalShown([&](QWidget& browse) {
        shown << browse.objectName();
        auto* files = browse.findChild<QTreeView*>("files");
        auto* toFolder = browse.findChild<QPushButton*>("restoreToFolder");
        EXPECT_FALSE(toFolder->isEnabled()) << "nothing chosen yet";
        // The filter keeps the folders above a match.
        browse.findChild<QLineEdit*>("filter")->setText("c.tx");
        // "c.tx" is part of c.txt but not of a.txt, so a.txt must have left the filtered tree.
        EXPECT_EQ(files->model()
                      ->match(files->model()->index(0, 0), Qt::DisplayRole, "a.txt", 1,
                              Qt::MatchExactly | Qt::MatchRecursive)
                      .size(),
                  0);
        // Choose can only find items the model shows, so the filter has to be emptied first.
        browse.findChild<QLineEdit*>("filter")->clear();
        // Choosing the folder sub stands for everything below it, both data.bin and deeper/c.txt.
        // left.txt is left out on purpose and must not appear in the target.
        Choose(*files, {"notes.txt", "a.txt", "sub"});
        WhenModalShown([&](QWidget& restoreTo) {
            shown << restoreTo.objectName();
            restoreTo.findChild<QLineEdit*>("folder")->setText(target);
            restoreTo.findChild<QPushButton*>("OK")->click();
        });
        toFolder->click();
    });
    Action("caBrowse")->trigger();
    EXPECT_EQ(shown, (QStringList{"BrowsePointDialog", "RestoreToDialog"}));
    // The restored files are read only after a message row has appeared and the core is idle
    // again, since the work goes on after the dialogs have closed.
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->Messages().RowCount() > 0; }, 30000));
    ProcessEventsUntil([&] { return !core->IsBusy(); }, 30000);

    // The restore recreates the full source path below the target. relative_path() drops the
    // leading slash; joining an absolute path would replace the target instead of extending it.
    const fs::path restored =
        fs::path(target.toStdString()) / (home.dir() / "src/Docs").relative_path();
    EXPECT_EQ(readFile(restored / "notes.txt"), "notes of the second run\n");
    EXPECT_EQ(readFile(restored / "a.txt"), "alpha");
    EXPECT_EQ(readFile(restored / "sub/deeper/c.txt"), "gamma");
    EXPECT_EQ(readFile(restored / "sub/data.bin").size(), 5000u);
    EXPECT_FALSE(fs::exists(restored / "left.txt"));
    EXPECT_TRUE(window->Messages().ClipboardText().contains("Result: success"))
        << window->Messages().ClipboardText().toStdString();
    // The port is a member of the fixture, so it has to be uninstalled before the fixture is
    // destroyed.
    SetUi(nullptr);
}

// Sets a file's modification time in seconds since the epoch. QFile needs an open handle for this,
// and ReadWrite keeps the contents, where WriteOnly alone would truncate the archive.
void SetModified(const fs::path& file, qint64 seconds) {
    QFile handle(QString::fromStdString(file.string()));
    ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
    ASSERT_TRUE(handle.setFileTime(QDateTime::fromSecsSinceEpoch(seconds),
                                   QFileDevice::FileModificationTime));
}

// Two chains whose runs alternate: sorted by date, each chain's members stay together,
// ordered by the date of their full backup; an archive without a catalog is a full one.
TEST_F(BrowseWindowTest, TheArchiveViewShowsKindsAndKeepsChainsTogetherByDate) {
    WriteTask("Docs", 3);
    const fs::path out = home.dir() / "out/Docs";
    ChainWriter first(home.dir() / "src/Docs", out);
    ChainWriter second(home.dir() / "src/Docs", out);
    // The first chain gets days 1, 3 and 5, the second days 2 and 4. A plain sort by date would
    // interleave them, which is what makes the expected order below meaningful.
    const struct {
        ChainWriter* chain;
        BackupKind kind;
        const char* name;
    } runs[] = {
        {&first, BackupKind::Full, "Docs2024-01-01.zip"},
        {&second, BackupKind::Full, "Docs2024-01-02.zip"},
        {&first, BackupKind::Incremental, "Docs2024-01-03.zip"},
        {&second, BackupKind::Differential, "Docs2024-01-04.zip"},
        {&first, BackupKind::Incremental, "Docs2024-01-05.zip"},
    };
    // The day is advanced before each use, so the first archive is stamped 1,704,153,600, one day
    // after this start. Only the order of the stamps matters to the test.
    qint64 day = 1'704'067'200;
    for (const auto& run : runs) {
        home.dir().write("src/Docs/notes.txt", run.name);
        // Run is evaluated as an argument, so the archive is already written when its time is set;
        // the other way round, writing would overwrite the stamp.
        SetModified(run.chain->Run(run.kind, run.name), day += 86'400);
    }
    // Made before catalogs (a full one), and one that cannot be read.
    fs::copy_file(out / "Docs2024-01-01.zip", out / "Docs2024-01-06.zip");
    ASSERT_EQ(runProcess("zip", {"-q", "-d", (out / "Docs2024-01-06.zip").string(), kCatalogEntry})
                  .exitCode,
              0);
    // Deleting the entry with zip rewrites the file, so the stamp has to come after it.
    SetModified(out / "Docs2024-01-06.zip", day += 86'400);
    SetModified(home.dir().write("out/Docs/Docs2024-01-07.zip", "not a zip"), day += 86'400);
    Open();
    Select({"Docs"});
    Action("caExtract")->trigger();
    auto* list = static_cast<TQSListView*>(List());
    list->ApplySort(ArchiveTableModel::Date, 0);
    QStringList names;
    for (const QString& path : Column(ArchiveTableModel::BackupName))
        names << QFileInfo(path).fileName();
    // The chain begun on day 1 comes first with its runs of days 3 and 5, ahead of the full backup
    // of day 2. The last two archives belong to neither chain and follow by their own dates, while
    // "..." stays on top.
    EXPECT_EQ(names, (QStringList{"...", "Docs2024-01-01.zip", "Docs2024-01-03.zip",
                                  "Docs2024-01-05.zip", "Docs2024-01-02.zip", "Docs2024-01-04.zip",
                                  "Docs2024-01-06.zip", "Docs2024-01-07.zip"}));
    EXPECT_EQ(Column(ArchiveTableModel::Kind),
              (QStringList{"", "Full", "Incremental", "Incremental", "Full", "Differential", "Full",
                           "Unreadable catalog"}));
    // Descending keeps each chain in one piece too.
    list->HeaderClick(ArchiveTableModel::Date);
    // Apart from the "..." row this is the exact reverse: days 7 and 6, then 4 and 2, then 5, 3
    // and 1. Within a chain the full backup now comes last.
    EXPECT_EQ(Column(ArchiveTableModel::Kind),
              (QStringList{"", "Unreadable catalog", "Full", "Differential", "Full", "Incremental",
                           "Incremental", "Full"}));
}

} // namespace
} // namespace vst::test
