/*
 * Runs the main window, in which the task view and the archive view share one list. current_
 * points to the controller in charge; list events, action updates and the status timer go to it,
 * and SwitchView is the place where it changes. Signals of the core feed the views, the tray and
 * the report window. Many commands pass through Guarded, which turns an exception into a message.
 * Closing or minimizing leads to HideToTray, and a click on the tray icon brings the window back.
 */
#include "TMainFormZEL1298765.h"

#include "ArchiveViewController.h"
#include "DesktopUi.h"
#include "Icons.h"
#include "RunProgressText.h"
#include "ScreenFit.h"
#include "THelpDay.h"
#include "TMsgForm.h"
#include "TQSProgressBar.h"
#include "TaskViewController.h"
#include "TrayIconCommand.h"
#include "ui_TMainFormZEL1298765.h"

#include "AppCore.h"
#include "Autorun.h"
#include "HtmlLog.h"
#include "IniFile.h"
#include "Paths.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIdentityProxyModel>
#include <QMenu>
#include <QMenuBar>

#include <cmath>

namespace vst {

namespace {

constexpr const char* formSection = "Form";
constexpr int kProgressIntervalMs = 500;

// The task picker's items: the task view's rows, each as one line with its settings.
class TaskPickerModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Answers the display role with the source's one-line text and gives each row the same icon.
    // Other roles, such as KeyRole, go through to the task model, so a picker item still leads to
    // its task.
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
      ui_(std::make_unique<Ui::TMainFormZEL1298765>()) {
    ui_->setupUi(this);
    setWindowTitle(ApplicationTitle());
    setWindowIcon(Icons::Application());
    ui_port_.SetParentWindow(this);
    messages_ = std::make_unique<TMsgForm>(this);
    // Has to run before the parts are gathered, since it makes the progress bar they refer to. The
    // views in turn must exist before the list and the picker are set up, as both use the task
    // model.
    SetUpStatusBar();
    const MainViewParts parts{core_, *ui_, *progressBar_};
    taskView_ = std::make_unique<TaskViewController>(parts);
    archiveView_ = std::make_unique<ArchiveViewController>(parts, taskView_->Model());
    SetUpActions();
    SetUpMenus();
    SetUpList();
    SetUpPicker();
    SetUpTray();
    ConnectCore();
    LoadWindowState();
    timerCpu_.setInterval(kProgressIntervalMs);
    connect(&timerCpu_, &QTimer::timeout, this,
            [this] { Guarded([this] { current_->ShowStatus(progress_); }); });
    // Gives current_ its first value. The handlers connected above use it without a test, so this
    // must happen before the event loop delivers a tick or a click.
    SwitchView(View::Tasks);
    timerCpu_.start();
    SelectTaskRow(taskView_->Model().KeyAt(0));
    // Made last, so the window is complete when its first activation brings up the tips. The
    // window owns it as its QObject parent.
    tips_ = new THelpDay(*this);
}

TMainFormZEL1298765::~TMainFormZEL1298765() {
    // The port is only referenced here and may outlive the window, so it must not keep a pointer
    // to it.
    ui_port_.SetParentWindow(nullptr);
}

// Qt does not support exceptions that leave a slot and pass through its event loop, so slots that
// may throw wrap their work in this.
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
    TQSListView* list = ui_->ListView;
    list->setIconSize(QSize(16, 16));
    // Tool tip events of an item view arrive at its viewport, not at the view itself; eventFilter
    // handles them.
    list->viewport()->installEventFilter(this);
    connect(ui_->ListView, &TQSListView::EndColumnResize, this, [this](int column, int width) {
        // Keeps the first status panel as wide as the first column; the other columns have no
        // panel to match.
        if (column != 0)
            return;
        ui_->StatusBar->SetPanelWidth(0, width);
    });
    // Looks up current_ at each comparison, so one handler serves both views.
    list->SetCompareHandler(
        [this](const QModelIndex& a, const QModelIndex& b) { return current_->Compare(a, b); });
    connect(list->header(), &QHeaderView::sectionClicked, this,
            [this] { current_->TakeSortFromList(); });
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TMainFormZEL1298765::OnSelectionChanged);
    connect(list, &QTreeView::activated, this, [this] { Guarded([this] { OpenSelected(); }); });
    connect(list, &QWidget::customContextMenuRequested, this,
            &TMainFormZEL1298765::ShowContextMenu);
    // Rows that vanish, come or change leave no stale selection texts behind.
    selectionTexts_.setSingleShot(true);
    connect(&selectionTexts_, &QTimer::timeout, this,
            [this] { Guarded([this] { OnSelectionChanged(); }); });
    // Picks the start() without arguments. Each signal restarts the single-shot timer, so a burst
    // of row changes ends in one update, made after the model has finished its changes.
    const auto rerun = qOverload<>(&QTimer::start);
    const TaskTableModel* tasks = &taskView_->Model();
    connect(tasks, &QAbstractItemModel::rowsInserted, &selectionTexts_, rerun);
    connect(tasks, &QAbstractItemModel::rowsRemoved, &selectionTexts_, rerun);
    connect(tasks, &QAbstractItemModel::dataChanged, &selectionTexts_, rerun);
}

