// The main window's commands: what each action of the toolbar, the menus and the keys does.
#include "TMainFormZEL1298765.h"

#include "ArchiveViewController.h"
#include "BuildInfo.h"
#include "DesktopUi.h"
#include "HelpTopics.h"
#include "Icons.h"
#include "LogWindow.h"
#include "MenuItem.h"
#include "TFOptions.h"
#include "THelpDay.h"
#include "TMsgForm.h"
#include "TSetPlugForm.h"
#include "Tabout.h"
#include "TaskCommands.h"
#include "TaskViewController.h"
#include "TrayIconCommand.h"
#include "ui_TMainFormZEL1298765.h"

#include "AppCore.h"
#include "Autorun.h"
#include "Paths.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>
#include <QUrlQuery>

namespace vst {

// Gives the form's actions their icons and ties each to its command, mostly through Guarded. Call
// it once, when the form and messages_ exist, as both are used right away. The views are only
// looked up when an action is triggered.
void TMainFormZEL1298765::SetUpActions() {
    // The first name is the action's object name in the form, the second the program's icon name.
    // Each action must exist, because the result of findChild is used directly: renaming one in
    // the form means renaming it here.
    for (const auto& [name, icon] : std::initializer_list<std::pair<const char*, const char*>>{
             {"newTask", "new-task"},
             {"editTask", "properties"},
             {"delTask", "delete-task"},
             {"acAbout", "about"},
             {"run", "backup"},
             {"caStop", "stop"},
             {"copyTask", "duplicate"},
             {"options", "settings"},
             {"caExtract", "open-archives"},
             {"InFolder", "restore-to"},
             {"caBrowse", "open-archives"},
             {"caTest", "test"},
             {"caRestore", "repair"},
             {"caDelAFile", "delete-archive"},
             {"caExtractFile", "restore"},
             {"Messages", "messages"},
             {"restoreMW", "vestary"}})
        findChild<QAction*>(QString::fromLatin1(name))
            ->setIcon(Icons::Get(QString::fromLatin1(icon)));
    // For commands that are methods of this window without arguments. The method pointer is copied
    // into the slot, which runs long after this function has ended.
    const auto on = [this](QAction* action, auto command) {
        connect(action, &QAction::triggered, this,
                [this, command] { Guarded([this, command] { (this->*command)(); }); });
    };
    on(ui_->run, &TMainFormZEL1298765::RunSelected);
    // The current view is asked for its task at the click, so the action follows a switch between
    // the views.
    connect(ui_->caStop, &QAction::triggered, this,
            [this] { Guarded([this] { core_.StopTask(current_->TaskKey()); }); });
    on(ui_->caExtract, &TMainFormZEL1298765::OpenArchives);
    auto* commands = new TaskCommands(core_, *this);
    // The first selected task; a click with none selected does nothing.
    const auto forFirst = [this, commands](void (TaskCommands::*command)(const QString&)) {
        // Builds the slot for one command. It reads the selection when the action is triggered,
        // not now: with the second and fourth tasks selected, the second one's key is passed on.
        return [this, commands, command] {
            Guarded([this, commands, command] {
                if (const QStringList keys = taskView_->SelectedKeys(); !keys.isEmpty())
                    (commands->*command)(keys.first());
            });
        };
    };
    // The new task is selected, ready for its first backup.
    connect(ui_->newTask, &QAction::triggered, this, [this, commands] {
        Guarded([this, commands] {
            // An empty key means that no task was made, and the selection then stays where it was.
            if (const QString key = commands->NewTask(); !key.isEmpty())
                SelectTaskRow(key);
        });
    });
    connect(ui_->editTask, &QAction::triggered, this, forFirst(&TaskCommands::EditTask));
    connect(ui_->caChPassword, &QAction::triggered, this, forFirst(&TaskCommands::ChangePassword));
    connect(ui_->copyTask, &QAction::triggered, this, [this, commands] {
        // Unlike the commands through forFirst, this one and the deletion below get the whole
        // selection.
        Guarded([this, commands] { commands->Duplicate(taskView_->SelectedKeys()); });
    });
    connect(ui_->delTask, &QAction::triggered, this, [this, commands] {
        Guarded([this, commands] {
            commands->DeleteSelected(taskView_->SelectedKeys());
            // The deleted rows can no longer be selected, so the selection moves to the top row.
            SelectTaskRow(taskView_->Model().KeyAt(0));
        });
    });
    on(ui_->ViewProtocol, &TMainFormZEL1298765::ViewLog);
    on(ui_->ClearProtocol, &TMainFormZEL1298765::ClearLog);
    on(ui_->caAutoRun, &TMainFormZEL1298765::ToggleAutoRun);
    on(ui_->options, &TMainFormZEL1298765::ShowSettings);
    on(ui_->acAbout, &TMainFormZEL1298765::ShowAbout);
    on(ui_->exit, &TMainFormZEL1298765::Exit);
    on(ui_->restoreMW, &TMainFormZEL1298765::RestoreFromTray);
    // The archive view's commands act on its selected archives.
    const auto onArchives = [this](QAction* action, auto command) {
        // The same wiring as in "on", but the command is a function that gets the archive view,
        // looked up at the moment of the click.
        connect(action, &QAction::triggered, this,
                [this, command] { Guarded([this, command] { command(*archiveView_); }); });
    };
    onArchives(ui_->caExtractFile, [](ArchiveViewController& view) { view.RestoreInPlace(); });
    onArchives(ui_->caDelAFile, [](ArchiveViewController& view) { view.DeleteArchives(); });
    onArchives(ui_->InFolder, [](ArchiveViewController& view) { view.RestoreToFolder(); });
    onArchives(ui_->caBrowse, [](ArchiveViewController& view) { view.Browse(); });
    onArchives(ui_->caTest,
               [](ArchiveViewController& view) { view.StartOperation(ArchiveOperations::Test); });
    onArchives(ui_->caRestore,
               [](ArchiveViewController& view) { view.StartOperation(ArchiveOperations::Repair); });
    connect(ui_->caSelectAll, &QAction::triggered, ui_->ListView, &QTreeView::selectAll);
    connect(ui_->caHelp, &QAction::triggered, this, [] { OpenHelpTopic(0); });
    connect(ui_->caQuery, &QAction::triggered, this, [] {
        // The subject's space and full stop must reach the mail program encoded.
        QUrl mail(QStringLiteral("mailto:" VST_FEEDBACK_ADDRESS));
        QUrlQuery subject;
        subject.addQueryItem(QStringLiteral("subject"), QStringLiteral("Vestary feedback."));
        mail.setQuery(subject);
        Ui().OpenWithDesktop(mail.toString(QUrl::FullyEncoded));
    });
    connect(ui_->TipOfDay, &QAction::triggered, this,
            [this] { Guarded([this] { tips_->ShowTips(); }); });
    connect(ui_->Messages, &QAction::triggered, messages_.get(), &TMsgForm::Present);
    // Every action answers its keys wherever the focus is in the window.
    addActions(findChildren<QAction*>());
}

void TMainFormZEL1298765::SetUpMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    // The order of the calls is the order on the bar: the task view's menus, the archive view's,
    // Options and Help. Both views must exist by now.
    taskView_->AddMenus(bar, this);
    archiveView_->AddMenus(bar, this);

