/*
 * Checks the dialog that asks where a backup is to be restored. The fixture opens it for one
 * archive with two source folders; the tests edit the folder field and the layout buttons, then
 * read the example text and Target(), which both follow the controls without OK being pressed. OK
 * is needed just for making the folder.
 */
#include "RestoreToDialog.h"

#include "TempDir.h"
#include "WidgetsApp.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vst {
namespace {

class RestoreToDialogTest : public ::testing::Test {
protected:
    template <typename T> T* find(const char* name) const { return dialog.findChild<T*>(name); }
    QString example() const { return find<QLabel>("example")->text(); }

    test::WidgetsAppGuard app;
    test::TempDir temp;
    // Both folders end in "Documents", so the example has to show how the relative layout keeps
    // them apart.
    RestoreToDialog dialog{
        QStringLiteral("/backups/Docs2026-12-17.zip"),
        {QStringLiteral("/home/ann/Documents"), QStringLiteral("/mnt/old/Documents")}};
};

TEST_F(RestoreToDialogTest, KeepsFullPathsUnlessAskedAndShowsWhereFilesGo) {
    EXPECT_TRUE(find<QLabel>("prompt")->text().endsWith(QStringLiteral("Docs2026-12-17.zip")));
    EXPECT_FALSE(find<QPushButton>("OK")->isEnabled()); // no folder yet
    find<QLineEdit>("folder")->setText(QStringLiteral("/tmp/out"));
    EXPECT_TRUE(find<QPushButton>("OK")->isEnabled());
    EXPECT_TRUE(find<QRadioButton>("fullPaths")->isChecked());
    EXPECT_TRUE(example().contains(
        QStringLiteral("/home/ann/Documents \u2192 /tmp/out/home/ann/Documents")));
    EXPECT_EQ(dialog.Target().Layout, RestoreLayout::FullPaths);

    // The relative layout drops the leading part of the path but keeps the parent's name:
    // "ann/Documents" and "old/Documents" stay two folders under /tmp/out.
    find<QRadioButton>("relativePaths")->click();
    EXPECT_TRUE(
        example().contains(QStringLiteral("/home/ann/Documents \u2192 /tmp/out/ann/Documents")));
    EXPECT_TRUE(
        example().contains(QStringLiteral("/mnt/old/Documents \u2192 /tmp/out/old/Documents")));
    EXPECT_EQ(dialog.Target().Folder, QStringLiteral("/tmp/out"));
    EXPECT_EQ(dialog.Target().Layout, RestoreLayout::RelativeToIncludes);
}

TEST_F(RestoreToDialogTest, AMissingFolderIsMadeAndTheHomeFolderIsWhereShortNamesStart) {
    find<QLineEdit>("folder")->setText(QStringLiteral("~/Restored"));
    EXPECT_EQ(dialog.Target().Folder, QDir::homePath() + QStringLiteral("/Restored"));
    // Neither "new" nor "deeper" exists yet, so OK has to make two levels.
    const QString folder = QString::fromStdString((temp / "new" / "deeper").string());
    find<QLineEdit>("folder")->setText(folder);
    find<QPushButton>("OK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(QDir(folder).exists());
}

} // namespace
} // namespace vst
