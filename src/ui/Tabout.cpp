/*
 * Fills a dialog built from its form with the application icon, an enlarged product name, the
 * version line and the home page link, then fixes its size.
 */
#include "Tabout.h"

#include "BuildInfo.h"
#include "Icons.h"
#include "ui_Tabout.h"

namespace vst {

Tabout::Tabout(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::Tabout>()) {
    ui_->setupUi(this);
    setWindowIcon(Icons::Application());
    ui_->Picture->setPixmap(Icons::Application().pixmap(116, 116));
    QFont product = ui_->Product->font();
    product.setPointSizeF(product.pointSizeF() * 1.8);
    product.setBold(true);
    ui_->Product->setFont(product);
    ui_->Version->setText(QStringLiteral(VST_VERSION_LINE));
    ui_->HomePage->SetUrl(QStringLiteral(VST_HOME_PAGE));
    ui_->HomePage->setText(QStringLiteral(VST_HOME_PAGE));
    connect(ui_->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Comes last because the size hint depends on the fonts and texts set above.
    setFixedSize(sizeHint());
}

Tabout::~Tabout() = default;

} // namespace vst