    QMenu* options = bar->addMenu(QStringLiteral("&Options"));
    // The menus get the same QAction objects as SetUpActions() wires, so the entries need no slots
    // of their own here.
    MenuItem(options, ui_->options, QStringLiteral("Settings..."));
    MenuItem(options, ui_->caAutoRun, QStringLiteral("Run on Startup"));
    options->addSeparator();
    MenuItem(options, ui_->ViewProtocol, QStringLiteral("View log..."));
    MenuItem(options, ui_->ClearProtocol, QStringLiteral("Clear Log"));

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    MenuItem(help, ui_->caHelp, QStringLiteral("Contents"));
    MenuItem(help, ui_->TipOfDay, QStringLiteral("Tip of the day..."));
    MenuItem(help, ui_->caQuery, QStringLiteral("Send feedback"));
    help->addSeparator();
    // This entry and the two like it have no action in the form, so they are made and connected on
    // the spot.
    help->addAction(QStringLiteral("Vestary Home Page"), this,
                    [] { Ui().OpenWithDesktop(QStringLiteral(VST_HOME_PAGE)); });
    // The compiler joins the two literals, which works only while VST_HOME_PAGE is a string
    // literal.
    help->addAction(QStringLiteral("Vestary Download Page"), this,
                    [] { Ui().OpenWithDesktop(QStringLiteral(VST_HOME_PAGE "/download.html")); });
    help->addSeparator();
    help->addAction(QStringLiteral("Plug-Ins..."), this,
                    [this] { Guarded([this] { ShowPlugins(); }); });
    MenuItem(help, ui_->acAbout, QStringLiteral("About Vestary..."));
}

