/*
 * Asks for the folder and layout of a restore and previews the outcome as the user types. Changes
 * to the folder field or the layout button run ShowExample, which maps a few includes onto the
 * folder. The preview, the Browse start folder, accept and Target all resolve the typed text
 * through ChosenFolder, so they agree on the path. OK leads to accept, which makes the folder
 * before the dialog closes.
 */
#include "RestoreToDialog.h"

#include "DesktopUi.h"
#include "EnterMovesFocus.h"
#include "ui_RestoreToDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace vst {
namespace {

// How many includes the example names; the rest follow the same rule.
constexpr qsizetype kExampleIncludes = 3;

} // namespace

RestoreToDialog::RestoreToDialog(const QString& archive, const QStringList& includes,
                                 QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::RestoreToDialog>()), includes_(includes),
      relative_(includes) {
    ui_->setupUi(this);
    ui_->prompt->setText(QStringLiteral("Select the destination directory: ") +
                         QFileInfo(archive).fileName());
    QPushButton* ok = ui_->buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setText(QStringLiteral("&Restore"));
    ui_->buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Cancel"));
    connect(ui_->buttons, &QDialogButtonBox::accepted, this, &RestoreToDialog::accept);
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &RestoreToDialog::reject);
    connect(ui_->browse, &QPushButton::clicked, this, &RestoreToDialog::Browse);
    connect(ui_->folder, &QLineEdit::textChanged, this, [this, ok](const QString& text) {
        ok->setEnabled(!text.trimmed().isEmpty());
        ShowExample();
    });
    connect(ui_->relativePaths, &QRadioButton::toggled, this, &RestoreToDialog::ShowExample);
    // textChanged reports changes only, so the button's first state and the first example are set
    // by hand.
    ok->setEnabled(false);
    InstallEnterMovesFocus(*this);
    ShowExample();
    ui_->folder->setFocus();
}

RestoreToDialog::~RestoreToDialog() = default;

RestoreTarget RestoreToDialog::Target() const {
    return {ChosenFolder(), ui_->relativePaths->isChecked() ? RestoreLayout::RelativeToIncludes
                                                            : RestoreLayout::FullPaths};
}

// "~" and a path without a leading "/" start at the home folder.
QString RestoreToDialog::ChosenFolder() const {
    // With the home folder /home/u, "~/a/../b" becomes /home/u/b and "docs" becomes /home/u/docs.
    // "~bob" matches neither test and is taken as a plain name below the home folder.
    QString text = ui_->folder->text().trimmed();
    if (text == u'~' || text.startsWith(QStringLiteral("~/")))
        text = QDir::homePath() + text.mid(1);
    return QDir::cleanPath(QDir::home().absoluteFilePath(text));
}

void RestoreToDialog::accept() {
    const QString folder = ChosenFolder();
    // mkpath also succeeds when the folder exists already. On failure the dialog stays open, so
    // the user can correct the path.
    if (!QDir().mkpath(folder)) {
        QMessageBox::critical(this, ApplicationTitle(),
                              QStringLiteral("The folder %1 cannot be made.").arg(folder));
        return;
    }
    QDialog::accept();
}

void RestoreToDialog::Browse() {
    const QString start =
        ui_->folder->text().trimmed().isEmpty() ? QDir::homePath() : ChosenFolder();
    const QString folder = QFileDialog::getExistingDirectory(this, ui_->prompt->text(), start);
    // A cancelled chooser returns an empty string and the typed folder is kept. Otherwise setText
    // emits textChanged, which updates the button and the example.
    if (!folder.isEmpty())
        ui_->folder->setText(folder);
}

void RestoreToDialog::ShowExample() {
    const QString folder =
        ui_->folder->text().trimmed().isEmpty() ? QStringLiteral("\u2026") : ChosenFolder();
    const bool relative = ui_->relativePaths->isChecked();
    QStringList lines;
    for (const QString& include : includes_.mid(0, kExampleIncludes)) {
        // Dropping the leading slash lets the path be appended to the folder: /home/u/docs/ is
        // stored as home/u/docs, and with the full layout below /mnt/r it goes to
        // /mnt/r/home/u/docs.
        const QString stored = QDir::cleanPath(include).mid(1);
        const QString below = relative ? relative_.Map(stored) : stored;
        lines << include + QStringLiteral(" \u2192 ") + QDir::cleanPath(folder + u'/' + below);
    }
    if (includes_.size() > kExampleIncludes)
        lines << QStringLiteral("\u2026");
    ui_->example->setText(lines.join(u'\n'));
}

} // namespace vst
