/*
 * Shows the tips in a modal dialog and keeps the place between runs in the settings file. The
 * event filter waits for the owner's first activation, loads the stored index and opens the dialog
 * if start-up tips are on. ShowTips moves on before it shows a tip, so index_ is the tip shown
 * last, and that index is saved when the dialog closes.
 */
#include "THelpDay.h"

#include "BuildInfo.h"
#include "EnterMovesFocus.h"
#include "Icons.h"
#include "ui_THelpForm.h"

#include "AtomicFile.h"
#include "IniFile.h"
#include "Paths.h"

#include <QDialog>
#include <QEvent>

namespace vst {

namespace {

constexpr const char* section = "Form";
constexpr const char* showKey = "TipDay";
constexpr const char* indexKey = "TipIndex";

IniFile helpDaySettings() {
    return IniFile(SettingsFile().toStdString());
}

bool showAtStartup(const IniFile& ini) {
    // A missing key counts as 1, so tips appear until they are switched off.
    return ini.ReadInt(section, showKey, 1) != 0;
}

} // namespace

THelpDay::THelpDay(QWidget& owner) : QObject(&owner), owner_(owner) {
    // The owner is also the QObject parent and deletes this object, so the reference to it stays
    // valid.
    owner.installEventFilter(this);
}

QStringList THelpDay::Tips() {
    return {
        QStringLiteral("When you start working with Vestary, set up Vestary parameters using "
                       "'Options - Settings' menu item."),
        QStringLiteral("To unpack (restore) a backup you should right-click the backup you want "
                       "to restore, then select 'Restore backup...' in context menu."),
        QStringLiteral("Automatic replication mode allows to copy new backups into distinct "
                       "directories. This protects you from data loss in case of computer "
                       "failure."),
        QStringLiteral("If your hard drive has enough free space, we recommend that you "
                       "increase backup collection size."),
        QStringLiteral("If Vestary is set up to create backups for data located on another "
                       "computer, it is important to maintain proper order of turning on the "
                       "computers. Turn on the computer with the data first."),
        QStringLiteral("To backup your data you need to create one or several backup tasks. "
                       "Click the \"Create...\" button on the toolbar."),
        QStringLiteral("If you have CD or DVD writing device in your system, you can backup "
                       "your data to CD/DVD disks."),
        QStringLiteral("You can use the scheduler to perform the backup every day at the same "
                       "time. Select an item that you want to schedule, click the "
                       "\"Properties...\" button on the toolbar and choose the \"Scheduling\" "
                       "tab."),
        QStringLiteral("Vestary will continue running on your system and processing scheduled "
                       "tasks even if you close the program window. To open it again you can "
                       "double click on the Vestary icon in the system tray or launch the "
                       "application from the Start menu."),
        QStringLiteral("You can create a new task from an existing one using the \"Duplicate\" "
                       "command on the \"Task\" menu."),
        QStringLiteral("Vestary web site can be found at " VST_HOME_PAGE
                       ". Check it for news and program updates."),
    };
}

int THelpDay::WrapIndex(int index) {
    // Meant for single steps: with 11 tips, 11 becomes 0 and -1 becomes 10. Numbers further out
    // also land on a valid tip, so a stored index that is too large does no harm: 500 plus one
    // step gives 0.
    const int count = int(Tips().size());
    if (index >= count)
        return 0;
    if (index < 0)
        return count - 1;
    return index;
}

bool THelpDay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &owner_ && event->type() == QEvent::WindowActivate && !checked_) {
        // Set before the dialog opens: its event loop runs inside this call, and the owner is
        // activated again when it closes, which would otherwise bring the tips up anew.
        checked_ = true;
        const IniFile ini = helpDaySettings();
        // Loaded even when start-up tips are off, so that ShowTips on request goes on from the
        // stored place.
        index_ = int(ini.ReadInt(section, indexKey, 0));
        if (showAtStartup(ini))
            ShowTips();
    }
    // The activation is only observed; the owner still receives it.
    return QObject::eventFilter(watched, event);
}

void THelpDay::ShowTips() {
    QDialog dialog(&owner_);
    Ui::THelpForm form;
    form.setupUi(&dialog);
    InstallEnterMovesFocus(dialog);
    dialog.setWindowIcon(Icons::Application());
    form.Picture->setPixmap(Icons::Application().pixmap(48, 48));
    QFont heading(QStringLiteral("Arial"));
    heading.setPixelSize(19);
    heading.setBold(true);
    form.Heading->setFont(heading);
    const QStringList tips = Tips();
    // Captures locals by reference, which works because exec below does not return until the
    // dialog is closed. From tip 10, Next asks for 11 and shows 0; Previous from tip 0 shows 10.
    const auto show = [&](int step) {
        index_ = WrapIndex(index_ + step);
        form.TipText->setPlainText(tips[index_]);
    };
    connect(form.Next, &QPushButton::clicked, &dialog, [&] { show(1); });
    connect(form.Previous, &QPushButton::clicked, &dialog, [&] { show(-1); });
    connect(form.Close, &QPushButton::clicked, &dialog, &QDialog::accept);
    // Steps on from the tip shown last and fills the text before the dialog appears.
    show(1);
    form.ShowAtStartup->setChecked(showAtStartup(helpDaySettings()));
    form.Next->setFocus();
    // Blocks until the dialog is closed. Its result is not looked at, so both settings are saved
    // however it was closed.
    dialog.exec();

    // Opened anew after the dialog has closed, not kept from before, so that a long-open dialog
    // does not write back old contents of the other settings.
    IniFile ini = helpDaySettings();
    ini.WriteString(section, showKey, form.ShowAtStartup->isChecked() ? "1" : "0");
    ini.WriteInt(section, indexKey, index_);
    try {
        ini.Save();
    } catch (const FileWriteError&) {
        // The tips report nothing: an unwritable settings file only loses the place.
    }
}

} // namespace vst