void TMainFormZEL1298765::ShowContextMenu(const QPoint& position) {
    // Comes before the menu opens, so that its entries fit the present selection.
    UpdateActions();
    // The position counts from the viewport, not from the list with its header and frame, hence
    // the mapping through the viewport. popup() returns at once, without waiting for a choice.
    current_->ContextMenu()->popup(ui_->ListView->viewport()->mapToGlobal(position));
}

void TMainFormZEL1298765::OpenSelected() {
    current_->Activate();
}

void TMainFormZEL1298765::RunSelected() {
    // With several tasks selected only the first is started; with none nothing happens.
    if (const QStringList keys = taskView_->SelectedKeys(); !keys.isEmpty())
        core_.RunNow(keys.first());
}

void TMainFormZEL1298765::StopEverything() {
    // Goes through the whole list without asking which tasks are running.
    for (const auto& task : core_.Tasks())
        core_.StopTask(task->TaskName);
}

void TMainFormZEL1298765::OpenArchives() {
    const QStringList keys = taskView_->SelectedKeys();
    // An empty selection and a key that no longer has a task both end as a null pointer, and the
    // method returns quietly.
    const TTask* task = keys.isEmpty() ? nullptr : core_.FindTask(keys.first());
    if (!task)
        return;
    if (!ArchiveViewController::HasArchives(*task)) {
        // A task without archives has nothing to show, so its properties open instead, by the same
        // way as a click on that action.
        ui_->editTask->trigger();
        return;
    }
    SwitchView(View::Archives);
}

void TMainFormZEL1298765::ViewLog() {
    if (!QFileInfo::exists(LogFile())) {
        Ui().ShowMessage(QStringLiteral("Log file is empty."), UiPort::Icon::Information);
        return;
    }
    // The window is made once and then reused. The connection belongs to this branch, or each
    // opening would add another reload for every log entry.
    if (!logWindow_) {
        logWindow_ = new LogWindow(LogFile(), this);
        connect(&core_, &AppCore::LogEntryWritten, logWindow_, [window = logWindow_] {
            // A hidden window is not kept up to date; it catches up through the Reload() below
            // when it is opened again.
            if (window->isVisible())
                window->Reload();
        });
    } else {
        logWindow_->Reload();
    }
    logWindow_->show();
    // show() alone would leave a window that is already open behind the others.
    logWindow_->raise();
    logWindow_->activateWindow();
}

void TMainFormZEL1298765::ClearLog() {
    if (!QFileInfo::exists(LogFile())) {
        Ui().ShowMessage(QStringLiteral("Log file is empty."), UiPort::Icon::Information);
        return;
    }
    if (!Ui().AskYesNo(QStringLiteral("Are you sure you want to clear the log file")))
        return;
    QFile::remove(LogFile());
    // Without this an existing log window would go on showing the deleted entries.
    if (logWindow_)
        logWindow_->Reload();
}

void TMainFormZEL1298765::ToggleAutoRun() {
    // The click has already flipped the tick, so isChecked() is the state the user wants. The tick
    // is then set to the function's answer. setChecked does not emit triggered, so this does not
    // call itself again.
    ui_->caAutoRun->setChecked(ToggleRunOnStartup(ui_->caAutoRun->isChecked()));
}

void TMainFormZEL1298765::ShowSettings() {
    TFOptions dialog(core_.Options(), core_, this);
    // The plug-ins' pages must be in the dialog before exec(), which returns only when it is
    // closed.
    dialog.HostPluginPages(core_.Plugins(), this);
    if (dialog.exec() == QDialog::Accepted)
        UpdateActions();
}

void TMainFormZEL1298765::ShowPlugins() {
    TSetPlugForm dialog(core_.Plugins(), this);
    dialog.exec();
}

void TMainFormZEL1298765::ShowAbout() {
    // exec() runs an event loop of its own, so the action could be triggered again meanwhile;
    // disabling it keeps a second box from opening.
    ui_->acAbout->setEnabled(false);
    Tabout about(this);
    about.exec();
    ui_->acAbout->setEnabled(true);
}

void TMainFormZEL1298765::Exit() {
    // A refusal leaves the program as it was: the tray icon is removed only after the consent.
    if (!core_.ConfirmQuit())
        return;
    if (core_.Options().ShowIcon())
        TrayIconCommand(tray_, TrayDelete, {});
    // Ends the event loop with code 0; it does not close the window first.
    QApplication::exit(0);
}

} // namespace vst
