#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

class QAbstractItemModel;
class QAction;
class QHelpEvent;
class QMenu;
class QMenuBar;
class QModelIndex;
class QWidget;

namespace Ui {
class TMainFormZEL1298765;
}

namespace vst {

class AppCore;
class IniFile;
class TQSProgressBar;
struct ProgressSnapshot;

// What the views of the main window share: the list, the status bar, the picker and the
// actions of the form, and the progress bar over the status bar.
struct MainViewParts {
    AppCore& Core;
    Ui::TMainFormZEL1298765& Form;
    TQSProgressBar& ProgressBar;
};

// Where a view keeps its columns in section Form of vst.ini.
struct ColumnKeys {
    // The width of column N is under <widthPrefix>N].
    const char* WidthPrefix;
    const char* SortColumn;
    const char* SortDirection;
};

// One view of the main window's list: it owns its model, its columns with their widths
// and sort, its actions with their enable rules, its status texts and its menus. The
// window swaps the views; only the one on screen touches the list and the status bar.
class ViewController : public QObject {
    Q_OBJECT
public:
    ViewController(const MainViewParts& parts, QAbstractItemModel& model, std::vector<int> widths,
                   ColumnKeys keys, QList<QAction*> actions);

    // Adds the view's menu to the menu bar and makes its context menu, a child of the
    // window so that it is found by name.
    void AddMenus(QMenuBar* bar, QWidget* window);
    // Takes the list: the view's model, widths, sort, actions and menu.
    void Enter();
    // Gives the list up, remembering the widths and the sort the user left.
    void Leave();
    bool OnScreen() const { return onScreen_; }

    void LoadColumns(const IniFile& ini);
    void SaveColumns(IniFile& ini);
    // A header click the user made becomes the view's remembered sort.
    void TakeSortFromList();

    void UpdateActions();
    // The selection changed: the enable rules and the selection texts follow.
    void SelectionChanged();
    QMenu* ContextMenu() const { return popup_; }

    // Negative, zero or positive for two rows of the view's model.
    virtual int Compare(const QModelIndex& a, const QModelIndex& b);
    // The status display the progress timer refreshes.
    virtual void ShowStatus(const ProgressSnapshot& progress) = 0;
    // The task Stop acts on: the first selected task, or the one whose archives show.
    virtual QString TaskKey() const = 0;
    // Enter or a double click on the selected rows.
    virtual void Activate() = 0;
    // A tool tip over the list; false when the list's own tips apply.
    virtual bool ShowToolTip(const QHelpEvent&) { return false; }
    // The window became the active one.
    virtual void WindowActivated() {}

protected:
    // The model's rows that are selected, in the order the list shows them.
    QList<int> SelectedRows() const;
    void ApplySort();
    // Shows the bar with the hint as its text and tip, the percent put in for its "%1".
    void ShowProgress(double progress, const QString& hint);
    static QString Grouped(std::uint64_t bytes);

    MainViewParts parts_;

private:
    // Fills the context menu and returns the view's menu on the bar.
    virtual QMenu* BuildMenus(QMenuBar* bar, QMenu& popup) = 0;
    // The view's own state after it took the list.
    virtual void Entered() = 0;
    virtual void EnableActions(const QList<int>& selected) = 0;
    virtual void ShowSelection(const QList<int>&) {}
    void RememberColumns();
    void ShowOwnParts(bool shown);

    QAbstractItemModel& model_;
    std::vector<int> widths_;
    ColumnKeys keys_;
    QList<QAction*> actions_;
    QMenu* barMenu_ = nullptr;
    QMenu* popup_ = nullptr;
    int sortColumn_ = 0;
    int sortDirection_ = 0;
    bool onScreen_ = false;
};

} // namespace vst
