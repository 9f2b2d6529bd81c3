/*
 * Browses one folder at a time and passes chosen paths or typed text to the properties dialog. The
 * list, the combo box and the up button all change folder through ShowFolder, which resets the
 * loaded state and rebuilds the folder chain; the model reads the folder in the background and
 * FolderReady follows. Moving to a row copies its path into the name field, and Add later compares
 * that field with the selected rows to tell an untouched path from edited text.
 */
#include "TSelectFile.h"

#include "EnterMovesFocus.h"
#include "HelpTopics.h"
#include "Icons.h"
#include "TPropTask.h"
#include "ui_TSelectFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QStatusBar>

namespace vst {

namespace {

constexpr int kBrowserHelpTopic = 7;

} // namespace

TSelectFile::TSelectFile(TPropTask& target, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TSelectFile>()), target_(target) {
    ui_->setupUi(this);
    ui_->topRow->setStretch(0, 1);
    model_.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    model_.setReadOnly(true);
    model_.setRootPath(QStringLiteral("/"));
    ui_->ShellListView->setModel(&model_);
    ui_->ShellListView->sortByColumn(0, Qt::AscendingOrder);
    ui_->ShellListView->header()->resizeSection(0, 300);
    connect(&model_, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
        // The model also reports other folders it has read, such as the root set above, so only
        // the folder shown counts.
        if (QDir(path) == QDir(folder_)) {
            loaded_ = true;
            emit FolderReady();
        }
    });
    connect(ui_->ShellListView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TSelectFile::RowChanged);
    connect(ui_->ShellListView, &QAbstractItemView::activated, this, &TSelectFile::OpenRow);
    connect(ui_->ShellComboBox, &QComboBox::activated, this,
            [this](int index) { ShowFolder(ui_->ShellComboBox->itemData(index).toString()); });
    connect(ui_->top, &QPushButton::clicked, this, [this] {
        QDir up(folder_);
        if (up.cdUp())
            ShowFolder(up.absolutePath());
    });
    connect(ui_->add, &QPushButton::clicked, this, &TSelectFile::Add);
    connect(ui_->closebtn, &QPushButton::clicked, this, &TSelectFile::accept);
    connect(ui_->help, &QPushButton::clicked, this, [] { OpenHelpTopic(kBrowserHelpTopic); });
    // Otherwise Enter pressed elsewhere in the dialog could act as a click on this button.
    ui_->add->setDefault(false);
    ui_->add->setAutoDefault(false);
    InstallEnterMovesFocus(*this);
    ShowFolder(QDir::homePath());
}

TSelectFile::~TSelectFile() = default;

void TSelectFile::ShowFolder(const QString& folder) {
    folder_ = QDir(folder).absolutePath();
    // Cleared before the model is given the folder, so a load reported afterwards is not lost.
    loaded_ = false;
    ui_->ShellListView->setRootIndex(model_.setRootPath(folder_));
    ui_->ShellListView->clearSelection();
    FillFolderChain();
}

// The folder shown and every folder above it, deepest first, as the shell's combo box
// offers them.
void TSelectFile::FillFolderChain() {
    QSignalBlocker quiet(ui_->ShellComboBox);
    ui_->ShellComboBox->clear();
    QDir dir(folder_);
    // The folder itself is listed even when it has no parent: /home/a gives /home/a, /home and /,
    // and cdUp then fails at the root. The native text is for display; the item data holds the
    // path that ShowFolder gets.
    do {
        ui_->ShellComboBox->addItem(Icons::Get(QStringLiteral("folder")),
                                    QDir::toNativeSeparators(dir.absolutePath()),
                                    dir.absolutePath());
    } while (dir.cdUp());
    ui_->ShellComboBox->setCurrentIndex(0);
}

void TSelectFile::RowChanged(const QModelIndex& current) {
    if (!current.isValid())
        return;
    const QString path = model_.filePath(current);
    ui_->StatusBar->showMessage(path);
    ui_->FileName->setText(path);
}

void TSelectFile::OpenRow(const QModelIndex& index) {
    if (model_.isDir(index))
        ShowFolder(model_.filePath(index));
}

void TSelectFile::Add() {
    const QString typed = ui_->FileName->text().trimmed();
    const QModelIndex root = ui_->ShellListView->rootIndex();
    const QItemSelectionModel* selection = ui_->ShellListView->selectionModel();
    const bool multi = selection->selectedRows().size() > 1;
    const bool sendTo = target_.ShowsSendTo();
    // An empty field adds nothing: an empty line in a path list would stand for no path.
    // "Send to" takes folders only, also when the field names a file.
    const bool typedFits = !typed.isEmpty() && !(sendTo && QFileInfo(typed).isFile());
    const auto addTyped = [&] {
        if (typedFits)
            target_.AddPathEntry(typed);
    };
    // Each unselected row offers the typed text again, which relies on AddPathEntry dropping
    // duplicates. With one row selected and the field changed to *.bak, the mask is added instead
    // of the row. With several selected, each selected path is added as well as the text. For
    // "Send to", a selected row counts as itself only if the field still holds its path.
    for (int row = 0; row < model_.rowCount(root); ++row) {
        const QModelIndex index = model_.index(row, 0, root);
        const QString path = model_.filePath(index);
        if (!selection->isRowSelected(row, root))
            addTyped();
        else if (sendTo && path != typed)
            addTyped();
        else if (sendTo && model_.isDir(index))
            target_.AddPathEntry(path);
        else if (sendTo)
            continue; // "Send to" takes folders only
        else if (path != typed && !multi)
            addTyped();
        else
            target_.AddPathEntry(path);
    }
}

} // namespace vst
