/*
 * Runs the first-start wizard and turns its answers into one task. The constructor fills the
 * lists, connects the controls and then shows the notes once. The answers stay in the widgets and
 * in the data of the list rows: Choices() gathers them afresh for the summary, the check of the
 * first page and accept(). On accept the folder is prepared first, then the task is added, and
 * only then is the start with the session set up.
 */
#include "FirstStart.h"

#include "Icons.h"
#include "ui_FirstStart.h"

#include "AppCore.h"
#include "NewTaskDefaults.h"
#include "OffsiteProbe.h"
#include "UiPort.h"

#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QStorageInfo>

namespace vst {

namespace {

// Compared with currentId(), so the values must match the page ids of the form: WhatPage is 0 and
// KeepPage is 3.
enum Page { WhatPage, WherePage, WhenPage, KeepPage };
// FolderRole holds a path, RemoteRole is set only on rows for a remote, and LineRole holds an
// index into lines_ and is set only on template rows.
enum Role { FolderRole = Qt::UserRole, RemoteRole, LineRole };

// Small, personal and rarely replaced elsewhere: what a first backup should hold.
bool tickedAtFirst(const QString& templateFile) {
    static const QStringList files{"Documents.tpl", "Pictures.tpl", "Desktop.tpl", "SSH.tpl",
                                   "GnuPG.tpl"};
    return files.contains(templateFile, Qt::CaseInsensitive);
}

QString freeSpaceText(const QString& folder) {
    // The folder may not exist yet: ask the nearest folder above it that does.
    QString existing = folder;
    // Climbs one level at a time: for /mnt/a/b with only /mnt present it tries /mnt/a/b, then
    // /mnt/a, and stops at /mnt. The second condition ends the loop at the root, whose parent path
    // is itself.
    while (!QFileInfo(existing).isDir() && QFileInfo(existing).absolutePath() != existing)
        existing = QFileInfo(existing).absolutePath();
    const QStorageInfo volume(existing);
    if (!volume.isValid())
        return {};
    // Whole megabytes, rounded down: 2,000,000 free bytes give 1 MB.
    return QStringLiteral(" (%1 MB free)").arg(volume.bytesAvailable() / (1024 * 1024));
}

} // namespace

FirstStart::FirstStart(AppCore& core, QWidget* parent, const QString& templatesFolder)
    : QWizard(parent), ui_(std::make_unique<Ui::FirstStart>()), core_(core),
      remotes_(new OffsiteProbe(this)) {
    ui_->setupUi(this);
    setWindowIcon(Icons::Application());
    setPixmap(QWizard::LogoPixmap, Icons::Application().pixmap(48, 48));
    setButtonText(QWizard::CancelButton, QStringLiteral("&Skip"));
    setButtonText(QWizard::FinishButton, QStringLiteral("&Create"));
    // Both lists are filled before the signals are connected, so the preselected place does not
    // call ShowPlace() from here; the three Show calls below set the first texts instead.
    FillWhat(templatesFolder);
    FillWhere();
    connect(ui_->AddFolder, &QPushButton::clicked, this, &FirstStart::AddFolderToBackUp);
    connect(ui_->OtherFolder, &QPushButton::clicked, this, &FirstStart::ChooseOtherFolder);
    connect(ui_->listWhere, &QListWidget::currentRowChanged, this, &FirstStart::ShowPlace);
    connect(remotes_, &OffsiteProbe::RemotesListed, this, &FirstStart::AddRemotes);
    connect(ui_->Daily, &QRadioButton::toggled, this, &FirstStart::ShowWhen);
    connect(ui_->StartWithSession, &QCheckBox::toggled, this, &FirstStart::ShowWhen);
    for (QSpinBox* box : {ui_->KeepDaily, ui_->KeepWeekly, ui_->KeepMonthly, ui_->MaxSize})
        connect(box, &QSpinBox::valueChanged, this, &FirstStart::ShowSummary);
    ShowPlace();
    ShowWhen();
    ShowSummary();
    // Asked for last, when RemotesListed is already connected, so an early answer is not lost.
    remotes_->ListRemotes();
}

// Defined here because unique_ptr needs the complete Ui::FirstStart to delete it, and the header
// only declares that class.
FirstStart::~FirstStart() = default;

void FirstStart::FillWhat(const QString& templatesFolder) {
    // Kept because Choices() needs the same folder again to collect the lists of the ticked
    // templates.
    templatesFolder_ = TemplatesFolder(templatesFolder);
    for (const TemplateLine& line : SortedTemplateLines(templatesFolder_)) {
        auto* item = new QListWidgetItem(line.Caption, ui_->listWhat);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(tickedAtFirst(line.Line.TemplateFile) ? Qt::Checked : Qt::Unchecked);
        // The size before the append is the index of the line about to be added: the first row
        // gets 0, the second 1.
        item->setData(LineRole, int(lines_.size()));
        lines_.append(line.Line);
    }
    if (lines_.isEmpty())
        ui_->pageWhat->setSubTitle(QStringLiteral("Vestary found none of the usual folders on "
                                                  "this computer. Add the folders your backup "
                                                  "should hold."));
}

void FirstStart::AddFolderToBackUp() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Add a folder"), QDir::homePath());
    if (folder.isEmpty())
        return;
    auto* item = new QListWidgetItem(QDir::toNativeSeparators(folder), ui_->listWhat);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    // With no LineRole set, Choices() takes this row for a plain folder. The path is stored as the
    // dialog gave it; native separators are for display only.
    item->setData(FolderRole, folder);
    ui_->listWhat->setCurrentItem(item);
}

