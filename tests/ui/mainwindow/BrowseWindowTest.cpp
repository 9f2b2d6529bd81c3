#include "MainWindowFixture.h"

#include "ChainFixture.h"
#include "QtApp.h"
#include "TMsgForm.h"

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
        WriteTask("Docs", 3);
        home.dir().write("src/Docs/a.txt", "alpha");
        home.dir().write("src/Docs/sub/deeper/c.txt", "gamma");
        home.dir().write("src/Docs/left.txt", "not chosen");
        ChainWriter chain(home.dir() / "src/Docs", home.dir() / "out/Docs");
        chain.Run(BackupKind::Full, "Docs2024-01-01.zip", 1'704'103'200);
        home.dir().write("src/Docs/notes.txt", "notes of the second run\n");
        chain.Run(BackupKind::Incremental, "Docs2024-01-02.zip", 1'704'189'600);
    }

    // Selects, in the browse window's tree, the items of these names.
    static void Choose(QTreeView& files, const QStringList& names) {
        const QAbstractItemModel* model = files.model();
        for (const QString& name : names) {
            const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, name, 1,
                                                       Qt::MatchExactly | Qt::MatchRecursive);
            ASSERT_EQ(found.size(), 1) << name.toStdString();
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
    WhenModalShown([&](QWidget& browse) {
        shown << browse.objectName();
        auto* files = browse.findChild<QTreeView*>("files");
        auto* toFolder = browse.findChild<QPushButton*>("restoreToFolder");
        EXPECT_FALSE(toFolder->isEnabled()) << "nothing chosen yet";
        // The filter keeps the folders above a match.
        browse.findChild<QLineEdit*>("filter")->setText("c.tx");
        EXPECT_EQ(files->model()
                      ->match(files->model()->index(0, 0), Qt::DisplayRole, "a.txt", 1,
                              Qt::MatchExactly | Qt::MatchRecursive)
                      .size(),
                  0);
        browse.findChild<QLineEdit*>("filter")->clear();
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
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->Messages().RowCount() > 0; }, 30000));
    ProcessEventsUntil([&] { return !core->IsBusy(); }, 30000);

    const fs::path restored =
        fs::path(target.toStdString()) / (home.dir() / "src/Docs").relative_path();
    EXPECT_EQ(readFile(restored / "notes.txt"), "notes of the second run\n");
    EXPECT_EQ(readFile(restored / "a.txt"), "alpha");
    EXPECT_EQ(readFile(restored / "sub/deeper/c.txt"), "gamma");
    EXPECT_EQ(readFile(restored / "sub/data.bin").size(), 5000u);
    EXPECT_FALSE(fs::exists(restored / "left.txt"));
    EXPECT_TRUE(window->Messages().ClipboardText().contains("Result: success"))
        << window->Messages().ClipboardText().toStdString();
    SetUi(nullptr);
}

} // namespace
} // namespace vst::test
