/*
 * Offers templates as a checkable list and turns the checked ones into include and exclude paths.
 * LoadTemplates must run before ApplyTemplates, because it fills both the list and lines_, the
 * template data behind the rows, and sets the folder used to collect the paths. The menu's actions
 * change only the check marks; nothing reaches the task until ApplyTemplates is called.
 */
#include "TTemplForm.h"

#include "EnterMovesFocus.h"
#include "HelpTopics.h"
#include "TPropTask.h"
#include "ui_TTemplForm.h"

#include "Task.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

namespace vst {

namespace {

constexpr int kTemplatesHelpTopic = 25;

} // namespace

TTemplForm::TTemplForm(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TTemplForm>()) {
    ui_->setupUi(this);
    // The button keeps its OK role under the new caption, so a click on it still raises accepted.
    QPushButton* create = ui_->buttons->button(QDialogButtonBox::Ok);
    create->setText(QStringLiteral("Create"));
    create->setObjectName(QStringLiteral("Create"));
    ui_->buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Cancel"));
    SetUpHelpButton(*ui_->buttons);
    connect(ui_->buttons, &QDialogButtonBox::accepted, this, &TTemplForm::accept);
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &TTemplForm::reject);
    connect(ui_->buttons, &QDialogButtonBox::helpRequested, this,
            [] { OpenHelpTopic(kTemplatesHelpTopic); });

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    const auto action = [this, menu](const char* name, const QString& caption,
                                     const QKeySequence& keys, auto effect) {
        QAction* item = menu->addAction(caption, this, effect);
        item->setObjectName(QString::fromLatin1(name));
        item->setShortcut(keys);
        // Adding the action to the dialog as well lets its shortcut work while the menu is closed.
        addAction(item);
    };
    action("Select", QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A),
           [this] { CheckAll(Qt::Checked); });
    menu->addSeparator();
    action("Clear", QStringLiteral("Clear"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
           [this] { CheckAll(Qt::Unchecked); });
    action("Invert", QStringLiteral("Invert"), QKeySequence(Qt::CTRL | Qt::Key_I),
           [this] { InvertAll(); });
    // The position arrives in the list's viewport coordinates, while popup needs global ones.
    connect(ui_->listTempl, &QWidget::customContextMenuRequested, menu,
            [this, menu](QPoint at) { menu->popup(ui_->listTempl->viewport()->mapToGlobal(at)); });
    InstallEnterMovesFocus(*this);
}

TTemplForm::~TTemplForm() = default;

void TTemplForm::LoadTemplates(const QString& templatesFolder) {
    folder_ = TemplatesFolder(templatesFolder);
    ui_->listTempl->clear();
    // Emptied together with the list, since the rows hold indexes into it.
    lines_.clear();
    for (const TemplateLine& line : SortedTemplateLines(folder_)) {
        auto* item = new QListWidgetItem(line.Caption, ui_->listTempl);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // Taken before the append, so it is the index the line is about to get: 0 for the first.
        // ApplyTemplates finds the line by this number and not by the row's position.
        item->setData(Qt::UserRole, int(lines_.size()));
        lines_.append(line.Line);
    }
}

void TTemplForm::ApplyTemplates(TTask& task, TPropTask& properties) const {
    QList<TLineTempl> chosen;
    for (int row = 0; row < ui_->listTempl->count(); ++row) {
        const QListWidgetItem* item = ui_->listTempl->item(row);
        if (item->checkState() == Qt::Checked)
            chosen.append(lines_[item->data(Qt::UserRole).toInt()]);
    }
    const TemplateLists lists = CollectTemplateLists(chosen, folder_);
    // The task's own lists grow by the collected paths, so a second call would append them again,
    // whereas the lists shown in the properties dialog are replaced by these paths alone.
    task.Include.append(lists.Include);
    task.Exclude.append(lists.Exclude);
    properties.ReplaceIncludeAndExclude(lists.Include, lists.Exclude);
}

void TTemplForm::CheckAll(Qt::CheckState state) {
    for (int row = 0; row < ui_->listTempl->count(); ++row)
        ui_->listTempl->item(row)->setCheckState(state);
}

void TTemplForm::InvertAll() {
    for (int row = 0; row < ui_->listTempl->count(); ++row) {
        QListWidgetItem* item = ui_->listTempl->item(row);
        // A state other than checked turns into checked, so two calls in a row restore the
        // original marks.
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

} // namespace vst