void FirstStart::FillWhere() {
    const QString title = DefaultTitle(FirstTaskName());
    // The order of the places matters: with two or more of them row 1 is preselected, with one it
    // is row 0.
    for (const BackupPlace& place : BackupPlaces(title)) {
        auto* item = new QListWidgetItem(Icons::Get(QStringLiteral("folder")), place.Caption,
                                         ui_->listWhere);
        item->setData(FolderRole, place.Folder);
    }
    // A drive is the better guard against a broken disk, so it comes first when there is one.
    ui_->listWhere->setCurrentRow(ui_->listWhere->count() > 1 ? 1 : 0);
}

// Runs when the probe reports, perhaps after the user has already picked a place. The rows go at
// the end and the current row is left as it is.
void FirstStart::AddRemotes(const QStringList& names) {
    const QString title = DefaultTitle(FirstTaskName());
    const QString local = QDir::cleanPath(ProposedBackupFolder(title));
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(Icons::Get(QStringLiteral("folder")),
                                         QStringLiteral("On the rclone remote \"%1\"").arg(name),
                                         ui_->listWhere);
        // A remote row carries a local folder too, since the archives are made there and then
        // copied. ChosenFolder() is therefore filled for such a row as well.
        item->setData(FolderRole, local);
        item->setData(RemoteRole, name);
    }
}

void FirstStart::ChooseOtherFolder() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Where to keep the archives"), QDir::homePath());
    if (folder.isEmpty())
        return;
    auto* item = new QListWidgetItem(Icons::Get(QStringLiteral("folder")),
                                     QDir::toNativeSeparators(folder), ui_->listWhere);
    item->setData(FolderRole, folder);
    ui_->listWhere->setCurrentItem(item);
}

QString FirstStart::ChosenFolder() const {
    const QListWidgetItem* item = ui_->listWhere->currentItem();
    return item ? item->data(FolderRole).toString() : QString();
}

// A row without RemoteRole gives an invalid variant, which turns into an empty string: empty means
// that no remote copy is wanted.
QString FirstStart::ChosenRemote() const {
    const QListWidgetItem* item = ui_->listWhere->currentItem();
    return item ? item->data(RemoteRole).toString() : QString();
}

void FirstStart::ShowPlace() {
    // A problem reported by BackToPlace() concerned the earlier choice, so it goes as soon as
    // another row is chosen.
    ui_->whereProblem->clear();
    const QString folder = ChosenFolder();
    if (folder.isEmpty()) {
        ui_->whereNote->clear();
        return;
    }
    // Both values go in with one arg call, so a folder name that contains "%1" is not taken for a
    // placeholder.
    QString note = QStringLiteral("The archives go to %1%2.")
                       .arg(QDir::toNativeSeparators(folder), freeSpaceText(folder));
    const QString remote = ChosenRemote();
    if (!remote.isEmpty())
        note += QStringLiteral(" A copy of each one goes to %1.")
                    .arg(RemoteCopyTarget(remote, DefaultTitle(FirstTaskName())));
    ui_->whereNote->setText(note);
}

// Ticking StartWithSession below may call this method again through its toggled signal. The inner
// call finds the box ticked already, so it goes no deeper.
void FirstStart::ShowWhen() {
    const bool atLogin = ui_->AtLogin->isChecked();
    ui_->Time->setEnabled(!atLogin);
    // Logging in only starts a backup when the program starts with the session.
    if (atLogin)
        ui_->StartWithSession->setChecked(true);
    // At login the box is ticked and locked. Going back to a daily time unlocks it but leaves the
    // tick.
    ui_->StartWithSession->setEnabled(!atLogin);
    if (atLogin)
        ui_->whenNote->setText(QStringLiteral(
            "The first time you log in each day, a backup runs (or at midnight, when the "
            "computer is on then)."));
    else if (ui_->StartWithSession->isChecked())
        ui_->whenNote->setText(QStringLiteral(
            "When the computer is off at that time, the backup runs the next time you log in."));
    else
        ui_->whenNote->setText(QStringLiteral(
            "Vestary must be running at that time, or that day's backup is skipped."));
}

