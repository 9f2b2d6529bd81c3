// The task properties dialog: construction, the mapping between controls and task
// fields, the General page and the checks at OK.
#include "TPropTask.h"

#include "EnterMovesFocus.h"
#include "HelpTopics.h"
#include "Icons.h"
#include "PluginPageHost.h"
#include "TaskPassword.h"
#include "ui_TPropTask.h"

#include "ArchiveNaming.h"
#include "Environment.h"
#include "NewTaskDefaults.h"
#include "Options.h"
#include "Paths.h"
#include "PluginStages.h"
#include "Task.h"
#include "TaskNames.h"
#include "TaskPasswordStore.h"
#include "TaskRules.h"
#include "UiPort.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <array>
#include <cmath>

namespace vst {

namespace {

// Help topics of the built-in pages, in page order.
constexpr int pageHelpTopics[] = {5, 6, 8, 9, 10, 11};
// Must equal the number of entries in pageHelpTopics: page indexes 0 to 5 look up that table, and
// indexes from 6 on belong to plug-in pages.
constexpr int kBuiltInPages = 6;

// TEMP, else TMP, else the system's temporary folder.
QString environmentTempFolder() {
    // A variable holding only spaces counts as unset, so the search goes on to the next name. The
    // value itself is returned untrimmed.
    for (const char* name : {"TEMP", "TMP"})
        if (const QString value = GetEnvVar(QString::fromLatin1(name)); !value.trimmed().isEmpty())
            return value;
    return TempFolder();
}

// Drops one trailing slash, so "/data/" becomes "/data". The size test keeps the root "/" from
// turning into an empty path.
QString withoutTrailingSeparator(const QString& path) {
    return path.size() > 1 && path.endsWith(u'/') ? path.chopped(1) : path;
}

} // namespace

// Holds the task by reference and builds the controls without reading its fields into them; Fill
// does that, and Store writes them back. Neither is called from here or from accept, so the owner
// of the dialog has to call them.
TPropTask::TPropTask(TTask& task, bool newTask, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TPropTask>()), task_(task), newTask_(newTask) {
    ui_->setupUi(this);
    ui_->buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OK"));
    ui_->buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Cancel"));
    SetUpHelpButton(*ui_->buttons);
    connect(ui_->buttons, &QDialogButtonBox::accepted, this, &TPropTask::accept);
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &TPropTask::reject);
    connect(ui_->buttons, &QDialogButtonBox::helpRequested, this, &TPropTask::ShowHelp);
    // Kept for the task file only.
    for (QWidget* hidden : std::initializer_list<QWidget*>{ui_->NotSubDir, ui_->Options})
        hidden->hide();
    // Zero means no limit on the number of lines; the length is limited by characters in
    // SetUpButtons.
    ui_->TextWarning->document()->setMaximumBlockCount(0);
    SetUpLists();
    SetUpActions();
    SetUpButtons();
    InstallEnterMovesFocus(*this);
    ui_->Pages->setCurrentIndex(0);
    ui_->taskName->setFocus();
}

TPropTask::~TPropTask() = default;

// The meaning texts under the date format and the keep rules depend on several controls, so each
// control that feeds a text refreshes it: the date format feeds both, the mode only the first, the
// rule boxes only the second.
void TPropTask::SetUpButtons() {
    connect(ui_->taskName, &QLineEdit::editingFinished, this, &TPropTask::NameDefaults);
    connect(ui_->Test, &QPushButton::clicked, this, &TPropTask::CheckTitle);
    connect(ui_->passButton, &QPushButton::clicked, this, &TPropTask::ChangePassword);
    connect(ui_->IsWarning, &QCheckBox::toggled, this, &TPropTask::EnableWarning);
    connect(ui_->pathBrowse, &QToolButton::clicked, this,
            [this] { BrowseFolder(QStringLiteral("Backup directory:"), *ui_->path); });
    connect(ui_->tempPathBrowse, &QToolButton::clicked, this,
            [this] { BrowseFolder(QStringLiteral("Temporary folder:"), *ui_->tempPath); });
    connect(ui_->DTFormat, &QComboBox::currentIndexChanged, this, [this] {
        ShowDateFormatMeaning();
        ShowKeepMeaning();
    });
    for (QSpinBox* rule : KeepRuleBoxes())
        connect(rule, &QSpinBox::valueChanged, this, &TPropTask::ShowKeepMeaning);
    // The age of a chain's full backup means nothing to full backups.
    connect(ui_->Mode, &QComboBox::currentIndexChanged, this, [this](int mode) {
        // Index 0 is the full-backup mode, the same test that Fill and ShowDateFormatMeaning use.
        ui_->FullEvery->setEnabled(mode != 0);
        ShowDateFormatMeaning();
    });
    // At most 10240 characters of warning text.
    connect(ui_->TextWarning, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = ui_->TextWarning->toPlainText();
        // setPlainText emits textChanged again, so this handler runs a second time; by then the
        // text has exactly 10240 characters and the test ends the recursion.
        if (text.size() > 10240)
            ui_->TextWarning->setPlainText(text.left(10240));
    });
}

