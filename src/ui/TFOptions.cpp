/*
 * Shows the program's settings and writes them back on OK. The constructor loads the controls
 * through Fill before it connects the monitoring signals, so loading does not touch the server.
 * From then on the monitoring check box and the port act at once, while the other controls wait
 * for accept. There Store copies the controls into the options list, the plug-in pages save their
 * values, and the list is written to the file last.
 */
#include "TFOptions.h"

#include "EnterMovesFocus.h"
#include "HelpTopics.h"
#include "PluginPageHost.h"
#include "ui_TFOptions.h"

#include "AtomicFile.h"
#include "MonitorControl.h"
#include "OffsiteProbe.h"
#include "Options.h"
#include "Paths.h"
#include "PluginsList.h"
#include "UiPort.h"

#include <QMutexLocker>
#include <QPushButton>

#include <algorithm>

namespace vst {

namespace {

constexpr int kGeneralHelpTopic = 16;

// A stored list position, or the fallback when it is not one of the list's entries.
int listIndex(const OptionsList& options, const QString& key, int fallback, int count) {
    // The range is tested before the cast to int, so a huge number cannot be cut down to a valid
    // position. In a list of 3 entries a stored 7 or -1 gives the fallback.
    const long long stored = options.GetInt(key, fallback);
    return stored >= 0 && stored < count ? int(stored) : fallback;
}

QString oneOrZero(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Settings added after the first edition are written once they leave their default, so
// that a vst.ini stays as it was until the user sets them.
void storeAddedSetting(OptionsList& options, const QString& key, const QString& value,
                       const QString& fallback) {
    // The second test lets a setting return to its default. With the default "0", an unset key
    // stays unwritten and "1" is written; a later "0" differs from the stored "1", so it is
    // written too and the old value does not linger.
    if (value != fallback || options.Get(key, fallback) != fallback)
        options.Set(key, value);
}

} // namespace

TFOptions::TFOptions(OptionsList& options, MonitorControl& monitor, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TFOptions>()), options_(options),
      monitor_(monitor) {
    ui_->setupUi(this);
    ui_->buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OK"));
    ui_->buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Cancel"));
    SetUpHelpButton(*ui_->buttons);
    connect(ui_->buttons, &QDialogButtonBox::accepted, this, &TFOptions::accept);
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &TFOptions::reject);
    connect(ui_->buttons, &QDialogButtonBox::helpRequested, this, &TFOptions::ShowHelp);
    // The monitoring settings are kept in vst.ini only in this edition: the group stays
    // hidden, yet its controls still act on the server.
    ui_->MonitoringGroup->hide();
    InstallEnterMovesFocus(*this);
    // Must come before the connection of valueChanged below: loading the port would otherwise run
    // ChangePort and restart the server.
    Fill();
    connect(ui_->IsNetEnable, &QCheckBox::clicked, this, &TFOptions::EnableMonitoring);
    connect(ui_->WebPort, &QSpinBox::valueChanged, this, &TFOptions::ChangePort);
    // Whether offsite "Send to" targets can work here: rclone and its remotes.
    auto* probe = new OffsiteProbe(this);
    // The dialog is the context object, so the lambda is not called once the dialog is gone.
    connect(probe, &OffsiteProbe::Checked, this, [this](const QString& status) {
        QLabel& label = *ui_->rcloneStatus;
        label.setText(status);
        // The answer may take more lines than "checking...": the dialog grows to show them.
        label.setMinimumHeight(label.heightForWidth(label.width()));
    });
    ui_->rcloneStatus->setText(QStringLiteral("checking..."));
    // Started after the connection is made, so that no answer is missed.
    probe->CheckRemotes();
}

// Defined here, where the types held by the unique_ptr members are complete. pages_ is declared
// last and so goes first, while the widgets it was given still exist.
TFOptions::~TFOptions() = default;

void TFOptions::Fill() {
    ui_->IsError->setCurrentIndex(listIndex(options_, opt::IsError, 2, ui_->IsError->count()));
    ui_->Priority->setCurrentIndex(listIndex(options_, opt::Priority, 0, ui_->Priority->count()));
    // Clamped as a 64-bit number and only then narrowed: a negative size becomes 0, one too large
    // becomes the box's maximum.
    ui_->SizeProtocol->setValue(int(std::clamp(options_.GetInt(opt::SizeProtocol, 2500), 0LL,
                                               (long long)ui_->SizeProtocol->maximum())));
    ui_->ShowIconTray->setChecked(options_.ShowIcon());
    ui_->tpl_disable->setChecked(options_.IsExactlyOne(opt::TplDisable));
    ui_->DisableHint->setChecked(options_.IsExactlyOne(opt::HintDisable));
    ui_->IsNetEnable->setChecked(options_.IsExactlyOne(opt::WebEnable));
    ui_->WebPort->setValue(
        int(std::clamp(options_.WebPort(), 1LL, (long long)ui_->WebPort->maximum())));
    ui_->wwwPassword->setText(options_.WebPassword());
    ui_->AlertCommand->setText(options_.AlertCommand());
    ui_->CatchUp->setChecked(options_.CatchUpMissedRuns());
    // setChecked does not emit clicked, so the two fields are matched to the check box here; later
    // EnableMonitoring does it.
    const bool enabled = ui_->IsNetEnable->isChecked();
    ui_->WebPort->setEnabled(enabled);
    ui_->wwwPassword->setEnabled(enabled);
}

void TFOptions::HostPluginPages(const TPluginsList& plugins, QWidget* mainWindow) {
    pages_ = std::make_unique<PluginPageHost>(
        PluginPageHost::Kind::SettingsPage, *this, *ui_->Pages,
        *ui_->buttons->button(QDialogButtonBox::Ok), options_.List());
    // The pages work on the options' own list, so its lock is held while they are set up, as it is
    // in accept while they save.
    QMutexLocker lock(&options_.Lock());
    pages_->HostPages(plugins, mainWindow);
}

void TFOptions::EnableMonitoring(bool enabled) {
    ui_->WebPort->setEnabled(enabled);
    ui_->wwwPassword->setEnabled(enabled);
    if (enabled)
        monitor_.StartMonitor();
    else
        monitor_.StopMonitor();
}

void TFOptions::ChangePort(int port) {
    // The server is stopped before the port changes in the options and started only afterwards, so
    // the stored port never changes under a running server.
    monitor_.StopMonitor();
    options_.Set(opt::WebPort, QString::number(port));
    // A server the user switched off stays off whatever the port.
    if (ui_->IsNetEnable->isChecked())
        monitor_.StartMonitor();
}

void TFOptions::Store() {
    options_.Set(opt::IsError, QString::number(ui_->IsError->currentIndex()));
    options_.Set(opt::Priority, QString::number(ui_->Priority->currentIndex()));
    options_.Set(opt::SizeProtocol, QString::number(ui_->SizeProtocol->value()));
    // This switch is stored as -1 when on, unlike the ones below, which use 1.
    options_.Set(opt::ShowIcon,
                 ui_->ShowIconTray->isChecked() ? QStringLiteral("-1") : QStringLiteral("0"));
    options_.Set(opt::TplDisable, oneOrZero(ui_->tpl_disable->isChecked()));
    options_.Set(opt::HintDisable, oneOrZero(ui_->DisableHint->isChecked()));
    options_.Set(opt::WebEnable, oneOrZero(ui_->IsNetEnable->isChecked()));
    options_.Set(opt::WebPort, QString::number(ui_->WebPort->value()));
    options_.Set(opt::WebPassword, ui_->wwwPassword->text());
    storeAddedSetting(options_, opt::AlertCommand, ui_->AlertCommand->text().trimmed(), {});
    storeAddedSetting(options_, opt::CatchUp, oneOrZero(ui_->CatchUp->isChecked()),
                      QStringLiteral("0"));
}

void TFOptions::accept() {
    Store();
    // There is no page host until HostPluginPages has run. The lock covers only the pages' saving
    // and is released before the file is written.
    if (pages_) {
        QMutexLocker lock(&options_.Lock());
        pages_->SavePages();
    }
    try {
        options_.Save(SettingsFile());
    } catch (const FileWriteError& error) {
        // The dialog stays open when the file cannot be written, though the options list already
        // holds the new values.
        Ui().ShowMessage(QString::fromUtf8(error.what()), UiPort::Icon::Error);
        return;
    }
    QDialog::accept();
}

void TFOptions::ShowHelp() {
    const int page = ui_->Pages->currentIndex();
    // Page 0 is the general page. The others ask the page host for their topic, and without a host
    // the topic is 0.
    OpenHelpTopic(page == 0 ? kGeneralHelpTopic : pages_ ? pages_->HelpContextOf(page) : 0);
}

} // namespace vst
