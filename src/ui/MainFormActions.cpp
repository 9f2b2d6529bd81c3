// The main window's commands: what each action of the toolbar, the menus and the keys does.
#include "TMainFormZEL1298765.h"

#include "BuildInfo.h"
#include "DesktopUi.h"
#include "HelpTopics.h"
#include "Icons.h"
#include "TFOptions.h"
#include "THelpDay.h"
#include "TMsgForm.h"
#include "TSetPlugForm.h"
#include "Tabout.h"
#include "TaskCommands.h"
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

void TMainFormZEL1298765::SetUpActions() {
    for (const auto& [name, icon] : std::initializer_list<std::pair<const char*, const char*>>{
             {"newTask", "new-task"},
             {"editTask", "properties"},
             {"delTask", "delete-task"},
             {"acAbout", "about"},
             {"run", "backup"},
             {"copyTask", "duplicate"},
             {"options", "settings"},
             {"caExtract", "open-archives"},
             {"InFolder", "restore-to"},
             {"caTest", "test"},
             {"caRestore", "repair"},
             {"caDelAFile", "delete-archive"},
             {"caExtractFile", "restore"},
             {"Messages", "messages"},
             {"restoreMW", "vestary"}})
        findChild<QAction*>(QString::fromLatin1(name))
            ->setIcon(Icons::Get(QString::fromLatin1(icon)));
    const auto on = [this](QAction* action, auto command) {
        connect(action, &QAction::triggered, this,
                [this, command] { Guarded([this, command] { (this->*command)(); }); });
    };
    on(ui_->run, &TMainFormZEL1298765::RunSelected);
    on(ui_->caExtract, &TMainFormZEL1298765::OpenArchives);
    auto* commands = new TaskCommands(core_, *this);
    // The first selected task; a click with none selected does nothing.
    const auto forFirst = [this, commands](void (TaskCommands::*command)(const QString&)) {
        return [this, commands, command] {
            Guarded([this, commands, command] {
                if (const QStringList keys = SelectedTaskKeys(); !keys.isEmpty())
                    (commands->*command)(keys.first());
            });
        };
    };
    connect(ui_->newTask, &QAction::triggered, this,
            [this, commands] { Guarded([commands] { commands->NewTask(); }); });
    connect(ui_->editTask, &QAction::triggered, this, forFirst(&TaskCommands::EditTask));
    connect(ui_->caChPassword, &QAction::triggered, this, forFirst(&TaskCommands::ChangePassword));
    connect(ui_->copyTask, &QAction::triggered, this, [this, commands] {
        Guarded([this, commands] { commands->Duplicate(SelectedTaskKeys()); });
    });
    connect(ui_->delTask, &QAction::triggered, this, [this, commands] {
        Guarded([this, commands] {
            commands->DeleteSelected(SelectedTaskKeys());
            SelectTaskRow(taskModel_.KeyAt(0));
        });
    });
    on(ui_->caExtractFile, &TMainFormZEL1298765::RestoreInPlace);
    on(ui_->caDelAFile, &TMainFormZEL1298765::DeleteArchives);
    on(ui_->ViewProtocol, &TMainFormZEL1298765::ViewLog);
    on(ui_->ClearProtocol, &TMainFormZEL1298765::ClearLog);
    on(ui_->caAutoRun, &TMainFormZEL1298765::ToggleAutoRun);
    on(ui_->options, &TMainFormZEL1298765::ShowSettings);
    on(ui_->acAbout, &TMainFormZEL1298765::ShowAbout);
    on(ui_->exit, &TMainFormZEL1298765::Exit);
    on(ui_->restoreMW, &TMainFormZEL1298765::RestoreFromTray);
    connect(ui_->InFolder, &QAction::triggered, this,
            [this] { Guarded([this] { StartOperation(ArchiveOperations::RestoreToFolder); }); });
    connect(ui_->caTest, &QAction::triggered, this,
            [this] { Guarded([this] { StartOperation(ArchiveOperations::Test); }); });
    connect(ui_->caRestore, &QAction::triggered, this,
            [this] { Guarded([this] { StartOperation(ArchiveOperations::Repair); }); });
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

// A menu item with its own caption that runs the action and follows its state.
static QAction* MenuItem(QMenu* menu, QAction* action, const QString& caption) {
    QAction* item = menu->addAction(action->icon(), caption);
    item->setCheckable(action->isCheckable());
    const auto follow = [item, action] {
        item->setEnabled(action->isEnabled());
        item->setChecked(action->isChecked());
    };
    follow();
    QObject::connect(action, &QAction::changed, item, follow);
    // trigger() flips a checkable action itself, as the tray's menu does.
    QObject::connect(item, &QAction::triggered, action, &QAction::trigger);
    return item;
}

void TMainFormZEL1298765::SetUpMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    taskMenu_ = bar->addMenu(QStringLiteral("T&ask"));
    MenuItem(taskMenu_, ui_->run, QStringLiteral("Backup"));
    MenuItem(taskMenu_, ui_->caExtract, QStringLiteral("Restore backup"));
    taskMenu_->addSeparator();
    MenuItem(taskMenu_, ui_->newTask, QStringLiteral("Create task..."));
    MenuItem(taskMenu_, ui_->copyTask, QStringLiteral("Duplicate"));
    MenuItem(taskMenu_, ui_->editTask, QStringLiteral("Properties..."));
    MenuItem(taskMenu_, ui_->delTask, QStringLiteral("Delete..."));
    taskMenu_->addSeparator();
    MenuItem(taskMenu_, ui_->exit, QStringLiteral("Exit"));

    fileMenu_ = bar->addMenu(QStringLiteral("&File"));
    MenuItem(fileMenu_, ui_->caExtractFile, QStringLiteral("Restore backup"));
    MenuItem(fileMenu_, ui_->InFolder, QStringLiteral("Restore backup to..."));
    fileMenu_->addSeparator();
    MenuItem(fileMenu_, ui_->caTest, QStringLiteral("Test archived files"));
    MenuItem(fileMenu_, ui_->caRestore, QStringLiteral("Repair archive"));
    MenuItem(fileMenu_, ui_->caDelAFile, QStringLiteral("Delete files"));
    fileMenu_->addSeparator();
    MenuItem(fileMenu_, ui_->exit, QStringLiteral("Exit"));

    QMenu* options = bar->addMenu(QStringLiteral("&Options"));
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
    help->addAction(QStringLiteral("Vestary Home Page"), this,
                    [] { Ui().OpenWithDesktop(QStringLiteral(VST_HOME_PAGE)); });
    help->addAction(QStringLiteral("Vestary Download Page"), this,
                    [] { Ui().OpenWithDesktop(QStringLiteral(VST_HOME_PAGE "/download.html")); });
    help->addSeparator();
    help->addAction(QStringLiteral("Plug-Ins..."), this,
                    [this] { Guarded([this] { ShowPlugins(); }); });
    MenuItem(help, ui_->acAbout, QStringLiteral("About Vestary..."));

    popupTasks_ = new QMenu(this);
    popupTasks_->setObjectName(QStringLiteral("PopupMenuTasks"));
    MenuItem(popupTasks_, ui_->caSelectAll, QStringLiteral("Select All"));
    popupTasks_->addSeparator();
    MenuItem(popupTasks_, ui_->run, QStringLiteral("Backup"));
    MenuItem(popupTasks_, ui_->caExtract, QStringLiteral("Restore backup..."));
    popupTasks_->addSeparator();
    MenuItem(popupTasks_, ui_->newTask, QStringLiteral("Create task..."));
    MenuItem(popupTasks_, ui_->copyTask, QStringLiteral("Duplicate"));
    MenuItem(popupTasks_, ui_->editTask, QStringLiteral("Properties..."));
    MenuItem(popupTasks_, ui_->delTask, QStringLiteral("Delete..."));
    popupTasks_->addSeparator();
    MenuItem(popupTasks_, ui_->caChPassword, QStringLiteral("Change password..."));

    popupFiles_ = new QMenu(this);
    popupFiles_->setObjectName(QStringLiteral("PopupMenuFile"));
    MenuItem(popupFiles_, ui_->caSelectAll, QStringLiteral("Select All"));
    popupFiles_->addSeparator();
    MenuItem(popupFiles_, ui_->caExtractFile, QStringLiteral("Restore backup ..."));
    MenuItem(popupFiles_, ui_->InFolder, QStringLiteral("Restore backup to ..."));
    popupFiles_->addSeparator();
    MenuItem(popupFiles_, ui_->caTest, QStringLiteral("Test archived files"));
    MenuItem(popupFiles_, ui_->caRestore, QStringLiteral("Repair archive..."));
    popupFiles_->addSeparator();
    MenuItem(popupFiles_, ui_->caDelAFile, QStringLiteral("Delete"));
    popupFiles_->addSeparator();
    MenuItem(popupFiles_, ui_->Messages, QStringLiteral("Messages"));
}

