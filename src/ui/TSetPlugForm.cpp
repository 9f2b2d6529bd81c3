/*
 * Shows the plug-ins in a table that is filled anew from the referenced list at each show event,
 * so changes made while the dialog was hidden appear. The list is not copied and must outlive the
 * dialog.
 */
#include "TSetPlugForm.h"

#include "Icons.h"
#include "ui_TSetPlugForm.h"

#include "PluginsList.h"

#include <QPushButton>

namespace vst {

TSetPlugForm::TSetPlugForm(const TPluginsList& plugins, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TSetPlugForm>()), plugins_(plugins) {
    ui_->setupUi(this);
    model_.setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Version"),
                                      QStringLiteral("Class"), QStringLiteral("Order"),
                                      QStringLiteral("File")});
    ui_->LVP->SetSourceModel(&model_);
    ui_->LVP->setSelectionMode(QAbstractItemView::SingleSelection);
    // One width for each header label above, in the same order; the loop's bound of 5 must change
    // with them.
    const int widths[] = {175, 75, 75, 75, 150};
    for (int column = 0; column < 5; ++column)
        ui_->LVP->setColumnWidth(column, widths[column]);
    ui_->buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("Close"));
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TSetPlugForm::~TSetPlugForm() = default;

QString TSetPlugForm::VersionText(int tenths) {
    // 105 splits into 10 and 5 and gives "10.5"; a remainder of zero drops the point.
    const int whole = tenths / 10, tenth = tenths % 10;
    return tenth ? QStringLiteral("%1.%2").arg(whole).arg(qAbs(tenth)) : QString::number(whole);
}

void TSetPlugForm::showEvent(QShowEvent* event) {
    // Removing the rows, rather than clearing the model, keeps the header labels.
    model_.removeRows(0, model_.rowCount());
    const QIcon icon = Icons::Get(QStringLiteral("plugin"));
    for (const TPluginInfo& plugin : plugins_) {
        QList<QStandardItem*> row = {
            new QStandardItem(icon, plugin.Caption), new QStandardItem(VersionText(plugin.Version)),
            new QStandardItem(QString::number(plugin.ClassId)),
            new QStandardItem(QString::number(plugin.Order)), new QStandardItem(plugin.FileName)};
        model_.appendRow(row);
    }
    // Each show goes back to ascending order by name, whatever column was clicked before.
    ui_->LVP->ApplySort(0, 0);
    QDialog::showEvent(event);
}

} // namespace vst