// Fill leaves these two fields alone when a new task has no name or temporary path of its own, so
// defaults set before Fill survive it.
void TPropTask::ApplyNewTaskDefaults() {
    ui_->taskName->setText(UniqueTaskName(QStringLiteral("NewTask")));
    ui_->tempPath->setText(environmentTempFolder());
}

void TPropTask::Fill() {
    ui_->Title->setText(task_.ArcName);
    // Values from the task may lie outside the list. Clamping turns 12 into 9 and -1 into 0, so an
    // entry is always selected.
    ui_->DTFormat->setCurrentIndex(std::clamp(task_.DTFormat, 0, 9));
    if (!newTask_ || !task_.TaskName.isEmpty())
        ui_->taskName->setText(task_.TaskName);
    ui_->path->setText(task_.TargetPath);
    if (!newTask_ || !task_.TemporaryPath.trimmed().isEmpty())
        ui_->tempPath->setText(task_.TemporaryPath);
    ui_->CompressLevel->setCurrentIndex(std::clamp(task_.CompressionLevel, 0, 9));
    ui_->Mode->setCurrentIndex(std::clamp(task_.Mode, 0, 2));
    ui_->FullEvery->setValue(task_.FullEvery);
    ui_->FullEvery->setEnabled(ui_->Mode->currentIndex() != 0);
    ui_->IsWarning->setChecked(task_.IsWarning);
    // Called directly because toggled fires only on a change: if the box already had the task's
    // value, the warning fields would otherwise keep their old enabled state.
    EnableWarning(task_.IsWarning);
    ui_->NotSubDir->setChecked(task_.NotSubDir);
    ui_->Verify->setChecked(task_.Verify);
    ui_->Aes->setChecked(task_.UsesAes());
    // A saved index beyond the pages present now falls back to the first page. HostPluginPages
    // tries it again once the plug-in pages have been added.
    ui_->Pages->setCurrentIndex(task_.Tab >= 0 && task_.Tab < ui_->Pages->count() ? task_.Tab : 0);
    ui_->TextWarning->setPlainText(task_.TextWarning.join(u'\n'));
    ui_->MinWarning->setValue(task_.MinWarning);
    ui_->MaxSize->setValue(task_.MaxSize);
    // The order has to match KeepRuleBoxes, since the loop pairs value and box by position alone.
    const std::array<int, 4> keep = {task_.Keep.Last, task_.Keep.Daily, task_.Keep.Weekly,
                                     task_.Keep.Monthly};
    for (std::size_t rule = 0; rule < keep.size(); ++rule)
        KeepRuleBoxes()[rule]->setValue(keep[rule]);
    ShowDateFormatMeaning();
    ShowKeepMeaning();
    FillPathList(fileModel_, task_.Include, true);
    FillPathList(notModel_, task_.Exclude, true);
    FillPathList(copyModel_, task_.CopyTo, false);
    FillSchedule();
}

// Copies the controls into the task without checking them, so it relies on PassesChecks having
// run. The password is absent here because ChangePassword stores it on its own path.
void TPropTask::Store() {
    task_.ArcName = ui_->Title->text();
    task_.DTFormat = ui_->DTFormat->currentIndex();
    task_.TaskName = ui_->taskName->text().trimmed();
    task_.TargetPath = withoutTrailingSeparator(ui_->path->text());
    task_.TemporaryPath = ui_->tempPath->text();
    task_.CompressionLevel = ui_->CompressLevel->currentIndex();
    task_.Mode = ui_->Mode->currentIndex();
    task_.FullEvery = ui_->FullEvery->value();
    task_.IsWarning = ui_->IsWarning->isChecked();
    task_.NotSubDir = ui_->NotSubDir->isChecked();
    task_.Verify = ui_->Verify->isChecked();
    task_.Encryption = ui_->Aes->isChecked() ? kEncryptionAes256 : kEncryptionTraditional;
    task_.Tab = ui_->Pages->currentIndex();
    const QString warning = ui_->TextWarning->toPlainText();
    // Splitting an empty string yields one empty line, not none, so an empty text is turned into
    // an empty list explicitly.
    task_.TextWarning = warning.isEmpty() ? TIniStringList{} : TIniStringList(warning.split(u'\n'));
    task_.MinWarning = static_cast<std::uint16_t>(ui_->MinWarning->value());
    // Drops the fraction rather than rounding: 12.7 is stored as 12.
    task_.MaxSize = static_cast<std::uint32_t>(std::trunc(ui_->MaxSize->value()));
    task_.Keep = KeepRulesShown();
    task_.Include = TIniStringList(PathLines(*ui_->ListFile));
    task_.Exclude = TIniStringList(PathLines(*ui_->ListNot));
    task_.CopyTo = TIniStringList(PathLines(*ui_->ListCopy));
    StoreSchedule();
}