void TMainFormZEL1298765::ShowContextMenu(const QPoint& position) {
    UpdateActions();
    QMenu* menu = view_ == View::Tasks ? popupTasks_ : popupFiles_;
    menu->popup(ui_->ListView->viewport()->mapToGlobal(position));
}

void TMainFormZEL1298765::OpenSelected() {
    if (view_ == View::Tasks) {
        OpenArchives();
        return;
    }
    const QList<int> rows = SelectedRows();
    if (!rows.isEmpty() && archiveModel_.IsUpRow(rows.first())) {
        const QString key = archiveModel_.TaskKey();
        SwitchView(View::Tasks);
        SelectTaskRow(key);
    } else {
        RestoreInPlace();
    }
}

void TMainFormZEL1298765::RunSelected() {
    if (const QStringList keys = SelectedTaskKeys(); !keys.isEmpty())
        core_.RunNow(keys.first());
}

void TMainFormZEL1298765::OpenArchives() {
    TTask* task = FirstSelectedTask();
    if (!task)
        return;
    ArchiveTableModel probe;
    probe.Fill(task);
    if (probe.ArchiveCount() == 0) {
        ui_->editTask->trigger();
        return;
    }
    SwitchView(View::Archives);
}

void TMainFormZEL1298765::RestoreInPlace() {
    const QString key = archiveModel_.TaskKey();
    const QList<int> rows = SelectedRows();
    if (key.isEmpty() || rows.isEmpty() || archiveModel_.IsUpRow(rows.first()))
        return;
    const QString archive = archiveModel_.ArchivePath(rows.first());
    if (!Ui().AskYesNo(QStringLiteral("Extract %1?").arg(archive)))
        return;
    const bool reserve = Ui().AskYesNo(QStringLiteral("Create reserve backup?"));
    core_.RestoreInPlace(key, archive, reserve);
}

