#pragma once

#include <QDialog>
#include <QStandardItemModel>

#include <array>
#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QSpinBox;

namespace Ui {
class TPropTask;
}

namespace vst {

class OffsiteProbe;
class OptionsList;
class PluginPageHost;
class TPluginsList;
class TQSListView;
class TTask;
struct KeepRules;

// The task properties dialog: a task's name, archive naming, backup directory, limits,
// path lists, schedule, warning and password, and the task pages of plug-ins. Fill puts
// the task into the controls, Store takes them back; OK first runs the checks.
class TPropTask : public QDialog {
    Q_OBJECT
public:
    TPropTask(TTask& task, bool newTask, QWidget* parent = nullptr);
    ~TPropTask() override;

    TTask& Task() const { return task_; }
    bool IsNewTask() const { return newTask_; }

    // A new task's proposals: the first free "NewTask <n>" and the temporary folder of
    // the environment.
    void ApplyNewTaskDefaults();
    void Fill();
    void Store();

    // The task pages of plug-ins after the built-in pages; their values go into the
    // task's variables by SavePluginPages.
    void HostPluginPages(const TPluginsList& plugins, const OptionsList& options,
                         QWidget* mainWindow);
    void SavePluginPages();

    // Appends an entry to the path list of the page shown unless it is there already.
    void AddPathEntry(const QString& text);
    // The template collection's result: both lists emptied and filled.
    void ReplaceIncludeAndExclude(const QStringList& include, const QStringList& exclude);
    // The page shown is "Send to" (the file browser then adds folders only).
    bool ShowsSendTo() const;

    void accept() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Construction.
    void SetUpLists();
    void SetUpActions();
    void SetUpButtons();

    // General page.
    void NameDefaults();
    void CheckTitle();
    bool PassesChecks();
    void BrowseFolder(const QString& title, QLineEdit& field);
    void ChangePassword();
    void EnableWarning(bool enabled);
    // The line under the date format that says what the choice means.
    void ShowDateFormatMeaning();
    // Keep group: Last, Daily, Weekly, Monthly in task order, and the line that says
    // what the rules shown do.
    std::array<QSpinBox*, 4> KeepRuleBoxes() const;
    KeepRules KeepRulesShown() const;
    void ShowKeepMeaning();
    void ShowHelp();

    // Lists (PropTaskLists.cpp).
    TQSListView& ShownPathList() const;
    TQSListView* ShownList() const;
    void AddFiles();
    void RemoveSelected(TQSListView& list);
    void RemoveAll(TQSListView& list);
    void AddScheduleEntry();
    void UpdateActions();
    void SortLists();
    void FillPathList(QStandardItemModel& model, const QStringList& lines, bool editable);
    QStringList PathLines(const TQSListView& list) const;
    void FillSchedule();
    void StoreSchedule();
    // The "Send to" list's offsite targets: whether rclone and each remote answer.
    void CheckOffsiteTargets();

    std::unique_ptr<Ui::TPropTask> ui_;
    TTask& task_;
    const bool newTask_;
    QStandardItemModel fileModel_, notModel_, copyModel_, scheduleModel_;
    QAction* addAction_ = nullptr;
    QAction* delAction_ = nullptr;
    QAction* clearAction_ = nullptr;
    QAction* addSh_ = nullptr;
    QAction* delSh_ = nullptr;
    QAction* clSh_ = nullptr;
    QAction* selectAll_ = nullptr;
    QMenu* pathMenu_ = nullptr;
    QMenu* scheduleMenu_ = nullptr;
    std::unique_ptr<PluginPageHost> pages_;
    OffsiteProbe* offsiteProbe_ = nullptr;
};

} // namespace vst
