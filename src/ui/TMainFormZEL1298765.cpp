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
#include <QIdentityProxyModel>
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

// The task picker's items: the task view's rows, each as one line with its settings.
class TaskPickerModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole)
            return QIdentityProxyModel::data(index, TaskTableModel::PickerTextRole);
        if (role == Qt::DecorationRole)
            return Icons::Get(QStringLiteral("vestary"));
        return QIdentityProxyModel::data(index, role);
    }
};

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
    SetUpPicker();
    SetUpStatusBar();
    SetUpTray();
    ConnectCore();
    LoadWindowState();
    timerCpu_.setInterval(progressIntervalMs);
    connect(&timerCpu_, &QTimer::timeout, this, [this] { Guarded([this] { ShowStatus(); }); });
    SwitchView(View::Tasks);
    timerCpu_.start();
    SelectTaskRow(taskModel_.KeyAt(0));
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
    // Rows that vanish, come or change leave no stale selection texts behind.
    selectionTexts_.setSingleShot(true);
    connect(&selectionTexts_, &QTimer::timeout, this,
            [this] { Guarded([this] { OnSelectionChanged(); }); });
    const auto rerun = qOverload<>(&QTimer::start);
    connect(&taskModel_, &QAbstractItemModel::rowsInserted, &selectionTexts_, rerun);
    connect(&taskModel_, &QAbstractItemModel::rowsRemoved, &selectionTexts_, rerun);
    connect(&taskModel_, &QAbstractItemModel::dataChanged, &selectionTexts_, rerun);
}

void TMainFormZEL1298765::SetUpPicker() {
    // The picker shows the task view's rows, so it follows every insert and removal.
    ui_->SelTask->setModel(new TaskPickerModel(this));
    static_cast<QIdentityProxyModel*>(ui_->SelTask->model())->setSourceModel(&taskModel_);
    connect(ui_->SelTask, &QComboBox::activated, this, [this](int index) {
        const QString key = ui_->SelTask->itemData(index, TaskTableModel::KeyRole).toString();
        if (view_ == View::Archives)
            SwitchView(View::Tasks);
        ui_->SelTask->setCurrentIndex(index);
        SelectTaskRow(key);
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
    connect(&core_, &AppCore::TasksChanged, this, &TMainFormZEL1298765::UpdateActions);
    connect(&core_, &AppCore::ArchivesChanged, this, [this](const QString& key) {
        if (view_ == View::Archives && archiveModel_.TaskKey() == key)
            FillArchiveList();
    });
    connect(&core_, &AppCore::TaskChanged, this,
            [this](int row) { Guarded([this, row] { FollowArchiveTask(row); }); });
    connect(&core_, &AppCore::TaskRemoved, this,
            [this] { Guarded([this] { FollowArchiveTask(-1); }); });
    connect(&core_, &AppCore::ProgressChanged, this,
            [this](const ProgressSnapshot& progress) { progress_ = progress; });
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
        // Archives deleted or made while the other view was open show in the rows.
        taskModel_.Refresh();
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

void TMainFormZEL1298765::FillArchiveList() {
    archiveModel_.Fill(PickedTask());
    if (archiveModel_.ArchiveCount() == 0) {
        const QString key = archiveModel_.TaskKey();
        SwitchView(View::Tasks);
        SelectTaskRow(key);
        return;
    }
    ui_->ListView->ApplySort(archiveSort_[0], archiveSort_[1]);
    const QModelIndex up = ui_->ListView->MapFromSource(archiveModel_.index(0, 0));
    ui_->ListView->selectionModel()->select(up, QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
    ui_->ListView->setCurrentIndex(up);
}

void TMainFormZEL1298765::FollowArchiveTask(int changedRow) {
    if (view_ != View::Archives)
        return;
    if (!core_.FindTask(archiveModel_.TaskKey())) {
        SwitchView(View::Tasks);
        return;
    }
    if (taskModel_.KeyAt(changedRow) == archiveModel_.TaskKey())
        FillArchiveList();
}

void TMainFormZEL1298765::SelectTaskRow(const QString& key) {
    const int row = taskModel_.RowOfKey(key);
    if (row < 0 || view_ != View::Tasks)
        return;
    const QModelIndex index = ui_->ListView->MapFromSource(taskModel_.index(row, 0));
    ui_->ListView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
    ui_->ListView->scrollTo(index);
    if (isVisible())
        ui_->ListView->setFocus();
    ui_->ListView->ApplySort(taskSort_[0], taskSort_[1]);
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

QStringList TMainFormZEL1298765::SelectedTaskKeys() const {
    QStringList keys;
    if (view_ == View::Tasks)
        for (int row : SelectedRows())
            keys << taskModel_.KeyAt(row);
    return keys;
}

QString TMainFormZEL1298765::PickedKey() const {
    return ui_->SelTask->currentData(TaskTableModel::KeyRole).toString();
}

TTask* TMainFormZEL1298765::PickedTask() const {
    return core_.FindTask(PickedKey());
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