void TMainFormZEL1298765::StartOperation(int operation) {
    const QString key = archiveModel_.TaskKey();
    if (key.isEmpty() || SelectedRows().isEmpty())
        return;
    QStringList archives;
    for (int row : SelectedRows())
        archives << archiveModel_.ArchivePath(row);
    core_.StartArchiveOperation(key, ArchiveOperations::Operation(operation), archives);
}

void TMainFormZEL1298765::DeleteArchives() {
    QStringList paths;
    for (int row : SelectedRows())
        paths << archiveModel_.ArchivePath(row);
    // The list refills when AppCore says the task's archives changed.
    core_.DeleteArchives(archiveModel_.TaskKey(), paths);
}

void TMainFormZEL1298765::ViewLog() {
    if (!QFileInfo::exists(LogFile())) {
        Ui().ShowMessage(QStringLiteral("Log file is empty."), UiPort::Icon::Information);
        return;
    }
    Ui().OpenWithDesktop(LogFile());
}

void TMainFormZEL1298765::ClearLog() {
    if (!QFileInfo::exists(LogFile())) {
        Ui().ShowMessage(QStringLiteral("Log file is empty."), UiPort::Icon::Information);
        return;
    }
    if (Ui().AskYesNo(QStringLiteral("Are you sure you want to clear the log file")))
        QFile::remove(LogFile());
}

void TMainFormZEL1298765::ToggleAutoRun() {
    ui_->caAutoRun->setChecked(ToggleRunOnStartup(ui_->caAutoRun->isChecked()));
}

void TMainFormZEL1298765::ShowSettings() {
    TFOptions dialog(core_.Options(), core_, this);
    dialog.HostPluginPages(core_.Plugins(), this);
    if (dialog.exec() == QDialog::Accepted)
        UpdateActions();
}

void TMainFormZEL1298765::ShowPlugins() {
    TSetPlugForm dialog(core_.Plugins(), this);
    dialog.exec();
}

void TMainFormZEL1298765::ShowAbout() {
    ui_->acAbout->setEnabled(false);
    Tabout about(this);
    about.exec();
    ui_->acAbout->setEnabled(true);
}

void TMainFormZEL1298765::Exit() {
    if (!core_.ConfirmQuit())
        return;
    if (core_.Options().ShowIcon())
        TrayIconCommand(tray_, TrayDelete, {});
    QApplication::exit(0);
}

} // namespace vst
