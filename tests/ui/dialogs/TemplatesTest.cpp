/*
 * Checks how template files become include and exclude masks, from the scan of a template folder
 * to the lists in the task's properties dialog. The fixture supplies a throwaway home and a folder
 * for hand-written .tpl files. FindTemplateLines turns templates into offered lines, and
 * CollectTemplateLists turns chosen lines into masks. The form tests go through the widgets
 * instead: LoadTemplates fills the list, check marks choose rows, and ApplyTemplates carries the
 * choice to the task and the dialog.
 */
#include "TTemplForm.h"

#include "TPropTask.h"
#include "TemplateCollection.h"

#include "IsolatedHome.h"
#include "Paths.h"
#include "RecordingUi.h"
#include "Task.h"
#include "TempDir.h"
#include "WidgetsApp.h"

#include <QDir>
#include <QListWidget>
#include <QTreeView>

#include <gtest/gtest.h>

namespace vst {
namespace {

class TemplatesTest : public ::testing::Test {
protected:
    QString Home() const { return QDir::homePath(); }
    QString Templates() const { return QString::fromStdString(templates.path().string()); }
    // Writing the same name again replaces the earlier template, which lets one test try several
    // variants.
    void Template(const std::string& name, const std::string& text) const {
        templates.write(name + ".tpl", text);
    }
    QStringList Captions(const QList<TemplateLine>& lines) const {
        QStringList captions;
        for (const TemplateLine& line : lines)
            captions << line.Caption;
        // Sorting keeps the expectations independent of the order in which the lines were found.
        captions.sort();
        return captions;
    }

    // Members are built top down and destroyed in reverse, so the application guard is there
    // before a test's widgets and outlives them.
    test::WidgetsAppGuard app;
    test::IsolatedHome home;
    test::TempDir templates;
};

TEST_F(TemplatesTest, ShippedTemplatesOfferOnlyDataThatIsHere) {
    home.dir().write("home/.config/user-dirs.dirs",
                     "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                     "XDG_PICTURES_DIR=\"$HOME/Pics\"\n");
    // Only Docs is created, so the configured Pics folder must not show up as a row.
    home.dir().mkdir("home/Docs");
    home.dir().write("home/.ssh/known_hosts", "host\n");
    home.dir().write("home/.bashrc", "alias x=y\n");

    TTemplForm form;
    form.LoadTemplates(QStringLiteral(VST_SHIPPED_TEMPLATES));
    auto* list = form.findChild<QListWidget*>("listTempl");
    QStringList captions;
    for (int row = 0; row < list->count(); ++row)
        captions << list->item(row)->text();
    EXPECT_EQ(captions, QStringList({"Documents", "Shell and tool settings: .bashrc",
                                     "SSH keys and settings"}));

    // The .bashrc row stays unchecked, so its path must be missing from Include below.
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->text() != "Shell and tool settings: .bashrc")
            list->item(row)->setCheckState(Qt::Checked);
    TTask task;
    TPropTask properties(task, true);
    form.ApplyTemplates(task, properties);
    EXPECT_EQ(task.Include, QStringList({Home() + "/Docs/*.*", Home() + "/.ssh/*.*"}));
    EXPECT_TRUE(task.Exclude.contains(Home() + "/Docs/.thumbnails/*.*"));
    EXPECT_TRUE(task.Exclude.contains("*.sock"));
    const QAbstractItemModel* include = properties.findChild<QTreeView*>("ListFile")->model();
    EXPECT_EQ(include->rowCount(), 2);
}

// With no user-dirs.dirs, Music is found under its default name. It is the only folder made, hence
// exactly one row.
TEST_F(TemplatesTest, UserFoldersFallBackToTheDefaultsWithoutUserDirsFile) {
    home.dir().mkdir("home/Music");
    TTemplForm form;
    form.LoadTemplates(QStringLiteral(VST_SHIPPED_TEMPLATES));
    auto* list = form.findChild<QListWidget*>("listTempl");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "Music");
}