// The page host works on task_.Vars directly, and the callback captures options by reference, so
// both must outlive any use of them by the host. The callback fills the system variables of the
// task being edited.
void TPropTask::HostPluginPages(const TPluginsList& plugins, const OptionsList& options,
                                QWidget* mainWindow) {
    pages_ =
        std::make_unique<PluginPageHost>(PluginPageHost::Kind::TaskPage, *this, *ui_->Pages,
                                         *ui_->buttons->button(QDialogButtonBox::Ok), task_.Vars);
    pages_->HostPages(plugins, mainWindow, [this, &options] { FillSysVars(task_, options); });
    // The last page shown may be a plug-in's, which exists only now.
    if (task_.Tab >= kBuiltInPages && task_.Tab < ui_->Pages->count())
        ui_->Pages->setCurrentIndex(task_.Tab);
}

// Does nothing when HostPluginPages was not called.
void TPropTask::SavePluginPages() {
    if (pages_)
        pages_->SavePages();
}

// Last, daily, weekly, monthly: Fill depends on this order.
std::array<QSpinBox*, 4> TPropTask::KeepRuleBoxes() const {
    return {ui_->KeepLast, ui_->KeepDaily, ui_->KeepWeekly, ui_->KeepMonthly};
}

KeepRules TPropTask::KeepRulesShown() const {
    return {ui_->KeepLast->value(), ui_->KeepDaily->value(), ui_->KeepWeekly->value(),
            ui_->KeepMonthly->value()};
}

void TPropTask::ShowDateFormatMeaning() {
    ui_->DTFormatMeaning->setText(
        DateFormatMeaning(ui_->DTFormat->currentIndex(), ui_->Mode->currentIndex() != 0));
}

// The first matching case wins, so the order goes from the broadest obstacle to the normal case.
// Format 1 with a daily rule of 7 gets the hint about months; format 1 with only a monthly rule of
// 12 passes that test and gets the general text.
void TPropTask::ShowKeepMeaning() {
    const KeepRules rules = KeepRulesShown();
    const int format = ui_->DTFormat->currentIndex();
    QString text;
    if (!rules.Any())
        text = QStringLiteral("With every rule off, the size limit alone decides what is deleted.");
    else if (format == 0)
        text = QStringLiteral("This date format keeps a single archive: the rules have nothing "
                              "to choose from.");
    else if (format == 1 && (rules.Daily > 0 || rules.Weekly > 0))
        text = QStringLiteral("One archive per month leaves the day and week rules little to "
                              "keep: choose a date format with the day.");
    else
        text = QStringLiteral("Archives no rule keeps are deleted after each run without errors; "
                              "the newest stays.");
    ui_->KeepMeaning->setText(text);
}

// Runs when editing of the name ends. Only empty fields are filled, so a title or folder already
// entered survives a later change of the name.
void TPropTask::NameDefaults() {
    const QString name = ui_->taskName->text();
    if (ui_->Title->text().isEmpty())
        ui_->Title->setText(DefaultTitle(name));
    if (ui_->path->text().isEmpty())
        ui_->path->setText(DefaultBackupFolder(name));
}

// Shows the title joined with the suffix of the chosen date format, or the reason why the title is
// refused.
void TPropTask::CheckTitle() {
    const QString title = ui_->Title->text();
    if (const auto problem = TaskTitleProblem(title)) {
        Ui().ShowMessage(*problem, UiPort::Icon::Error);
        return;
    }
    Ui().ShowMessage(title + DateSuffix(ui_->DTFormat->currentIndex()), UiPort::Icon::Information);
}

