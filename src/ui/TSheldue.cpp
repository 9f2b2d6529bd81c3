/*
 * Lets the user compose a schedule entry and returns it as display texts. Nothing is stored:
 * RowTexts reads the controls when called, so the month and weekday come back as the words in
 * their combo boxes.
 */
#include "TSheldue.h"

#include "EnterMovesFocus.h"
#include "HelpTopics.h"
#include "ui_TSheldue.h"

#include "LocaleFormat.h"

#include <QPushButton>
#include <QTime>

namespace vst {

namespace {

constexpr int kSchedulingHelpTopic = 10;

// The last day of the month numbered 1..12; 31 for any month (0).
int daysIn(int month) {
    switch (month) {
    case 2:
        // The entry holds no year, so 29 February must stay possible.
        return 29;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    default:
        return 31;
    }
}

} // namespace

TSheldue::TSheldue(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TSheldue>()) {
    ui_->setupUi(this);
    ui_->buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OK"));
    ui_->buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Cancel"));
    SetUpHelpButton(*ui_->buttons);
    connect(ui_->buttons, &QDialogButtonBox::accepted, this, &TSheldue::accept);
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &TSheldue::reject);
    connect(ui_->buttons, &QDialogButtonBox::helpRequested, this,
            [] { OpenHelpTopic(kSchedulingHelpTopic); });
    connect(ui_->s_mon, &QComboBox::currentIndexChanged, this, &TSheldue::MonthChanged);
    const QTime now = QTime::currentTime();
    // Rebuilt from its parts to drop the milliseconds.
    ui_->s_time->setTime(QTime(now.hour(), now.minute(), now.second()));
    InstallEnterMovesFocus(*this);
}

TSheldue::~TSheldue() = default;

// With day 31 set, choosing month 4 lowers the day to 30 and month 2 to 29. Going back to a longer
// month raises the bound but does not bring the old day back. The focus ends in the month box.
void TSheldue::MonthChanged(int month) {
    // The spin field clamps its value to the new bound.
    ui_->s_day->setMaximum(daysIn(month));
    ui_->s_day->setFocus();
    ui_->s_mon->setFocus();
}

QStringList TSheldue::RowTexts() const {
    return {FormatLongTime(ui_->s_time->time()), ui_->s_day->text(), ui_->s_dw->currentText(),
            ui_->s_mon->currentText()};
}

} // namespace vst
