/*
 * Drives the password dialog in its two forms by setting its fields and calling accept(). In the
 * change form, accept() compares the two new entries, then the current password with the stored
 * one, and refuses with a message; in the prompt form it takes the one field as it is. RecordingUi
 * collects the messages, so the tests can check both the result and what the user is told.
 */
#include "TPass.h"

#include "RecordingUi.h"
#include "WidgetsApp.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace vst {
namespace {

// "stored" is handed to the dialog as the password in force; the other three are typed into its
// fields.
struct Fields {
    QString stored, current, first, second;
};

// Fills the change form and presses OK; returns whether the dialog accepted.
bool PressOk(TPass& dialog, const Fields& fields) {
    dialog.SetStoredPassword(fields.stored);
    dialog.findChild<QLineEdit*>("curr")->setText(fields.current);
    dialog.findChild<QLineEdit*>("pass1")->setText(fields.first);
    dialog.findChild<QLineEdit*>("pass2")->setText(fields.second);
    // A refused accept() leaves the result as it was, so it is set to Rejected first; Accepted can
    // then come from this call alone.
    dialog.setResult(QDialog::Rejected);
    dialog.accept();
    return dialog.result() == QDialog::Accepted;
}

TEST(PasswordDialogTest, ChangeFormChecksConfirmationThenCurrentPassword) {
    test::EnsureWidgetsApp();
    const QString mismatch = "The paswords entered do not match. Please reenter them!";
    const QString invalid = "The password is invalid!";
    // The last row is wrong twice, "wrong" for "old" and "a" against "b", and expects the mismatch
    // message alone: the confirmation is checked first. Letter case counts in both checks, and an
    // empty new password is accepted.
    const struct {
        Fields fields;
        bool accepted;
        QString message;
    } cases[] = {
        {{"", "", "new", "new"}, true, {}},
        {{"", "", "", ""}, true, {}},
        {{"", "", "new", "New"}, false, mismatch},
        {{"old", "old", "", ""}, true, {}},
        {{"old", "old", "new", "new"}, true, {}},
        {{"old", "OLD", "new", "new"}, false, invalid},
        {{"old", "wrong", "a", "b"}, false, mismatch},
    };
    for (const auto& c : cases) {
        test::RecordingUi ui;
        TPass dialog;
        EXPECT_EQ(PressOk(dialog, c.fields), c.accepted) << c.fields.current.toStdString();
        EXPECT_EQ(ui.messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (!c.accepted) {
            EXPECT_EQ(ui.icons.front(), UiPort::Icon::Error);
        }
        // With no stored password there is nothing to confirm, so the current field is disabled.
        EXPECT_EQ(dialog.findChild<QLineEdit*>("curr")->isEnabled(), !c.fields.stored.isEmpty());
    }
}

TEST(PasswordDialogTest, PromptFormAsksOneFieldWithoutChecks) {
    test::EnsureWidgetsApp();
    test::RecordingUi ui;
    TPass dialog;
    dialog.SetPromptForm("Enter the password for Docs.zip");
    dialog.show();
    EXPECT_EQ(dialog.findChild<QLabel*>("currLabel")->text(), "Enter the password for Docs.zip");
    EXPECT_FALSE(dialog.findChild<QLineEdit*>("pass1")->isVisible());
    EXPECT_FALSE(dialog.findChild<QLineEdit*>("pass2")->isVisible());
    dialog.findChild<QLineEdit*>("curr")->setText("secret");
    // "x" against an empty second field would be a mismatch in the change form; here it must not
    // matter.
    dialog.findChild<QLineEdit*>("pass1")->setText("x");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.CurrentPassword(), "secret");
    EXPECT_TRUE(ui.messages.isEmpty());
}

// A long archive name wraps below the prompt: the dialog stays narrow and the field keeps
// its width.
TEST(PasswordDialogTest, ALongArchiveNameNeitherWidensTheDialogNorNarrowsTheField) {
    test::EnsureWidgetsApp();
    TPass dialog;
    const QString prompt =
        "Enter the password for Scanned receipts and quarterly accounts of the household and "
        "the small business 26-12-17 04-55-12.zip";
    dialog.SetPromptForm(prompt);
    dialog.show();
    auto* label = dialog.findChild<QLabel*>("currLabel");
    auto* field = dialog.findChild<QLineEdit*>("curr");
    EXPECT_EQ(label->text(), prompt);
    EXPECT_LE(dialog.width(), 640);
    EXPECT_GE(field->width(), 220);
    // Label above the field, all of its text shown.
    EXPECT_LT(label->geometry().bottom(), field->geometry().top());
    // heightForWidth() gives the height the wrapped text needs at this width; a smaller label
    // would cut lines off.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
}

} // namespace
} // namespace vst