// Checks one thing at a time and stops at the first refusal, so the user sees a single message.
// The task itself is not changed here; a refusal about a General page field also leads the user to
// that field.
bool TPropTask::PassesChecks() {
    const QString name = ui_->taskName->text().trimmed();
    // Returns false each time, so a check can report and fail in one return statement.
    const auto refuse = [](const QString& message) {
        Ui().ShowMessage(message, UiPort::Icon::Error);
        return false;
    };
    // The page is switched first, since a field on a page that is not showing cannot visibly take
    // the focus.
    const auto refuseOnGeneral = [this, &refuse](QWidget& field, const QString& message) {
        ui_->Pages->setCurrentWidget(ui_->common);
        field.setFocus();
        return refuse(message);
    };
    if (const auto problem = TaskNameProblem(name))
        return refuse(*problem);
    // Case is ignored, so changing "Daily" to "daily" is not a rename and the task does not
    // collide with its own name. A new task is checked whatever its name.
    const bool renamed = name.compare(task_.TaskName.trimmed(), Qt::CaseInsensitive) != 0;
    if ((newTask_ || renamed) && TaskNameTaken(name))
        return refuse(QStringLiteral("A task name must be unique!"));
    const QString title = ui_->Title->text();
    if (const auto problem = TaskTitleProblem(title))
        return refuse(*problem);
    const QString target = ui_->path->text().trimmed();
    if (const auto clash =
            ArchiveNameClash(newTask_ ? QString() : task_.TaskName, title,
                             ui_->DTFormat->currentIndex(), target, PathLines(*ui_->ListCopy)))
        return refuseOnGeneral(*ui_->Title, *clash);
    if (const auto problem =
            ChainNamingProblem(ui_->Mode->currentIndex(), ui_->DTFormat->currentIndex()))
        return refuseOnGeneral(*ui_->DTFormat, *problem);
    // A nonzero result means failure here, hence the refusal on true.
    if (PrepareBackupFolder(target))
        return refuseOnGeneral(*ui_->path, QStringLiteral("The destination folder doesn't exist!"));
    // A missing temporary folder is replaced rather than refused, and so is an empty field.
    // Changing the control is enough, because Store reads the path from it.
    if (!QFileInfo(ui_->tempPath->text().trimmed()).isDir())
        ui_->tempPath->setText(TempFolder());
    return true;
}

// When a check fails the base method is not called, and the dialog stays open with everything
// typed.
void TPropTask::accept() {
    if (PassesChecks())
        QDialog::accept();
}

// QDialog routes both accept and reject through done, so this runs on Cancel too. A warning of
// spaces or blank lines counts as none; unticking the box here makes a later Store record the
// warning as off.
void TPropTask::done(int result) {
    if (ui_->TextWarning->toPlainText().trimmed().isEmpty())
        ui_->IsWarning->setChecked(false);
    QDialog::done(result);
}

// Cancelling the folder dialog returns an empty string, which must not wipe the path already in
// the field.
void TPropTask::BrowseFolder(const QString& title, QLineEdit& field) {
    const QString chosen = QFileDialog::getExistingDirectory(this, title, field.text());
    if (!chosen.isEmpty())
        field.setText(chosen);
}

// The new password goes to the task through the callback instead of waiting for Store. hasFile is
// worked out beforehand from the task's own name, not from the name field, which may hold text not
// yet accepted.
void TPropTask::ChangePassword() {
    // A new task has no name, and no file, until the dialog is accepted.
    const bool hasFile = !task_.TaskName.trimmed().isEmpty();
    ChangeTaskPassword(
        this, task_.Password,
        [this, hasFile](const QString& password) {
            return StoreTaskPassword(task_, password, hasFile);
        },
        UiPort::Icon::Warning);
}

void TPropTask::EnableWarning(bool enabled) {
    ui_->TextWarning->setEnabled(enabled);
    ui_->MinWarning->setEnabled(enabled);
}

// Built-in pages take their topic from the table, so page 2 opens topic 8. Later pages ask the
// plug-in host, and 0 is passed when there is no host.
void TPropTask::ShowHelp() {
    const int page = ui_->Pages->currentIndex();
    OpenHelpTopic(page < kBuiltInPages ? pageHelpTopics[page]
                  : pages_             ? pages_->HelpContextOf(page)
                                       : 0);
}

// Runs on each show, so the lists are sorted again whenever the dialog appears.
void TPropTask::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    SortLists();
    for (QToolButton* browse : {ui_->pathBrowse, ui_->tempPathBrowse})
        browse->setIcon(Icons::Get(QStringLiteral("folder")));
}

} // namespace vst
