/*
 * Shows the files of one backup point as a filtered, sorted tree and records what the user picks
 * and where it should go. The tree widget sees only the filter model, so indexes from the
 * selection are mapped back before PointTreeModel is asked for a path. The dialog restores nothing
 * itself: the caller runs it, then reads Chosen and Where.
 */
#include "BrowsePointDialog.h"

#include "PointTreeModel.h"
#include "ui_BrowsePointDialog.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QSortFilterProxyModel>

#include <set>

namespace vst {

BrowsePointDialog::BrowsePointDialog(const QString& archive, const std::vector<CatalogFile>& files,
                                     QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::BrowsePointDialog>()),
      model_(new PointTreeModel(files, this)), filter_(new QSortFilterProxyModel(this)) {
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("Browse ") + QFileInfo(archive).fileName());
    ui_->archive->setText(archive);
    filter_->setSourceModel(model_);
    // Columns are ordered by the model's sort values, not by the text they display.
    filter_->setSortRole(PointTreeModel::SortRole);
    filter_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Keeps a folder visible when something inside it matches; otherwise "report" would hide
    // docs/report.txt along with the folder "docs".
    filter_->setRecursiveFilteringEnabled(true);
    ui_->files->setModel(filter_);
    ui_->files->sortByColumn(PointTreeModel::Name, Qt::AscendingOrder);
    ui_->files->header()->setSectionResizeMode(PointTreeModel::Name, QHeaderView::Stretch);
    ui_->files->header()->setStretchLastSection(false);
    // The point's own folders open up to where its files begin.
    QModelIndex single = filter_->index(0, 0);
    // Goes down while a folder has exactly one child. For home/ann with two files, both folders
    // are expanded, then the invalid index ends the loop.
    while (single.isValid() && filter_->rowCount(single) > 0) {
        ui_->files->expand(single);
        single = filter_->rowCount(single) == 1 ? filter_->index(0, 0, single) : QModelIndex();
    }
    ui_->files->resizeColumnToContents(PointTreeModel::Size);
    ui_->files->resizeColumnToContents(PointTreeModel::Date);

    connect(ui_->filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        filter_->setFilterFixedString(text);
        // Matches inside closed folders would stay out of sight. Clearing the filter leaves the
        // folders as they are.
        if (!text.isEmpty())
            ui_->files->expandAll();
    });
    // Has to come after setModel, which gives the view a new selection model.
    connect(ui_->files->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BrowsePointDialog::ShowChoice);
    connect(ui_->restoreInPlace, &QPushButton::clicked, this,
            [this] { Finish(Destination::OriginalPlace); });
    connect(ui_->restoreToFolder, &QPushButton::clicked, this,
            [this] { Finish(Destination::Folder); });
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &BrowsePointDialog::reject);
    // No selection signal has fired yet, so the buttons and the hint get their first state here.
    ShowChoice();
    ui_->files->setFocus();
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares it.
BrowsePointDialog::~BrowsePointDialog() = default;

// The set drops duplicates and puts the paths in order. A chosen folder gives its own path, not
// one for each file in it.
std::vector<std::string> BrowsePointDialog::Chosen() const {
    std::set<std::string> paths;
    for (const QModelIndex& row : ui_->files->selectionModel()->selectedRows())
        paths.insert(model_->PathOf(filter_->mapToSource(row)));
    return {paths.begin(), paths.end()};
}

void BrowsePointDialog::ShowChoice() {
    const qsizetype count = ui_->files->selectionModel()->selectedRows().size();
    ui_->restoreInPlace->setEnabled(count > 0);
    ui_->restoreToFolder->setEnabled(count > 0);
    ui_->chosen->setText(count == 0 ? QStringLiteral("Choose files and folders to restore.")
                         : count == 1
                             ? QStringLiteral("1 item chosen; a folder brings all it holds.")
                             : QStringLiteral("%1 items chosen; a folder brings all it "
                                              "holds.")
                                   .arg(count));
}

void BrowsePointDialog::Finish(Destination destination) {
    // Stored before accept ends exec, so Where is already right when the caller goes on.
    destination_ = destination;
    accept();
}

} // namespace vst