void FirstStart::ShowSummary() {
    // A count of 0 drops its rule from the sentence: 7 daily, 4 weekly and 0 monthly read "7 days,
    // 4 weeks". With all three at 0 only the size limit is described.
    const FirstTaskChoices choices = Choices();
    QStringList rules;
    if (choices.Keep.Daily > 0)
        rules << QStringLiteral("%1 days").arg(choices.Keep.Daily);
    if (choices.Keep.Weekly > 0)
        rules << QStringLiteral("%1 weeks").arg(choices.Keep.Weekly);
    if (choices.Keep.Monthly > 0)
        rules << QStringLiteral("%1 months").arg(choices.Keep.Monthly);
    const QString room = QStringLiteral("%1 MB").arg(choices.MaxSizeMb);
    ui_->Summary->setText(
        rules.isEmpty()
            ? QStringLiteral("Archives are kept until they need more than %1; then the oldest go. "
                             "The newest always stays.")
                  .arg(room)
            : QStringLiteral("You can go back to the state of any of the last %1, as long as "
                             "the archives fit in %2. The newest always stays.")
                  .arg(rules.join(QStringLiteral(", ")), room));
}

FirstTaskChoices FirstStart::Choices() const {
    FirstTaskChoices choices;
    QList<TLineTempl> chosen;
    for (int row = 0; row < ui_->listWhat->count(); ++row) {
        const QListWidgetItem* item = ui_->listWhat->item(row);
        if (item->checkState() != Qt::Checked)
            continue;
        if (item->data(LineRole).isValid())
            chosen.append(lines_[item->data(LineRole).toInt()]);
        else
            choices.Include << item->data(FolderRole).toString() + QStringLiteral("/*.*");
    }
    const TemplateLists lists = CollectTemplateLists(chosen, templatesFolder_);
    // The patterns of the templates come before those of the added folders, whatever the order of
    // the rows.
    choices.Include = lists.Include + choices.Include;
    choices.Exclude = lists.Exclude;
    choices.Folder = ChosenFolder();
    choices.Remote = ChosenRemote();
    choices.Schedule =
        ui_->AtLogin->isChecked() ? FirstTaskChoices::When::AtLogin : FirstTaskChoices::When::Daily;
    // Read even when AtLogin is chosen and the field is disabled, so the time alone does not tell
    // which schedule was picked; Schedule does.
    choices.Time = ui_->Time->time();
    choices.Keep.Daily = ui_->KeepDaily->value();
    choices.Keep.Weekly = ui_->KeepWeekly->value();
    choices.Keep.Monthly = ui_->KeepMonthly->value();
    choices.MaxSizeMb = static_cast<std::uint32_t>(ui_->MaxSize->value());
    return choices;
}

bool FirstStart::validateCurrentPage() {
    // The test looks at the collected patterns, not at the ticks, so ticked templates that yield
    // no pattern also keep the user on this page.
    if (currentId() == WhatPage && Choices().Include.isEmpty()) {
        Ui().ShowMessage(QStringLiteral("Tick at least one item to back up, or add a folder."),
                         UiPort::Icon::Warning);
        return false;
    }
    if (currentId() == WherePage && ChosenFolder().isEmpty()) {
        Ui().ShowMessage(QStringLiteral("Choose where to keep the archives."),
                         UiPort::Icon::Warning);
        return false;
    }
    return QWizard::validateCurrentPage();
}

void FirstStart::BackToPlace(const QString& problem) {
    // Needs a current page that comes after WherePage: from KeepPage it takes two steps, through
    // WhenPage. Called from any earlier page, the loop would not get there.
    while (currentId() != WherePage)
        back();
    ui_->whereProblem->setText(
        QStringLiteral("This place cannot be used: %1. Choose another one.").arg(problem));
}

void FirstStart::accept() {
    const FirstTaskChoices choices = Choices();
    // The folder comes first because a problem with it must leave no task behind. The user returns
    // to the place page with the other answers intact.
    if (const auto problem = PrepareFirstTaskFolder(choices.Folder)) {
        BackToPlace(*problem);
        return;
    }
    std::unique_ptr<TTask> task = MakeFirstTask(choices);
    // When the task is not added the wizard stays open, and nothing is changed about the start
    // with the session.
    if (!core_.AddTask(task))
        return;
    if (ui_->StartWithSession->isChecked()) {
        // The task exists by now, so a failure here only brings a warning and the wizard still
        // closes.
        try {
            EnableRunAtLogin(core_.Options());
        } catch (const std::exception& error) {
            Ui().ShowMessage(QString::fromLocal8Bit(error.what()), UiPort::Icon::Warning);
        }
    }
    QWizard::accept();
}

std::unique_ptr<FirstStart> OfferFirstTask(AppCore& core, std::function<void()> then) {
    if (core.Tasks().Count() > 0)
        return nullptr;
    auto assistant = std::make_unique<FirstStart>(core);
    // finished is emitted on "Create" and on "Skip" alike. The assistant is the context of the
    // connection, so nothing is called once it is gone.
    QObject::connect(assistant.get(), &QDialog::finished, assistant.get(), std::move(then));
    // show() returns at once, so the caller must keep the returned pointer as long as the window
    // is needed; dropping it destroys the assistant.
    assistant->show();
    return assistant;
}

} // namespace vst