void TMainFormZEL1298765::SetUpPicker() {
    // The picker shows the task view's rows, so it follows every insert and removal.
    ui_->SelTask->setModel(new TaskPickerModel(this));
    static_cast<QIdentityProxyModel*>(ui_->SelTask->model())->setSourceModel(&taskView_->Model());
    connect(ui_->SelTask, &QComboBox::activated, this, [this](int index) {
        // The row is then found by its key, so it need not stand at the same position in the list
        // as in the picker.
        const QString key = ui_->SelTask->itemData(index, TaskTableModel::KeyRole).toString();
        SwitchView(View::Tasks);
        // setCurrentIndex does not emit activated, which reports only the user's choices, so this
        // does not call the handler again.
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
    // Panel 1 is the middle one, 200 wide at the start.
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
    // Starts disabled; ShowProgress enables it while the core is busy.
    trayStop_ = trayMenu_->addAction(ui_->caStop->icon(), QStringLiteral("Stop"), this,
                                     [this] { Guarded([this] { StopEverything(); }); });
    trayStop_->setObjectName(QStringLiteral("trayStop"));
    trayStop_->setEnabled(false);
    trayMenu_->addSeparator();
    trayMenu_->addAction(QStringLiteral("About Vestary"), ui_->acAbout, &QAction::trigger);
    // The window's own action, not a copy, so its check mark is the same in both menus.
    trayMenu_->addAction(ui_->caAutoRun);
    trayMenu_->addSeparator();
    trayMenu_->addAction(ui_->exit);
    tray_.setContextMenu(trayMenu_);
    connect(&tray_, &QSystemTrayIcon::activated, this, &TMainFormZEL1298765::TrayActivated);
}

void TMainFormZEL1298765::ConnectCore() {
    connect(&core_, &AppCore::TasksChanged, this, &TMainFormZEL1298765::UpdateActions);
    connect(&core_, &AppCore::ArchivesChanged, archiveView_.get(),
            &ArchiveViewController::ArchivesChanged);
    connect(&core_, &AppCore::TaskChanged, this,
            [this](int row) { Guarded([this, row] { archiveView_->TaskChanged(row); }); });
    // A removed task has no row to name, so -1 is passed.
    connect(&core_, &AppCore::TaskRemoved, this,
            [this] { Guarded([this] { archiveView_->TaskChanged(-1); }); });
    connect(taskView_.get(), &TaskViewController::ArchivesRequested, this,
            &TMainFormZEL1298765::OpenArchives);
    connect(archiveView_.get(), &ArchiveViewController::TasksRequested, this,
            [this](const QString& key) {
                // The task view must be in charge before the row is selected, since the list is
                // shared.
                SwitchView(View::Tasks);
                SelectTaskRow(key);
            });
    connect(&core_, &AppCore::ProgressChanged, this, &TMainFormZEL1298765::ShowProgress);
    connect(&core_, &AppCore::ArchiveOperationStarted, messages_.get(), &QWidget::hide);
    connect(&ui_port_, &DesktopUi::ReportLineAdded, messages_.get(), &TMsgForm::AddReport);
}

void TMainFormZEL1298765::ShowProgress(const ProgressSnapshot& progress) {
    // Kept for the status timer, which shows the latest snapshot at its next tick. The actions and
    // the tray are updated at once.
    progress_ = progress;
    UpdateActions();
    trayStop_->setEnabled(core_.IsBusy());
    QStringList tip{ApplicationTitle()};
    // One line for each run below the title. A task "Docs" that has packed 12.6 of 30.0 MB reads
    // "Docs: Packing 42%: 12.6 MB of 30.0 MB".
    for (const auto& [key, run] : progress.Runs)
        tip << QStringLiteral("%1: %2").arg(key, RunProgressText(run));
    if (const auto& operation = progress.Operation)
        tip << QStringLiteral("%1 %2%")
                   .arg(operation->Operation)
                   .arg(std::lround(operation->Percent));
    tray_.setToolTip(tip.join(u'\n'));
}

// ---- Views ----

TMainFormZEL1298765::View TMainFormZEL1298765::CurrentView() const {
    return current_ == archiveView_.get() ? View::Archives : View::Tasks;
}

void TMainFormZEL1298765::SwitchView(View view) {
    ViewController* next =
        view == View::Tasks ? static_cast<ViewController*>(taskView_.get()) : archiveView_.get();
    // Choosing the view already shown does nothing, so its Leave and Enter do not run. On the
    // first call current_ is still null and the switch goes on.
    if (next == current_)
        return;
    // No status tick may reach a view that is half left or half entered.
    timerCpu_.stop();
    if (current_)
        current_->Leave();
    // Set before Enter because Enter may ask for the tasks again, which calls SwitchView from
    // within. That inner call sees the archive view as current, leaves it and enters the task
    // view; the outer call then goes on with the new current_, so UpdateActions reaches the right
    // view.
    current_ = next;
    core_.SetTaskRowsShown(view == View::Tasks);
    // The archive view gives way again at once when its task has no archives.
    current_->Enter();
    timerCpu_.start();
    UpdateActions();
}

void TMainFormZEL1298765::SelectTaskRow(const QString& key) {
    taskView_->SelectRow(key);
}

void TMainFormZEL1298765::UpdateActions() {
    current_->UpdateActions();
}

void TMainFormZEL1298765::OnSelectionChanged() {
    current_->SelectionChanged();
}

// ---- Window state ----

void TMainFormZEL1298765::LoadWindowState() {
    const IniFile ini(SettingsFile().toStdString());
    const auto read = [&](const char* key, int fallback) {
        return int(ini.ReadInt(formSection, key, fallback));
    };
    // The numbers are the place and size for a settings file without these keys; stored ones are
    // fitted too, as the screen may have changed since.
    setGeometry(FitToScreen(
        QRect(read("Left", 154), read("Top", 140), read("Width", 686), read("Height", 450))));
    taskView_->LoadColumns(ini);
    archiveView_->LoadColumns(ini);
    // The check mark comes from the system's actual start-up entry, not from the settings file.
    ui_->caAutoRun->setChecked(RunOnStartupEnabled());
}

void TMainFormZEL1298765::SaveWindowState() {
    IniFile ini(SettingsFile().toStdString());
    // The geometry of the window in its normal state, so a maximized or minimized window does not
    // store that size. A write error from Save goes on to the caller.
    const QRect frame = normalGeometry();
    ini.WriteInt(formSection, "Left", frame.x());
    ini.WriteInt(formSection, "Top", frame.y());
    ini.WriteInt(formSection, "Height", frame.height());
    ini.WriteInt(formSection, "Width", frame.width());
    taskView_->SaveColumns(ini);
    archiveView_->SaveColumns(ini);
    ini.Save();
}

// ---- Tray, hiding and closing ----

void TMainFormZEL1298765::HideToTray() {
    // Without a notification area the window stays reachable on the task bar.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // This minimizing does not lead back here: changeEvent calls HideToTray only when there is
        // a tray.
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
    // Also ends a minimized state. raise brings the window above the others and activateWindow
    // asks for the keyboard focus.
    showNormal();
    raise();
    activateWindow();
}

void TMainFormZEL1298765::TrayActivated(QSystemTrayIcon::ActivationReason reason) {
    // A single or a double click opens the window; other reasons, such as the request for the
    // context menu, are left alone.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
        RestoreFromTray();
}

void TMainFormZEL1298765::closeEvent(QCloseEvent* event) {
    // Refuses the close, so the window is only hidden and the program keeps running.
    event->ignore();
    HideToTray();
}

void TMainFormZEL1298765::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The hiding waits for the event loop, so the window is not hidden in the middle of its own
    // state change.
    if (event->type() == QEvent::WindowStateChange && isMinimized() &&
        QSystemTrayIcon::isSystemTrayAvailable())
        QTimer::singleShot(0, this, &TMainFormZEL1298765::HideToTray);
    // ActivationChange comes on losing activation too, hence the second test.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        ui_->ListView->setFocus();
        current_->WindowActivated();
    }
}

bool TMainFormZEL1298765::eventFilter(QObject* watched, QEvent* event) {
    // The event is used up only if the view showed a tip. The order of the tests matters: the cast
    // to QHelpEvent is valid only for a ToolTip event.
    if (watched == ui_->ListView->viewport() && event->type() == QEvent::ToolTip &&
        current_->ShowToolTip(*static_cast<QHelpEvent*>(event)))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

void TMainFormZEL1298765::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The picker may grow to 15 pixels less than the window, but its limit never falls below 100:
    // a width of 686 allows 671, a width of 90 still 100.
    ui_->SelTask->setMaximumWidth(qMax(100, width() - 15));
}

} // namespace vst
