#include "TrayIconCommand.h"

#include "Icons.h"
#include "WidgetsApp.h"

#include <gtest/gtest.h>

namespace vst {
namespace {

// The tip names the program with its version, whatever the command that follows.
TEST(TrayIconTest, TheTipIsTheApplicationTitle) {
    test::EnsureWidgetsApp();
    QSystemTrayIcon tray;
    TrayIconCommand(tray, TrayAdd, Icons::Application());
    EXPECT_EQ(tray.toolTip(), "Vestary 2.2");
    EXPECT_FALSE(tray.icon().isNull());
    TrayIconCommand(tray, TrayModify, Icons::Application());
    EXPECT_EQ(tray.toolTip(), "Vestary 2.2");
    TrayIconCommand(tray, TrayDelete, {});
    EXPECT_FALSE(tray.isVisible());
}

} // namespace
} // namespace vst
