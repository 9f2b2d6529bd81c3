/*
 * Checks the tip dialog: which tip it shows, how the index wraps, and what is kept in the settings
 * file between showings. ShowTips in the fixture drives one modal showing, and Stored reads back
 * what was saved.
 */
#include "THelpDay.h"

#include "IniFile.h"
#include "IsolatedHome.h"
#include "Paths.h"
#include "WidgetsApp.h"

#include <QCheckBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vst {
namespace {

class TipsTest : public ::testing::Test {
protected:
    // Opens the tips, records the tip shown after each click, then closes.
    QStringList ShowTips(const QStringList& clicks, bool keepShowing = true) {
        QStringList shown;
        // The callback must be registered before tips.ShowTips(), which runs the modal dialog. It
        // has to press Close itself, or the call would not return.
        test::WhenModalShown([&](QWidget& dialog) {
            const auto text = [&] {
                return dialog.findChild<QPlainTextEdit*>("TipText")->toPlainText();
            };
            shown << text();
            for (const QString& button : clicks) {
                dialog.findChild<QPushButton*>(button)->click();
                shown << text();
            }
            dialog.findChild<QCheckBox*>("ShowAtStartup")->setChecked(keepShowing);
            dialog.findChild<QPushButton*>("Close")->click();
        });
        tips.ShowTips();
        return shown;
    }

    std::string Stored(const char* key) const {
        // A fresh IniFile on each call reads what is on disk, and "(none)" marks a missing key.
        return IniFile(SettingsFile().toStdString()).ReadString("Form", key, "(none)");
    }

    test::WidgetsAppGuard app;
    test::IsolatedHome home;
    QWidget owner;
    THelpDay tips{owner};
    const QStringList all = THelpDay::Tips();
};

TEST_F(TipsTest, FirstShowingAdvancesToTipOneAndStoresItsPlace) {
    // Later expectations rely on this count: the valid indexes are 0 to 10.
    ASSERT_EQ(all.size(), 11);
    EXPECT_EQ(ShowTips({}), QStringList{all[1]});
    EXPECT_EQ(Stored("TipDay"), "1");
    EXPECT_EQ(Stored("TipIndex"), "1");
}

TEST_F(TipsTest, TipsWrapAtBothEnds) {
    EXPECT_EQ(ShowTips({"Previous", "Previous", "Next"}),
              QStringList({all[1], all[0], all[10], all[0]}));
    EXPECT_EQ(ShowTips({"Next"}), QStringList({all[1], all[2]}));
    // The last showing ended on tip 2 and each new one advances by one, so eight more reach 10.
    // The next wraps to 0.
    for (int i = 0; i < 8; ++i)
        ShowTips({});
    EXPECT_EQ(Stored("TipIndex"), "10");
    EXPECT_EQ(ShowTips({}), QStringList{all[0]});
    EXPECT_EQ(THelpDay::WrapIndex(11), 0);
    EXPECT_EQ(THelpDay::WrapIndex(-1), 10);
}

TEST_F(TipsTest, FirstActivationShowsTipsUnlessSwitchedOff) {
    IniFile ini(SettingsFile().toStdString());
    // The tips object already exists here, so the stored 10 must be read when showing: 10 + 1
    // wraps to tip 0.
    ini.WriteString("Form", "TipIndex", "10");
    ini.Save();
    QStringList shown;
    test::WhenModalShown([&](QWidget& dialog) {
        shown << dialog.findChild<QPlainTextEdit*>("TipText")->toPlainText();
        dialog.findChild<QCheckBox*>("ShowAtStartup")->setChecked(false);
        dialog.findChild<QPushButton*>("Close")->click();
    });
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&owner, &activate);
    EXPECT_EQ(shown, QStringList{all[0]});
    EXPECT_EQ(Stored("TipDay"), "0");

    // A later start with tips switched off shows nothing at activation.
    QWidget laterOwner;
    THelpDay later(laterOwner);
    bool unexpected = false;
    test::WhenModalShown(
        [&](QWidget& dialog) {
            unexpected = true;
            // Closing an unexpected dialog keeps a failing run from hanging.
            dialog.close();
        },
        300);
    QCoreApplication::sendEvent(&laterOwner, &activate);
    // Waits longer than the 300 passed above, with events still processed, before judging that no
    // dialog appeared.
    QTest::qWait(400);
    EXPECT_FALSE(unexpected);
    EXPECT_EQ(Stored("TipIndex"), "0");
}

} // namespace
} // namespace vst
