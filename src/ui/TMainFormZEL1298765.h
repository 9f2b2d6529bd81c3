#pragma once

#include "AppCore.h"

#include <QMainWindow>
#include <QPointer>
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
class LogWindow;
class TMsgForm;
class THelpDay;
class TQSProgressBar;
class ArchiveViewController;
class TaskViewController;
class ViewController;

// The main window: the task view and the archive view of one list, each with its own
// controller, the toolbar and menus, the task picker, the status bar with its progress
// bar, and the tray icon. It watches AppCore and asks the user through the desktop UI
// port.
class TMainFormZEL1298765 : public QMainWindow {
    Q_OBJECT
public:
    enum class View { Tasks, Archives };

    TMainFormZEL1298765(AppCore& core, DesktopUi& ui, QWidget* parent = nullptr);
    ~TMainFormZEL1298765() override;

    View CurrentView() const;
    // Gives the list to the view's controller; nothing when it has it already.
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
    QString TrayTip() const { return tray_.toolTip(); }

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
    void SetUpPicker();
    void OpenSelected();
    void UpdateActions();
    void OnSelectionChanged();

    // Actions.
    void RunSelected();
    // The tray's Stop: every task stops what it does.
    void StopEverything();
    // Actions, tray tip and tray Stop follow what goes on.
    void ShowProgress(const ProgressSnapshot& progress);
    void OpenArchives();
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
    TQSProgressBar* progressBar_ = nullptr;
    std::unique_ptr<TMsgForm> messages_;
    QPointer<LogWindow> logWindow_;
    THelpDay* tips_ = nullptr;
    std::unique_ptr<TaskViewController> taskView_;
    std::unique_ptr<ArchiveViewController> archiveView_;
    // The controller of the view on screen; the other one keeps its state meanwhile.
    ViewController* current_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QAction* trayStop_ = nullptr;
    QSystemTrayIcon tray_;
    QTimer timerCpu_;
    QTimer selectionTexts_;
    // What goes on, as AppCore last said; the status display shows it.
    ProgressSnapshot progress_;
    bool failureShown_ = false;
};

} // namespace vst
