#include "TMainFormZEL1298765.h"

#include "DesktopUi.h"
#include "Icons.h"
#include "ScreenFit.h"
#include "THelpDay.h"
#include "TMsgForm.h"
#include "TQSProgressBar.h"
#include "TrayIconCommand.h"
#include "ui_TMainFormZEL1298765.h"

#include "AppCore.h"
#include "ArchiveNaming.h"
#include "AtomicFile.h"
#include "Autorun.h"
#include "HtmlLog.h"
#include "IniFile.h"
#include "ListCompare.h"
#include "Paths.h"

#include <QCloseEvent>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>

namespace vst {

namespace {

constexpr const char* formSection = "Form";
constexpr int progressIntervalMs = 500;

QVariant TaskIcon(TaskTableModel::State state) {
    switch (state) {
    case TaskTableModel::State::Running:
        return Icons::Get(QStringLiteral("state-running"));
    case TaskTableModel::State::Failed:
        return Icons::Get(QStringLiteral("state-failed"));
    case TaskTableModel::State::NeverRan:
        return Icons::Get(QStringLiteral("state-never"));
    case TaskTableModel::State::Idle:
        return Icons::Get(QStringLiteral("state-success"));
    }
    return {};
}

QVariant ArchiveIcon(ArchiveTableModel::RowKind kind) {
    static const QFileIconProvider provider;
    return kind == ArchiveTableModel::RowKind::Up ? provider.icon(QFileIconProvider::Folder)
                                                  : Icons::Get(QStringLiteral("vestary"));
}

} // namespace

TMainFormZEL1298765::TMainFormZEL1298765(AppCore& core, DesktopUi& port, QWidget* parent)
    : QMainWindow(parent), core_(core), ui_port_(port),
      ui_(std::make_unique<Ui::TMainFormZEL1298765>()), taskModel_(core) {
    ui_->setupUi(this);
    setWindowTitle(ApplicationTitle());
    setWindowIcon(Icons::Application());
    ui_port_.SetParentWindow(this);
    messages_ = std::make_unique<TMsgForm>(this);
    taskModel_.SetDecoration(TaskIcon);
    archiveModel_.SetDecoration(ArchiveIcon);
    SetUpActions();
    SetUpMenus();
    SetUpList();
    SetUpStatusBar();
    SetUpTray();
    ConnectCore();
    LoadWindowState();
    timerCpu_.setInterval(progressIntervalMs);
    connect(&timerCpu_, &QTimer::timeout, this, [this] { Guarded([this] { ShowStatus(); }); });
    SwitchView(View::Tasks);
    timerCpu_.start();
    if (ui_->SelTask->count() > 0)
        SelectTaskRow(static_cast<TTask*>(ui_->SelTask->itemData(0).value<void*>()));
    tips_ = new THelpDay(*this);
}

TMainFormZEL1298765::~TMainFormZEL1298765() {
    ui_port_.SetParentWindow(nullptr);
}

void TMainFormZEL1298765::Guarded(const std::function<void()>& command) {
    // A command that fails ends there and says why; the window goes on.
    try {
        command();
    } catch (const std::exception& error) {
        ShowCommandFailure(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowCommandFailure(QStringLiteral("The command failed for an unknown reason."));
    }
}

void TMainFormZEL1298765::ShowCommandFailure(const QString& reason) {
    // The status timer is guarded too: while one failure is on screen, more are logged.
    if (failureShown_) {
        core_.Log(reason, LogError);
        return;
    }
    failureShown_ = true;
    Ui().ShowMessage(reason, UiPort::Icon::Error);
    failureShown_ = false;
}

void TMainFormZEL1298765::SetUpList() {
    QTreeView* list = ui_->ListView;
    list->setIconSize(QSize(16, 16));
    list->viewport()->installEventFilter(this);
    connect(ui_->ListView, &TQSListView::EndColumnResize, this, [this](int column, int width) {
        if (column != 0)
            return;
        ui_->StatusBar->SetPanelWidth(0, width);
    });
    ui_->ListView->SetCompareHandler(
        [this](const QModelIndex& a, const QModelIndex& b) { return CompareRows(a, b); });
    // A header click the user makes becomes the view's remembered sort.
    connect(ui_->ListView->header(), &QHeaderView::sectionClicked, this, [this] {
        int* sort = view_ == View::Tasks ? taskSort_ : archiveSort_;
        sort[0] = ui_->ListView->ColumnToSort();
        sort[1] = ui_->ListView->NaprSort();
    });
    connect(list, &QTreeView::activated, this, [this] { Guarded([this] { OpenSelected(); }); });
    connect(list, &QWidget::customContextMenuRequested, this,
            &TMainFormZEL1298765::ShowContextMenu);
    // Rows that vanish, come or change leave no stale selection texts behind (a model
    // reset drops the selection without a word).
    selectionTexts_.setSingleShot(true);
    connect(&selectionTexts_, &QTimer::timeout, this,
            [this] { Guarded([this] { OnSelectionChanged(); }); });
    const auto rerun = qOverload<>(&QTimer::start);
    connect(&taskModel_, &QAbstractItemModel::modelReset, &selectionTexts_, rerun);
    connect(&taskModel_, &QAbstractItemModel::rowsInserted, &selectionTexts_, rerun);
    connect(&taskModel_, &QAbstractItemModel::rowsRemoved, &selectionTexts_, rerun);
    connect(&taskModel_, &QAbstractItemModel::dataChanged, &selectionTexts_, rerun);
    // A reload rebuilds every task row and drops the selection: it comes back by the task
    // names OnSelectionChanged noted (the rows' tasks may be gone by the time of the reset).
    connect(list->model(), &QAbstractItemModel::modelReset, this, [this] {
        if (view_ == View::Tasks)
            SelectTaskNames(keptSelection_);
    });
    connect(ui_->SelTask, &QComboBox::activated, this, [this](int index) {
        TTask* task = static_cast<TTask*>(ui_->SelTask->itemData(index).value<void*>());
        if (view_ == View::Archives)
            SwitchView(View::Tasks);
        ui_->SelTask->setCurrentIndex(index);
        SelectTaskRow(task);
    });
}

void TMainFormZEL1298765::SetUpStatusBar() {
    ui_->StatusBar->SetPanels({150, 200, 500});
    progressBar_ = new TQSProgressBar;
    progressBar_->setObjectName(QStringLiteral("ProgressBar"));
    progressBar_->SetShowFrame(false);
    progressBar_->setRange(0, 100);
    progressBar_->setTextVisible(false);
    progressBar_->hide();
    ui_->StatusBar->PlaceOverPanel(progressBar_, 1);
}

void TMainFormZEL1298765::SetUpTray() {
    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName(QStringLiteral("PopupMenu"));
    QAction* open = trayMenu_->addAction(ui_->restoreMW->icon(), ui_->restoreMW->text(),
                                         ui_->restoreMW, &QAction::trigger);
    QFont bold = open->font();
    bold.setBold(true);
    open->setFont(bold);
    trayMenu_->setDefaultAction(open);
    trayMenu_->addSeparator();
    trayMenu_->addAction(QStringLiteral("About Vestary"), ui_->acAbout, &QAction::trigger);
    trayMenu_->addAction(ui_->caAutoRun);
    trayMenu_->addSeparator();
    trayMenu_->addAction(ui_->exit);
    tray_.setContextMenu(trayMenu_);
    connect(&tray_, &QSystemTrayIcon::activated, this, &TMainFormZEL1298765::TrayActivated);
}

void TMainFormZEL1298765::ConnectCore() {
    connect(&core_, &AppCore::TasksChanged, this, [this] {
        FillTaskList();
        UpdateActions();
    });
    connect(&core_, &AppCore::ArchivesChanged, this, [this](TTask* task) {
        if (view_ == View::Archives && archiveModel_.Task() == task)
            FillArchiveList();
    });
    connect(&core_.TaskWatcher(), &TaskFolderWatcher::TasksReloaded, this, [this] {
        FillTaskList();
        UpdateActions();
    });
    connect(&core_, &AppCore::ArchiveOperationStarted, messages_.get(), &QWidget::hide);
    connect(&ui_port_, &DesktopUi::ReportLineAdded, messages_.get(), &TMsgForm::AddReport);
}

// ---- Views ----

void TMainFormZEL1298765::SwitchView(View view) {
    timerCpu_.stop();
    const bool toArchives = view == View::Archives;
    if (toArchives) {
        RememberColumns(View::Tasks);
    } else if (!firstBuild_) {
        RememberColumns(View::Archives);
    }
    view_ = view;
    core_.SetTaskRowsShown(!toArchives);
    for (QAction* action : {ui_->newTask, ui_->run, ui_->caExtract, ui_->editTask, ui_->copyTask,
                            ui_->delTask, ui_->caChPassword}) {
        action->setVisible(!toArchives);
        action->setEnabled(!toArchives);
    }
    for (QAction* action :
         {ui_->caExtractFile, ui_->InFolder, ui_->caTest, ui_->caRestore, ui_->caDelAFile})
        action->setVisible(toArchives);
    taskMenu_->menuAction()->setVisible(!toArchives);
    fileMenu_->menuAction()->setVisible(toArchives);
    ApplyColumns(view);
    if (toArchives) {
        progressBar_->hide();
        for (int panel = 0; panel < 3; ++panel)
            ui_->StatusBar->SetPanelText(panel, {});
        FillArchiveList();
    } else {
        firstBuild_ = false;
        FillTaskList();
    }
    timerCpu_.start();
    UpdateActions();
}

void TMainFormZEL1298765::RememberColumns(View view) {
    TQSListView* list = ui_->ListView;
    int* widths = view == View::Tasks ? taskWidths_ : archiveWidths_;
    const int count = view == View::Tasks ? 5 : 4;
    for (int column = 0; column < count && column < list->header()->count(); ++column)
        widths[column] = list->columnWidth(column);
    int* sort = view == View::Tasks ? taskSort_ : archiveSort_;
    sort[0] = list->ColumnToSort();
    sort[1] = list->NaprSort();
}

void TMainFormZEL1298765::ApplyColumns(View view) {
    TQSListView* list = ui_->ListView;
    const bool tasks = view == View::Tasks;
    list->SetSourceModel(tasks ? static_cast<QAbstractItemModel*>(&taskModel_) : &archiveModel_);
    const int* widths = tasks ? taskWidths_ : archiveWidths_;
    for (int column = 0; column < (tasks ? 5 : 4); ++column)
        list->setColumnWidth(column, widths[column]);
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TMainFormZEL1298765::OnSelectionChanged, Qt::UniqueConnection);
    const int* sort = tasks ? taskSort_ : archiveSort_;
    list->ApplySort(sort[0], sort[1]);
}

int TMainFormZEL1298765::CompareRows(const QModelIndex& a, const QModelIndex& b) {
    // "..." always heads the archive view, whatever the order.
    if (view_ == View::Archives) {
        const bool upA = archiveModel_.IsUpRow(a.row());
        const bool upB = archiveModel_.IsUpRow(b.row());
        if (upA || upB)
            return int(upB) - int(upA);
    }
    return ui_->ListView->StandardCompare(a, b);
}

void TMainFormZEL1298765::FillTaskList() {
    if (view_ != View::Tasks)
        return;
    TTask* selected = FirstSelectedTask();
    taskModel_.Reload();
    FillPicker();
    SelectTaskRow(selected);
}

void TMainFormZEL1298765::FillPicker() {
    TTask* picked = PickedTask();
    ui_->SelTask->clear();
    for (const auto& task : core_.Tasks()) {
        ui_->SelTask->addItem(
            Icons::Get(QStringLiteral("vestary")),
            QStringLiteral("%1, template: %2%3, backup directory: %4")
                .arg(task->TaskName, task->ArcName, DateSuffix(task->DTFormat), task->TargetPath),
            QVariant::fromValue<void*>(task.get()));
        if (task.get() == picked)
            ui_->SelTask->setCurrentIndex(ui_->SelTask->count() - 1);
    }
}

void TMainFormZEL1298765::FillArchiveList() {
    archiveModel_.Fill(PickedTask());
    if (archiveModel_.ArchiveCount() == 0) {
        TTask* task = archiveModel_.Task();
        SwitchView(View::Tasks);
        SelectTaskRow(task);
        return;
    }
    ui_->ListView->ApplySort(archiveSort_[0], archiveSort_[1]);
    const QModelIndex up = ui_->ListView->MapFromSource(archiveModel_.index(0, 0));
    ui_->ListView->selectionModel()->select(up, QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
    ui_->ListView->setCurrentIndex(up);
}

void TMainFormZEL1298765::SelectTaskRow(TTask* task) {
    const int row = taskModel_.RowOf(task);
    if (!task || row < 0 || view_ != View::Tasks)
        return;
    const QModelIndex index = ui_->ListView->MapFromSource(taskModel_.index(row, 0));
    ui_->ListView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
    ui_->ListView->scrollTo(index);
    if (isVisible())
        ui_->ListView->setFocus();
    ui_->ListView->ApplySort(taskSort_[0], taskSort_[1]);
}

void TMainFormZEL1298765::SelectTaskNames(const QStringList& names) {
    QItemSelectionModel* selection = ui_->ListView->selectionModel();
    for (int row = 0; row < taskModel_.rowCount(); ++row) {
        if (!names.contains(taskModel_.TaskAt(row)->TaskName))
            continue;
        const QModelIndex index = ui_->ListView->MapFromSource(taskModel_.index(row, 0));
        selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (!selection->currentIndex().isValid())
            selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
}

QList<int> TMainFormZEL1298765::SelectedRows() const {
    QList<int> rows;
    const QModelIndexList selected = ui_->ListView->selectionModel()->selectedRows();
    for (const QModelIndex& index : selected)
        rows << ui_->ListView->MapToSource(index).row();
    std::sort(rows.begin(), rows.end(), [this](int a, int b) {
        const auto position = [this](int row) {
            QAbstractItemModel* model = ui_->ListView->SourceModel();
            return ui_->ListView->MapFromSource(model->index(row, 0)).row();
        };
        return position(a) < position(b);
    });
    return rows;
}

TTask* TMainFormZEL1298765::FirstSelectedTask() const {
    if (view_ != View::Tasks)
        return nullptr;
    const QList<int> rows = SelectedRows();
    return rows.isEmpty() ? nullptr : taskModel_.TaskAt(rows.first());
}

TTask* TMainFormZEL1298765::PickedTask() const {
    return static_cast<TTask*>(ui_->SelTask->currentData().value<void*>());
}

// ---- Window state ----

void TMainFormZEL1298765::LoadWindowState() {
    const IniFile ini(SettingsFile().toStdString());
    const auto read = [&](const char* key, int fallback) {
        return int(ini.readInt(formSection, key, fallback));
    };
    setGeometry(FitToScreen(
        QRect(read("Left", 154), read("Top", 140), read("Width", 686), read("Height", 450))));
    for (int column = 0; column < 5; ++column)
        taskWidths_[column] =
            read(("Column[" + std::to_string(column) + "]").c_str(), taskWidths_[column]);
    for (int column = 0; column < 4; ++column)
        archiveWidths_[column] =
            read(("Column[0" + std::to_string(column) + "]").c_str(), archiveWidths_[column]);
    taskSort_[0] = read("ColumnToSortTask", 0);
    taskSort_[1] = read("NaprSortTask", 0);
    archiveSort_[0] = read("ColumnToSortFile", 0);
    archiveSort_[1] = read("NaprSortFile", 0);
    ui_->caAutoRun->setChecked(RunOnStartupEnabled());
}

void TMainFormZEL1298765::SaveWindowState() {
    IniFile ini(SettingsFile().toStdString());
    const QRect frame = normalGeometry();
    ini.writeInt(formSection, "Left", frame.x());
    ini.writeInt(formSection, "Top", frame.y());
    ini.writeInt(formSection, "Height", frame.height());
    ini.writeInt(formSection, "Width", frame.width());
    // The view on screen keeps its values in the list; the other one in memory.
    RememberColumns(view_);
    for (int column = 0; column < 5; ++column)
        ini.writeInt(formSection, "Column[" + std::to_string(column) + "]", taskWidths_[column]);
    for (int column = 0; column < 4; ++column)
        ini.writeInt(formSection, "Column[0" + std::to_string(column) + "]",
                     archiveWidths_[column]);
    ini.writeInt(formSection, "ColumnToSortTask", taskSort_[0]);
    ini.writeInt(formSection, "NaprSortTask", taskSort_[1]);
    ini.writeInt(formSection, "ColumnToSortFile", archiveSort_[0]);
    ini.writeInt(formSection, "NaprSortFile", archiveSort_[1]);
    ini.save();
}

// ---- Tray, hiding and closing ----

void TMainFormZEL1298765::HideToTray() {
    // Without a notification area the window stays reachable on the task bar.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        showMinimized();
        return;
    }
    if (core_.Options().ShowIcon())
        TrayIconCommand(tray_, TrayAdd, Icons::Application());
    hide();
    messages_->hide();
}

void TMainFormZEL1298765::RestoreFromTray() {
    if (core_.Options().ShowIcon())
        TrayIconCommand(tray_, TrayDelete, {});
    showNormal();
    raise();
    activateWindow();
}

void TMainFormZEL1298765::TrayActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
        RestoreFromTray();
}

void TMainFormZEL1298765::closeEvent(QCloseEvent* event) {
    event->ignore();
    HideToTray();
}

void TMainFormZEL1298765::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() &&
        QSystemTrayIcon::isSystemTrayAvailable())
        QTimer::singleShot(0, this, &TMainFormZEL1298765::HideToTray);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        ui_->ListView->setFocus();
        if (view_ == View::Tasks)
            ui_->ListView->ApplySort(taskSort_[0], taskSort_[1]);
    }
}

void TMainFormZEL1298765::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    ui_->SelTask->setMaximumWidth(qMax(100, width() - 15));
}

} // namespace vst
