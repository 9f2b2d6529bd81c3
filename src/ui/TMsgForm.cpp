/*
 * Collects reports as rows of an item model, message in column 0 and time in column 1, and shows
 * them through a sorting list view. AddReport appends to the model and then calls Present, so a
 * new report brings the window up. The copy path reads the view's model instead of the item model,
 * so the text follows the order on screen.
 */
#include "TMsgForm.h"

#include "Icons.h"
#include "ScreenFit.h"
#include "ui_TMsgForm.h"

#include "Clipboard.h"
#include "LocaleFormat.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace vst {

TMsgForm::TMsgForm(QWidget* parent)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::TMsgForm>()) {
    ui_->setupUi(this);
    setWindowIcon(Icons::Application());
    model_.setHorizontalHeaderLabels({QStringLiteral("Message"), QStringLiteral("Time")});
    ui_->TextMsg->SetSourceModel(&model_);
    ui_->TextMsg->setSelectionMode(QAbstractItemView::SingleSelection);
    ui_->TextMsg->setColumnWidth(0, 420);
    ui_->TextMsg->setColumnWidth(1, 150);
    ui_->TextMsg->SetNaprSort(1);
    // The help page of this window exists only in the Russian edition.
    ui_->Help->hide();
    connect(ui_->Close, &QPushButton::clicked, this, &QWidget::close);
    connect(ui_->Clear, &QPushButton::clicked, this,
            [this] { model_.removeRows(0, model_.rowCount()); });
    connect(ui_->CopyToClipboard, &QPushButton::clicked, this, &TMsgForm::CopyToClipboard);
}

TMsgForm::~TMsgForm() = default;

// The model takes ownership of both items in appendRow. The text doubles as the tool tip, so a
// message wider than its column can still be read whole.
void TMsgForm::AddReport(UiPort::ReportIcon icon, const QString& text, const QDateTime& when) {
    auto* message = new QStandardItem(Icons::Get(icon == UiPort::ReportIcon::Success
                                                     ? QStringLiteral("state-success")
                                                     : QStringLiteral("state-failed")),
                                      text);
    message->setToolTip(text);
    model_.appendRow({message, new QStandardItem(FormatDateTime(when))});
    Present();
}

// Placement happens only while the window is hidden, so one the user has moved stays put when the
// next report arrives.
void TMsgForm::Present() {
    // Where the window manager would put it, it may hang below the screen's edge.
    if (!isVisible())
        PlaceOverParent(*this);
    show();
    raise();
}

QString TMsgForm::ClipboardText() const {
    const QAbstractItemModel* rows = ui_->TextMsg->model();
    QString text;
    for (int row = 0; row < rows->rowCount(); ++row)
        text += rows->index(row, 1).data().toString() + u' ' +
                rows->index(row, 0).data().toString() + u'\r';
    return text;
}

void TMsgForm::CopyToClipboard() {
    CopyTextToClipboard(ClipboardText());
}

// ActivationChange also arrives when the window loses activation; the isActiveWindow test limits
// the sort to gaining it.
void TMsgForm::changeEvent(QEvent* event) {
    // Each activation lists the reports by ascending time.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ui_->TextMsg->ApplySort(1, 0);
    QWidget::changeEvent(event);
}

// A plain QWidget, unlike QDialog, does not close on Escape by itself.
void TMsgForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}

} // namespace vst