TEST_F(TemplatesTest, ParamWithOnlyDirGivesTheFolderOfTheFile) {
    home.dir().write("home/.app/app.ini", "[General]\nData=%APPDATA%/App/data.db\n");
    home.dir().write("home/appdata/App/data.db", "x");
    qputenv("APPDATA", (Home() + "/appdata").toLocal8Bit());
    const std::string system = "[System]\nType=Registry\nKey=.app/app.ini/General\nParam=Data\n"
                               "Title=App\n";
    // OnlyDir=1 expands %APPDATA% and cuts data.db, but keeps the trailing slash. The mask adds
    // its own slash after %PATH%, and the result must still hold just one.
    Template("dir", system + "OnlyDir=1\n[Include]\n0=~%PATH%/*.*\n");
    auto lines = FindTemplateLines(Templates());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].Line.Location, Home() + "/appdata/App/");
    EXPECT_EQ(CollectTemplateLists({lines[0].Line}, Templates()).Include,
              QStringList({Home() + "/appdata/App/*.*"}));

    // With OnlyDir=0 the value stays as the ini file has it, variable unexpanded.
    Template("dir", system + "OnlyDir=0\n");
    lines = FindTemplateLines(Templates());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].Line.Location, "%APPDATA%/App/data.db");
    qunsetenv("APPDATA");
}

TEST_F(TemplatesTest, KeyWithoutParamYieldsOneLinePerExistingFolder) {
    home.dir().write("home/.app/places", "one=\"$HOME/p1\"\ntwo=\"$HOME/p2\"\nthree=\"$HOME/p3\"\n"
                                         "gone=\"$HOME/missing\"\n");
    for (const char* folder : {"home/p1", "home/p2", "home/p3"})
        home.dir().mkdir(folder);
    // Without Param, each entry of the key is a candidate and its name follows the title. The
    // entry "gone" drops out because its folder does not exist.
    Template("places", "[System]\nType=Registry\nKey=.app/places\nTitle=Place\n");
    Template("foreign", "[System]\nType=Files\nKey=.app/places\nTitle=Never\n");
    EXPECT_EQ(Captions(FindTemplateLines(Templates())),
              QStringList({"Place: one", "Place: three", "Place: two"}));

    Template("places", "[System]\nType=Registry\nKey=.app/places\nTitle=Place\nPath=Param\n");
    EXPECT_TRUE(FindTemplateLines(Templates()).isEmpty()); // names are no folders
}

TEST_F(TemplatesTest, ExcludeMasksAreTakenOnceAndADuplicateEndsATemplatesMasks) {
    Template("a", "[Include]\n0=~%PATH%/x\n1=~%path%/y\n2=~% PATH %/z\n"
                  "[Exclude]\n0=~*.tmp\n1=~%PATH%/cache\n");
    Template("b", "[Exclude]\n0=~*.bak\n1=~*.TMP\n2=~*.old\n");
    const TemplateLists lists =
        CollectTemplateLists({{"/d1/", "a.tpl"}, {"/d2", "b.tpl"}, {"/d3", ""}}, Templates());
    EXPECT_EQ(lists.Include, QStringList({"/d1/x", "/y", "/d1/z", "/d3/*.*"}));
    EXPECT_EQ(lists.Exclude, QStringList({"*.bak", "*.tmp", "/d1/cache"}));
}

TEST_F(TemplatesTest, CreateWithNothingCheckedEmptiesBothLists) {
    TTemplForm form;
    form.LoadTemplates(Templates());
    TTask task;
    TPropTask properties(task, true);
    // Both lists start filled, so the zero row counts prove that applying an empty choice clears
    // them.
    properties.ReplaceIncludeAndExclude({"/old"}, {"*.x"});
    form.ApplyTemplates(task, properties);
    EXPECT_EQ(properties.findChild<QTreeView*>("ListFile")->model()->rowCount(), 0);
    EXPECT_EQ(properties.findChild<QTreeView*>("ListNot")->model()->rowCount(), 0);
    EXPECT_TRUE(task.Include.isEmpty());
}

} // namespace
} // namespace vst
