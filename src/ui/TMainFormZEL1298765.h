#pragma once

#include "AppCore.h"
#include "ArchiveTableModel.h"
#include "TaskTableModel.h"

#include <QMainWindow>
#include <QSystemTrayIcon>
#include <QTimer>

#include <memory>

class QMenu;

namespace Ui {
class TMainFormZEL1298765;
}

namespace vst {

class AppCore;
class DesktopUi;
class TMsgForm;
class THelpDay;
class TQSProgressBar;
class TTask;

// The main window: the task view and the archive view of one list, the toolbar and
// menus, the task picker, the status bar with its progress bar, and the tray icon. It
// watches AppCore and asks the user through the desktop UI port.
class TMainFormZEL1298765 : public QMainWindow {
    Q_OBJECT
public:
    enum class View { Tasks, Archives };

    TMainFormZEL1298765(AppCore& core, DesktopUi& ui, QWidget* parent = nullptr);
    ~TMainFormZEL1298765() override;

    View CurrentView() const { return view_; }
    void SwitchView(View view);
    // Selects the row of the task with this key (its file name), if there is one.
    void SelectTaskRow(const QString& key);

    void HideToTray();
    void RestoreFromTray();
    // The window state of section Form of vst.ini.
    void LoadWindowState();
    void SaveWindowState();

    TMsgForm& Messages() { return *messages_; }
    // The tray icon exists and is shown.
    bool TrayShown() const { return tray_.isVisible(); }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Construction, in the start-up order.
    void SetUpActions();
    void SetUpMenus();
    void SetUpList();
    void SetUpStatusBar();
    void SetUpTray();
    void ConnectCore();

    // Views and lists.
    void FillArchiveList();
    void SetUpPicker();
    // The archive view follows its task: it refills when the task changed and gives way
    // to the task view when the task is gone.
    void FollowArchiveTask(int changedRow);
    void ApplyColumns(View view);
    void RememberColumns(View view);
    int CompareRows(const QModelIndex& a, const QModelIndex& b);
    QList<int> SelectedRows() const;
    // Keys of the selected tasks in row order; the tasks are looked up when a command acts.
    QStringList SelectedTaskKeys() const;
    // The first selected task or the picked one, for use at once: never kept across a
    // question, a dialog or a timer.
    TTask* FirstSelectedTask() const;
    QString PickedKey() const;
    TTask* PickedTask() const;
    void OpenSelected();

    // Enable rules, selection, status display.
    void UpdateActions();
    void OnSelectionChanged();
    void ShowStatus();
    void ShowTaskStatus();
    void ShowArchiveStatus();
    void ShowProgress(double progress, const QString& hint);
    QString TaskTip(const TTask& task) const;

    // Actions.
    void RunSelected();
    void OpenArchives();
    void RestoreInPlace();
    void StartOperation(int operation);
    void DeleteArchives();
    void ViewLog();
    void ClearLog();
    void ToggleAutoRun();
    void ShowSettings();
    void ShowPlugins();
    void ShowAbout();
    void Exit();
    void ShowContextMenu(const QPoint& position);
    void TrayActivated(QSystemTrayIcon::ActivationReason reason);

    // Runs a user command; an error that escapes it ends the command only and is shown.
    void Guarded(const std::function<void()>& command);
    void ShowCommandFailure(const QString& reason);

    AppCore& core_;
    DesktopUi& ui_port_;
    std::unique_ptr<Ui::TMainFormZEL1298765> ui_;
    TaskTableModel taskModel_;
    ArchiveTableModel archiveModel_;
    TQSProgressBar* progressBar_ = nullptr;
    std::unique_ptr<TMsgForm> messages_;
    THelpDay* tips_ = nullptr;
    QMenu* taskMenu_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* popupTasks_ = nullptr;
    QMenu* popupFiles_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QSystemTrayIcon tray_;
    QTimer timerCpu_;
    QTimer selectionTexts_;
    // What goes on, as AppCore last said; the status display shows it.
    ProgressSnapshot progress_;
    View view_ = View::Tasks;
    bool firstBuild_ = true;
    bool failureShown_ = false;
    int taskWidths_[5] = {165, 82, 191, 119, 114};
    int archiveWidths_[4] = {278, 123, 131, 135};
    int taskSort_[2] = {0, 0};
    int archiveSort_[2] = {0, 0};
};

} // namespace vst
