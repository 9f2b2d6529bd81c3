/*
 * Checks the settings dialog against the options in memory, the settings file and a live
 * monitoring server. Tests set options, open the dialog, change controls and accept or reject;
 * Stored() then reads the file again to see what was written. The monitoring switch and port act
 * on the server while the dialog is still open, unlike the values that wait for accept(). Dialogs
 * are often put in an inner block, so that one is gone before the next opens or before plug-in
 * libraries are checked.
 */
#include "TFOptions.h"

#include "FreePort.h"
#include "IniFile.h"
#include "IsolatedHome.h"
#include "MonitorServer.h"
#include "Options.h"
#include "Paths.h"
#include "PluginTestSupport.h"
#include "RunRegistry.h"
#include "TasksList.h"
#include "WidgetsApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace vst {
namespace {

class SettingsDialogTest : public ::testing::Test {
protected:
    template <typename Control> Control* Find(TFOptions& dialog, const char* name) {
        auto* control = dialog.findChild<Control*>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    // Opens the file anew on each call, so it sees what the dialog wrote rather than the options
    // in memory. A key that is not there gives "(none)", which tells it from a key stored empty.
    std::string Stored(const char* key) const {
        return IniFile(SettingsFile().toStdString()).ReadString("System", key, "(none)");
    }

    test::WidgetsAppGuard app;
    test::IsolatedHome home;
    // The server is built from the next two objects and this one, so it is declared after them:
    // members are built in this order and destroyed in reverse.
    OptionsList options;
    TTasksList tasks;
    RunRegistry runs;
    MonitorServer monitor{tasks, options, runs};
};

TEST_F(SettingsDialogTest, ShowsAndStoresTheDescribedValues) {
    options.Set(opt::ShowIcon, "0");
    options.Set(opt::IsError, "3");
    options.Set(opt::HintDisable, "1");
    {
        TFOptions dialog(options, monitor);
        EXPECT_FALSE(Find<QCheckBox>(dialog, "ShowIconTray")->isChecked());
        EXPECT_EQ(Find<QComboBox>(dialog, "IsError")->currentText(), "Retry");
        // Priority and the protocol size were not set above, so these are the defaults; accept()
        // writes them to the file too, as "0" and "2500".
        EXPECT_EQ(Find<QComboBox>(dialog, "Priority")->currentText(), "Idle");
        EXPECT_EQ(Find<QSpinBox>(dialog, "SizeProtocol")->value(), 2500);
        EXPECT_TRUE(Find<QCheckBox>(dialog, "DisableHint")->isChecked());
        // The dialog has not been shown, so isVisible() would be false for any control.
        // isVisibleTo() asks whether the group would appear once the dialog does.
        EXPECT_FALSE(Find<QWidget>(dialog, "MonitoringGroup")->isVisibleTo(&dialog));
        dialog.accept();
    }
    EXPECT_EQ(Stored("Option_show_icon"), "0");
    EXPECT_EQ(Stored("Option_is_error"), "3");
    EXPECT_EQ(Stored("Option_priority"), "0");
    EXPECT_EQ(Stored("Option_size_protocol"), "2500");
    EXPECT_EQ(Stored("Option_tpl_disable"), "0");
    EXPECT_EQ(Stored("Option_hint_disable"), "1");
    EXPECT_EQ(Stored("Option_web_enable"), "0");
    EXPECT_EQ(Stored("Option_web_port"), "4999");

    TFOptions dialog(options, monitor);
    Find<QCheckBox>(dialog, "ShowIconTray")->setChecked(true);
    Find<QComboBox>(dialog, "Priority")->setCurrentIndex(3);
    Find<QSpinBox>(dialog, "SizeProtocol")->setValue(100);
    Find<QCheckBox>(dialog, "tpl_disable")->setChecked(true);
    dialog.accept();
    // A ticked box is not stored the same way everywhere: this option uses "-1" for on, the
    // template switch below uses "1".
    EXPECT_EQ(Stored("Option_show_icon"), "-1");
    EXPECT_EQ(Stored("Option_priority"), "3");
    EXPECT_EQ(Stored("Option_size_protocol"), "100");
    EXPECT_EQ(Stored("Option_tpl_disable"), "1");
}

// Both are left out of vst.ini until set, so a file stays as it was; the command is kept
// as typed, spaces and quotes included.
TEST_F(SettingsDialogTest, AlertCommandAndCatchUpAreStoredOnceSet) {
    {
        TFOptions dialog(options, monitor);
        EXPECT_TRUE(Find<QLineEdit>(dialog, "AlertCommand")->text().isEmpty());
        EXPECT_FALSE(Find<QCheckBox>(dialog, "CatchUp")->isChecked());
        dialog.accept();
    }
    // Accepting an empty command and an unticked box adds no key, which "(none)" shows.
    EXPECT_EQ(Stored("Option_alert_command"), "(none)");
    EXPECT_EQ(Stored("Option_catch_up"), "(none)");

    const QString command = QStringLiteral("/opt/my tools/\"mail\" it's.sh");
    {
        TFOptions dialog(options, monitor);
        Find<QLineEdit>(dialog, "AlertCommand")->setText(command);
        Find<QCheckBox>(dialog, "CatchUp")->setChecked(true);
        dialog.accept();
    }
    EXPECT_EQ(Stored("Option_alert_command"), command.toStdString());
    EXPECT_EQ(Stored("Option_catch_up"), "1");

    TFOptions dialog(options, monitor);
    EXPECT_EQ(Find<QLineEdit>(dialog, "AlertCommand")->text(), command);
    EXPECT_TRUE(Find<QCheckBox>(dialog, "CatchUp")->isChecked());
    Find<QCheckBox>(dialog, "CatchUp")->setChecked(false);
    dialog.accept();
    // Once the key is in the file, unticking the box writes "0" instead of removing it.
    EXPECT_EQ(Stored("Option_catch_up"), "0");
}

TEST_F(SettingsDialogTest, MonitoringSwitchActsAtOnceAndCancelKeepsTheStoredValue) {
    options.Set(opt::WebEnable, "1");
    options.Set(opt::WebPassword, "pw");
    // A port taken by another test between its choice and the listen is followed by another:
    // a server that cannot move to a new port at all still fails every one.
    for (int attempt = 0; attempt < 5 && !monitor.IsListening(); ++attempt) {
        options.Set(opt::WebPort, QString::number(test::FreeTcpPort()));
        monitor.StartMonitor();
    }
    ASSERT_TRUE(monitor.IsListening());
    {
        TFOptions dialog(options, monitor);
        auto* enable = Find<QCheckBox>(dialog, "IsNetEnable");
        EXPECT_TRUE(enable->isChecked());
        enable->click();
        // The server stops on the click, before the dialog is accepted or rejected.
        EXPECT_FALSE(monitor.IsListening());
        EXPECT_FALSE(Find<QSpinBox>(dialog, "WebPort")->isEnabled());
        dialog.reject();
    }
    // Cancel leaves the stored option at "1" but does not start the server again.
    EXPECT_EQ(options.Get(opt::WebEnable), "1");
    EXPECT_FALSE(monitor.IsListening());

    // The option is still "1" while the server is stopped, so the box opens ticked: the first
    // click unticks it, the second ticks it and starts the server.
    TFOptions dialog(options, monitor);
    auto* enable = Find<QCheckBox>(dialog, "IsNetEnable");
    enable->click();
    EXPECT_FALSE(monitor.IsListening());
    enable->click();
    EXPECT_TRUE(monitor.IsListening());
    int port = 0;
    // Setting the port moves the running server at once. Starting from 0 makes the loop run at
    // least once, and a port that was taken in the meantime leads to another try with a new one.
    for (int attempt = 0; attempt < 5 && (port == 0 || !monitor.IsListening()); ++attempt) {
        port = test::FreeTcpPort();
        Find<QSpinBox>(dialog, "WebPort")->setValue(port);
    }
    EXPECT_EQ(options.Get(opt::WebPort), QString::number(port));
    EXPECT_TRUE(monitor.IsListening());
    EXPECT_EQ(monitor.Port(), port);
    monitor.StopMonitor();
}

TEST_F(SettingsDialogTest, PluginPageIsHostedSavedAndReleased) {
    test::PluginFolder folder;
    folder.add("settingspage").add("answer1");
    const TPluginsList plugins = folder.load();
    // The test page records its calls in this variable, which is compared at the end.
    // "Test_page_kept" gets a value beforehand to show that registering the page's variables does
    // not reset it.
    options.Set("Test_trace", "");
    options.Set("Test_page_kept", "old");
    {
        TFOptions dialog(options, monitor);
        QWidget mainWindow;
        dialog.HostPluginPages(plugins, &mainWindow);
        auto* pages = Find<QTabWidget>(dialog, "Pages");
        // One built-in page and one from "settingspage"; "answer1" is loaded as well but adds no
        // page.
        ASSERT_EQ(pages->count(), 2);
        EXPECT_EQ(pages->tabText(1), "settingspage");
        EXPECT_EQ(pages->currentIndex(), 0);
        EXPECT_TRUE(test::AnyLibraryLoadedFrom(folder.path()));
        // Registered with an empty value; a variable that exists keeps its value.
        EXPECT_EQ(options.Get("Test_page_value", "(none)"), "");
        EXPECT_EQ(options.Get("Test_page_kept"), "old");

        // Tab on the tab strip hands the focus to the page; past its last control, OK.
        dialog.show();
        pages->setCurrentIndex(1);
        pages->tabBar()->setFocus();
        QTest::keyClick(pages->tabBar(), Qt::Key_Tab);
        // The key goes to whichever widget has the focus inside the page. Down on the page's last
        // control must hand the focus back to the dialog, where OK is next.
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Down);
        EXPECT_EQ(dialog.focusWidget()->objectName(), "OK");
        dialog.accept();
    }
    EXPECT_EQ(options.Get("Test_page_value"), "saved by page");
    EXPECT_EQ(options.Get("Test_page_kept"), "old");
    EXPECT_EQ(Stored("Test_page_value"), "saved by page");
    // The order matters: the page is made, gets the focus and two key steps, and is unloaded last.
    // The dialog's block has ended by now, so the unload entry is present and the library is no
    // longer mapped.
    EXPECT_EQ(options.Get("Test_trace"), "settingspage:page settingspage:focus(0,9) "
                                         "settingspage:focus(1,9) settingspage:focus(1,40) "
                                         "settingspage:page-unload");
    EXPECT_FALSE(test::AnyLibraryLoadedFrom(folder.path()));
}

} // namespace
} // namespace vst
