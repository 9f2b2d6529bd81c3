/*
 * Tests the built plugin through its exported functions, first its description and then the task
 * page it puts into a host window. The fixture plays the host: it writes burner.ini, opens the
 * page on a list of variables, reads values back by name and unloads the page at the end. Controls
 * are found by object name inside the page, so the tests depend on those names and not on the
 * plugin's classes. Opening must come after the drives and parameters are set, because the page
 * reads them at that moment.
 */
#include "IsolatedHome.h"
#include "OpticumTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace opticum::test {
namespace {

// The order matters: it is the order in which the plugin numbers its parameters, and the stored
// and saved lists below follow it position by position.
const QStringList keys = {QStringLiteral("Opticum_Enable"), QStringLiteral("Opticum_Drive"),
                          QStringLiteral("Opticum_Speed"),
                          QStringLiteral("Opticum_CheckAfterWriting"),
                          QStringLiteral("Opticum_EraseCDBeforeWrite")};

// The name goes in with a marker text, so an index the plugin does not know can be told by the
// marker coming back. Whichever string is in the variable after the call is freed here.
QString paramName(VstPluginEditorParamNameFn function, int index) {
    BSTR name = vst::ToBstr(QStringLiteral("unchanged"));
    function(index, &name);
    const QString result = vst::FromBstr(name);
    BstrFree(name);
    return result;
}

TEST(OpticumExports, DescribeTheBurningPlugin) {
    const OpticumPlugin plugin;
    EXPECT_EQ(plugin.Export<VstPluginVersionFn>("PluginVersion")(), 22);
    EXPECT_EQ(plugin.Export<VstPluginHelpContextFn>("PluginHelpContext")(), 22);
    EXPECT_EQ(plugin.Export<VstPluginClassIdFn>("PluginClassId")(), 4);
    EXPECT_EQ(plugin.Export<VstPluginOrderFn>("PluginOrder")(), 12100);
    EXPECT_EQ(plugin.Export<VstPluginIsEditorFn>("PluginIsEditor")(), 1);
    EXPECT_EQ(plugin.Export<VstPluginIsPropEditorFn>("PluginIsPropEditor")(), 0);
    EXPECT_NE(plugin.Export<VstPluginInitFn>("PluginInit")(nullptr), 0);
    BSTR caption = nullptr;
    plugin.Export<VstPluginCaptionFn>("PluginCaption")(&caption);
    EXPECT_EQ(vst::FromBstr(caption), QStringLiteral("Burn CD (Nero Burning ROM)"));
    BstrFree(caption);

    EXPECT_EQ(plugin.Export<VstPluginEditorParamCountFn>("PluginEditorParamCount")(), 5);
    const auto name = plugin.Export<VstPluginEditorParamNameFn>("PluginEditorParamName");
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(paramName(name, i), keys[i]);
    // The indexes just outside the range of 0 to 4 must leave the caller's string alone.
    EXPECT_EQ(paramName(name, 5), QStringLiteral("unchanged"));
    EXPECT_EQ(paramName(name, -1), QStringLiteral("unchanged"));

    // The settings page is inert: the host never shows it.
    EXPECT_EQ(
        plugin.Export<VstPluginEditorExecFn>("PluginPropEditorExec")(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(plugin.Export<VstPluginEditorParamCountFn>("PluginPropEditorParamCount")(), 1);
    const auto propName = plugin.Export<VstPluginEditorParamNameFn>("PluginPropEditorParamName");
    EXPECT_EQ(paramName(propName, 0), QStringLiteral("Opticum_ImageFileName"));
    EXPECT_EQ(paramName(propName, 1), QStringLiteral("unchanged"));
    // "~~" is the answer for a name without a value to save, here even for the page's own
    // parameter.
    EXPECT_EQ(plugin.Save("PluginPropEditorSave", QStringLiteral("Opticum_ImageFileName")),
              QStringLiteral("~~"));
    EXPECT_NE(plugin.Export<VstPluginEditorUnloadFn>("PluginPropEditorUnload")(), 0);
    // The lookup gives null for a function the library does not export.
    EXPECT_EQ(plugin.Export<VstPluginEditorSetFocusFn>("PluginPropEditorSetFocus"), nullptr);
}

// The task page in a window of the test, opened and saved as the task dialog does.
class OpticumPage : public ::testing::Test {
protected:
    void SetUp() override {
        // The first drive has the default capacity and the second 100 MiB. A test that needs other
        // drives writes the file again before it opens the page.
        WriteBurnerIni({"stdio:" + first, "stdio:" + second + ";100"});
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(page);
        // The button gives the focus a place outside the page, as the buttons of a dialog do.
        layout->addWidget(ok);
        window.resize(700, 500);
    }

    // Unloads while the window and the library still exist. It also runs after the test that has
    // unloaded the page itself, so a second unload must do no harm.
    void TearDown() override { plugin.Export<VstPluginEditorUnloadFn>("PluginEditorUnload")(); }

    void param(const QString& name, const QString& value) { vars.AddVar(name, value, true, false); }

    // Opens the page and registers its parameters, as the host does.
    void open() {
        plugin.Export<VstPluginInitFn>("PluginInit")(qApp);
        plugin.Export<VstPluginEditorExecFn>("PluginEditorExec")(
            reinterpret_cast<VstVarList*>(&vars), page, &window);
        for (const QString& key : keys)
            vars.AddVar(key, QString(), false, false);
    }

    QString save(const QString& name) const { return plugin.Save("PluginEditorSave", name); }
    QStringList saveAll() const {
        QStringList values;
        for (const QString& key : keys)
            values << save(key);
        return values;
    }

    // Hands one key to the plugin and tells whether it took it; on false the host deals with the
    // key itself.
    bool setFocus(int mode, int key) const {
        VstKeyMessage message{0x100, key, 0, 0};
        return plugin.Export<VstPluginEditorSetFocusFn>("PluginEditorSetFocus")(mode, &message) !=
               0;
    }

    // Looks for both the type and the object name. QWidget will do as the type where only the
    // focus is compared.
    template <typename Control> Control* control(const char* name) const {
        auto* found = page->findChild<Control*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // The order is drive, speed, erase, check. UseNero is left out because it is the switch that
    // governs these four.
    std::vector<bool> settingsEnabled() const {
        return {
            control<QComboBox>("drive")->isEnabled(), control<QComboBox>("SpeedNero")->isEnabled(),
            control<QCheckBox>("EraseCD")->isEnabled(), control<QCheckBox>("Valid")->isEnabled()};
    }

    struct WidgetsApp {
        WidgetsApp() { EnsureWidgetsApp(); }
    } app; // before every widget
    // Must stand before the two paths, which are built from its folder.
    vst::test::IsolatedHome home;
    std::string first = (home.dir() / "discs" / "weekly.iso").string();
    std::string second = (home.dir() / "discs" / "monthly.iso").string();
    OpticumPlugin plugin;
    vst::TVarList vars;
    // Declared after the plugin and so destroyed before it, while the library is still loaded.
    QWidget window;
    // The layout makes the window the parent of page and ok, and the window deletes them.
    QWidget* page = new QWidget;
    QPushButton* ok = new QPushButton(QStringLiteral("OK"));
};

TEST_F(OpticumPage, ANewTaskShowsTheFirstDriveAndSpeedWithBurningOffAndSavesZeros) {
    open();
    // The text is three numbers of the engine's version followed by a fixed ".1.", for example
    // "1.5.6.1.".
    const QString version = control<QLabel>("verNero")->text();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.1\\.$")).match(version).hasMatch())
        << version.toStdString();
    const auto* drive = control<QComboBox>("drive");
    EXPECT_EQ(ComboItems(drive),
              (QStringList{QString::fromStdString(first), QString::fromStdString(second)}));
    EXPECT_EQ(drive->currentIndex(), 0);
    const auto* speed = control<QComboBox>("SpeedNero");
    EXPECT_EQ(ComboItems(speed), (QStringList{"4", "8", "16", "24", "48"}));
    EXPECT_EQ(speed->currentIndex(), 0);
    EXPECT_FALSE(control<QCheckBox>("UseNero")->isChecked());
    EXPECT_EQ(settingsEnabled(), (std::vector<bool>{false, false, false, false}));
    // The window is not shown in this test, so isVisible would be false for every control.
    // isVisibleTo tells whether this one was hidden by itself.
    EXPECT_FALSE(control<QCheckBox>("AddFiles")->isVisibleTo(page));

    EXPECT_EQ(saveAll(), (QStringList{"0", "0", "0", "0", "0"}));
    // Blanks around a name are ignored, but its case counts. A name the page does not know gives
    // "~~".
    EXPECT_EQ(save(QStringLiteral(" Opticum_Speed ")), QStringLiteral("0"));
    EXPECT_EQ(save(QStringLiteral("opticum_speed")), QStringLiteral("~~"));
    EXPECT_EQ(save(QStringLiteral("L_ToMail_Message")), QStringLiteral("~~"));
}

TEST_F(OpticumPage, StoredParametersAreShownAndSavedBackAsPositions) {
    struct Case {
        QStringList stored;
        QStringList saved;
    };
    // There are two drives and five speeds, so positions 2 and 5 are the first ones past the end
    // and come back as -1. Text that is no number selects position 0, as "first" shows, while a
    // stored -1 stays -1. A switch is on for 1, even with a blank before it, and off for "yes" or
    // 2.
    const Case cases[] = {
        {{"1", "1", "2", "1", "1"}, {"1", "1", "2", "1", "1"}},
        {{"1", "2", "5", "0", "0"}, {"1", "-1", "-1", "0", "0"}}, // beyond the lists: no selection
        {{"yes", "first", "-1", " 1", "2"}, {"0", "0", "-1", "1", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.join(u',').toStdString());
        for (int i = 0; i < keys.size(); ++i)
            param(keys[i], c.stored[i]);
        // The cases share one page and open it again without unloading in between, so each opening
        // has to show the values stored just before.
        open();
        EXPECT_EQ(saveAll(), c.saved);
        // All four settings follow the burning switch, even when a list has no selection.
        const bool on = c.saved[0] == QLatin1String("1");
        EXPECT_EQ(settingsEnabled(), (std::vector<bool>(4, on)));
    }
}

TEST_F(OpticumPage, SwitchingBurningOnEnablesTheSettings) {
    open();
    QTest::mouseClick(control<QCheckBox>("UseNero"), Qt::LeftButton);
    EXPECT_EQ(settingsEnabled(), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(save(QStringLiteral("Opticum_Enable")), QStringLiteral("1"));
}

TEST_F(OpticumPage, WithoutAnEngineThePageSaysSoAndKeepsTheStoredSwitches) {
    // "plenty" is no number, which makes the whole drive list an error. This replaces the file
    // written in SetUp and must happen before the page opens.
    WriteBurnerIni({"stdio:" + first + ";plenty"});
    param(QStringLiteral("Opticum_Enable"), QStringLiteral("1"));
    param(QStringLiteral("Opticum_Drive"), QStringLiteral("1"));
    param(QStringLiteral("Opticum_CheckAfterWriting"), QStringLiteral("1"));
    open();
    const auto* version = control<QLabel>("verNero");
    EXPECT_EQ(version->text(), QStringLiteral("Nero not found."));
    EXPECT_EQ(version->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_FALSE(control<QCheckBox>("UseNero")->isEnabled());
    EXPECT_EQ(settingsEnabled(), (std::vector<bool>{false, false, false, false}));
    // Both lists are empty without an engine, so the stored drive 1 is saved as -1. The switches
    // keep their stored values, and erasing was never stored, hence 0.
    EXPECT_EQ(saveAll(), (QStringList{"1", "-1", "-1", "1", "0"}));
}

TEST_F(OpticumPage, KeysFromTheHostMoveThroughThePageAndActInIt) {
    param(QStringLiteral("Opticum_Enable"), QStringLiteral("1"));
    open();
    window.show();
    QApplication::setActiveWindow(&window);
    // Without an active window focusWidget would not report the control that was given the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Tab on the host's tab strip: into the page, control by control, then out.
    const char* order[] = {"UseNero", "drive", "SpeedNero", "EraseCD", "Valid"};
    for (const char* name : order) {
        EXPECT_TRUE(setFocus(VST_PLUGIN_FOCUS_NEXT, VST_KEY_TAB));
        EXPECT_EQ(QApplication::focusWidget(), control<QWidget>(name)) << name;
    }
    // From outside the page Tab is refused and left to the host, while Enter goes to the first
    // control.
    ok->setFocus();
    EXPECT_FALSE(setFocus(VST_PLUGIN_FOCUS_NEXT, VST_KEY_TAB));
    EXPECT_TRUE(setFocus(VST_PLUGIN_FOCUS_NEXT, VST_KEY_ENTER));
    EXPECT_EQ(QApplication::focusWidget(), control<QWidget>("UseNero"));

    // An arrow key handed over acts on the control that has the focus.
    auto* drive = control<QComboBox>("drive");
    drive->setFocus();
    // The first drive was selected, so Down moves from 0 to 1. Tab handed over in the same way is
    // taken, yet the focus stays on the list.
    EXPECT_TRUE(setFocus(VST_PLUGIN_FOCUS_KEY, VST_KEY_DOWN));
    EXPECT_EQ(drive->currentIndex(), 1);
    EXPECT_TRUE(setFocus(VST_PLUGIN_FOCUS_KEY, VST_KEY_TAB));
    EXPECT_EQ(QApplication::focusWidget(), drive);

    // Enter inside the page moves on to the next control.
    QTest::keyClick(drive, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), control<QWidget>("SpeedNero"));
}

TEST_F(OpticumPage, UnloadTakesThePanelOutOfThePage) {
    open();
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("Panel")), nullptr);
    EXPECT_NE(plugin.Export<VstPluginEditorUnloadFn>("PluginEditorUnload")(), 0);
    // No event loop runs between the unload and this search, so the panel has to leave the page at
    // once and not by a deferred deletion.
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("Panel")), nullptr);
    // With the page gone, even a known name has no value to save.
    EXPECT_EQ(save(QStringLiteral("Opticum_Enable")), QStringLiteral("~~"));
}

} // namespace
} // namespace opticum::test
