/*
 * Runs the settings page for burning: it builds the controls, fills them from the engine and
 * translates between them and the task's stored parameters. The constructor builds first and fills
 * second, and only then connects the signals that keep speeds and enabled states up to date. All
 * controls sit on one panel, which moves between this form and the host's page. An engine that
 * fails during filling sets a flag that the later handlers check before they do anything. Host
 * keys and Qt events share one record of the active control, from which the focus moves on.
 */
#include "FWriteCDNero.h"

#include "Params.h"
#include "PluginContract.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace opticum {
namespace {

const QString kImageRecorder = QStringLiteral("Image Recorder");
constexpr int kControlWidth = 201;

// The banner on the left of the page.
QPixmap bannerPixmap() {
    QPixmap banner(97, 305);
    QPainter painter(&banner);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, banner.height());
    fill.setColorAt(0, QColor(0x1c, 0x3f, 0x6e));
    fill.setColorAt(1, QColor(0x2a, 0x8c, 0x9e));
    painter.fillRect(banner.rect(), fill);
    const QPointF centre(48.5, 56);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 2));
    painter.setBrush(QColor(255, 255, 255, 40));
    painter.drawEllipse(centre, 34, 34);
    painter.setBrush(QColor(0x1c, 0x3f, 0x6e));
    painter.drawEllipse(centre, 8, 8);
    // The title runs upwards: with the origin moved near the bottom and turned by -90 degrees,
    // drawing along x climbs the banner.
    painter.translate(62, 290);
    painter.rotate(-90);
    QFont title = painter.font();
    title.setPointSize(20);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(0, 0, QStringLiteral("Opticum"));
    return banner;
}

// Trimmed of every character up to code 32, as names are compared elsewhere.
QString trimmedName(const QString& name) {
    // The second loop stops at start, so a name made only of such characters gives an empty
    // string. Letter case and inner blanks stay as they are.
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && name[start].unicode() <= 32)
        ++start;
    while (end > start && name[end - 1].unicode() <= 32)
        --end;
    return name.mid(start, end - start);
}

// A position outside the list clears the choice instead of picking a neighbour: with three
// entries, 0 to 2 select and both 3 and -1 leave nothing selected.
void selectPosition(QComboBox* list, int position) {
    list->setCurrentIndex(position >= 0 && position < list->count() ? position : -1);
}

// Gives "-1" when nothing is selected, which selectPosition turns back into no selection.
QString position(const QComboBox* list) {
    return QString::number(list->currentIndex());
}
QString switchValue(const QCheckBox* box) {
    return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

// The Qt key for a Windows key code the host passes on; 0 for others.
int qtKey(int key) {
    // Only the arrow keys are translated. HostKey takes the 0 as a key with nothing to send.
    switch (key) {
    case VST_KEY_LEFT:
        return Qt::Key_Left;
    case VST_KEY_UP:
        return Qt::Key_Up;
    case VST_KEY_RIGHT:
        return Qt::Key_Right;
    case VST_KEY_DOWN:
        return Qt::Key_Down;
    default:
        return 0;
    }
}

} // namespace

TFWriteCDNero::TFWriteCDNero(const EngineFactory& connect) {
    setObjectName(QStringLiteral("FWriteCDNero"));
    resize(694, 480);
    BuildControls();
    // Needs the controls that BuildControls has just made, since it writes the version, drives and
    // speeds into them.
    FormCreate(connect);
    // Connected once filled, so that filling the lists is not taken for the user's choice.
    QObject::connect(UseNero, &QCheckBox::toggled, this, [this] { UseNeroClick(); });
    QObject::connect(drive, &QComboBox::currentIndexChanged, this, [this] { driveChange(); });
}

TFWriteCDNero::~TFWriteCDNero() = default;

// Every control is a child of Panel and not of the form, so moving Panel to another parent takes
// the whole page along.
void TFWriteCDNero::BuildControls() {
    Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    const auto make = [this](auto* control, const char* name) {
        control->setObjectName(QLatin1String(name));
        return control;
    };
    logo = make(new QLabel(Panel), "logo");
    logo->setPixmap(bannerPixmap());
    logo->setFixedSize(97, 305);
    Label2 = make(new QLabel(QStringLiteral("Version:"), Panel), "Label2");
    verNero = make(new QLabel(Panel), "verNero");
    UseNero = make(new QCheckBox(QStringLiteral("Enable \"Burn CD (Nero Burning ROM)\""), Panel),
                   "UseNero");
    Label1 = make(new QLabel(QStringLiteral("Device:"), Panel), "Label1");
    drive = make(new QComboBox(Panel), "drive");
    Label3 = make(new QLabel(QStringLiteral("Speed:"), Panel), "Label3");
    SpeedNero = make(new QComboBox(Panel), "SpeedNero");
    EraseCD = make(new QCheckBox(QStringLiteral("Erase disk (if full)"), Panel), "EraseCD");
    Valid = make(new QCheckBox(QStringLiteral("Perform CRC checking"), Panel), "Valid");
    AddFiles = make(new QCheckBox(QStringLiteral("Enable add files"), Panel), "AddFiles");
    // Stays hidden, so FocusNext passes over it although it is in the tab order.
    AddFiles->hide();
    Label1->setBuddy(drive);
    Label3->setBuddy(SpeedNero);
    drive->setMinimumWidth(kControlWidth);
    drive->setSizeAdjustPolicy(QComboBox::AdjustToContents); // long file paths stay readable
    SpeedNero->setMinimumWidth(kControlWidth);

    auto* grid = new QGridLayout(Panel);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->addWidget(logo, 0, 0, 8, 1, Qt::AlignTop);
    grid->addWidget(Label2, 0, 1);
    grid->addWidget(verNero, 0, 2);
    grid->addWidget(UseNero, 1, 1, 1, 2);
    grid->addWidget(Label1, 2, 1);
    grid->addWidget(drive, 2, 2);
    grid->addWidget(Label3, 3, 1);
    grid->addWidget(SpeedNero, 3, 2);
    grid->addWidget(EraseCD, 4, 1, 1, 2);
    grid->addWidget(Valid, 5, 1, 1, 2);
    grid->addWidget(AddFiles, 6, 1, 1, 2);
    // Row 7 and column 3 hold no settings and take up all spare space, which keeps the controls
    // together at the top left when the page grows.
    grid->setRowStretch(7, 1);
    grid->setColumnStretch(3, 1);

    // Lets eventFilter see focus and Enter on every control in the tab order. Panel itself is not
    // watched.
    for (QWidget* control : TabOrder())
        control->installEventFilter(this);
}

// The one list behind the focus order, the event filter and the enabling of controls. A new
// setting left out of it would miss all three.
std::vector<QWidget*> TFWriteCDNero::TabOrder() const {
    return {UseNero, drive, SpeedNero, EraseCD, Valid, AddFiles};
}

// Any exception in here, even after the version is already shown, ends in the state for a missing
// engine.
void TFWriteCDNero::FormCreate(const EngineFactory& connect) {
    EngineMissing = false;
    try {
        Engine = connect();
        const auto version = Engine->Version();
        // Each number is followed by a dot, the last one too: 1, 5 and 6 show as "1.5.6.".
        QString shown;
        for (const std::uint16_t number : version)
            shown += QString::number(number) + u'.';
        verNero->setText(shown);
        for (const auto& each : Engine->Drives()) {
            const QString name = QString::fromStdString(each->Name());
            if (name != kImageRecorder)
                drive->addItem(name);
        }
        // The signals are not connected yet, so choosing the first drive does not load its speeds
        // and FillSpeeds has to be called here. With an empty list the index stays -1.
        drive->setCurrentIndex(0);
        FillSpeeds();
    } catch (const std::exception&) {
        ShowEngineMissing();
    }
}

void TFWriteCDNero::ShowEngineMissing() {
    verNero->setText(QStringLiteral("Nero not found."));
    QPalette red = verNero->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    verNero->setPalette(red);
    UseNero->setChecked(false);
    for (QWidget* control : TabOrder())
        control->setEnabled(false);
    // Stops driveChange and UseNeroClick from here on. Engine may be null if the connection itself
    // failed, and a stored parameter that checks UseNero would otherwise enable the settings
    // again.
    EngineMissing = true;
}

// The speeds of the drive chosen in the list, each shown once.
void TFWriteCDNero::FillSpeeds() {
    const auto drives = Engine->Drives();
    const int chosen = drive->currentIndex();
    const std::vector<int> speeds = chosen >= 0 && chosen < static_cast<int>(drives.size())
                                        ? drives[static_cast<std::size_t>(chosen)]->WriteSpeeds()
                                        : std::vector<int>{};
    // Cleared only after the speeds have been read. If reading throws, the old entries are still
    // there and the caller deals with them: driveChange clears the list, FormCreate shows the
    // engine as missing.
    SpeedNero->clear();
    for (const int speed : speeds)
        if (SpeedNero->findText(QString::number(speed)) < 0)
            SpeedNero->addItem(QString::number(speed));
    SpeedNero->setCurrentIndex(0);
}

// Runs on every change of the selected index, whether by the user or by ApplyParams. It catches
// the engine's exceptions because they must not pass through Qt's signal handling.
void TFWriteCDNero::driveChange() {
    if (EngineMissing)
        return;
    try {
        FillSpeeds();
    } catch (const std::exception&) {
        SpeedNero->clear(); // the earlier drive's speeds do not belong to this one
    }
}

// Called by the toggled signal and also directly after the parameters are applied. The direct call
// matters when the stored switch is off: the box starts unchecked, no signal comes, and the
// settings would stay enabled.
void TFWriteCDNero::UseNeroClick() {
    if (EngineMissing)
        return;
    // UseNero itself is left out, or switching it off would disable the only way to switch it on
    // again.
    for (QWidget* control : TabOrder())
        if (control != UseNero)
            control->setEnabled(UseNero->isChecked());
}

// From here the page is the parent of Panel and would delete it along with itself. A page without
// a layout gets one with no margins. Changing the parent hides a widget, hence the show at the
// end.
void TFWriteCDNero::EmbedInto(QWidget* page) {
    Panel->setParent(page);
    if (!page->layout()) {
        auto* fill = new QVBoxLayout(page);
        fill->setContentsMargins(0, 0, 0, 0);
    }
    page->layout()->addWidget(Panel);
    Panel->show();
}

void TFWriteCDNero::Unembed() {
    // Panel is a QPointer and turns null if the page was destroyed with the panel in it; then
    // there is nothing to take back.
    if (!Panel)
        return;
    Panel->hide();
    Panel->setParent(this);
}

// A stored drive brings its own speeds before the stored speed is chosen among them.
void TFWriteCDNero::ApplyParams(const vst::TVarList& vars) {
    UseNero->setChecked(SwitchOn(vars, KeyEnable));
    // Selecting a different drive runs driveChange at once, which refills the speeds and selects
    // the first. If the position is already the current one, no signal comes and the speeds loaded
    // before stay.
    selectPosition(drive, PositionOf(vars, KeyDrive));
    selectPosition(SpeedNero, PositionOf(vars, KeySpeed));
    Valid->setChecked(SwitchOn(vars, KeyCheckAfterWriting));
    EraseCD->setChecked(SwitchOn(vars, KeyEraseCDBeforeWrite));
}

// The counterpart of ApplyParams: switches are stored as "1" or "0", drive and speed as positions
// in their lists. After trimming, a name must match exactly, case included.
QString TFWriteCDNero::Save(const QString& name) const {
    const QString key = trimmedName(name);
    if (key == KeyEnable)
        return switchValue(UseNero);
    if (key == KeyDrive)
        return position(drive);
    if (key == KeySpeed)
        return position(SpeedNero);
    if (key == KeyCheckAfterWriting)
        return switchValue(Valid);
    if (key == KeyEraseCDBeforeWrite)
        return switchValue(EraseCD);
    return QStringLiteral(VST_PLUGIN_NOT_MINE);
}

bool TFWriteCDNero::HostKey(int mode, int key) {
    // Empty before the first focus, and again if the control it pointed to has been destroyed.
    if (!ActiveControl)
        ActiveControl = Panel.data();
    if (mode == VST_PLUGIN_FOCUS_NEXT) {
        if (ActiveControl == Valid) {
            // Panel is not in the tab order, so the next call finds no current control and starts
            // again at the top.
            ActiveControl = Panel.data(); // the last control is passed: the host goes on
            return false;
        }
        FocusNext();
        return true;
    }
    if (const int qt = qtKey(key)) {
        // Posted events must be made with new, as the queue takes them over and deletes them.
        // Press and release are queued in that order, and processEvents delivers them before the
        // host gets its answer.
        QCoreApplication::postEvent(ActiveControl,
                                    new QKeyEvent(QEvent::KeyPress, qt, Qt::NoModifier));
        QCoreApplication::postEvent(ActiveControl,
                                    new QKeyEvent(QEvent::KeyRelease, qt, Qt::NoModifier));
        QCoreApplication::processEvents();
    }
    return true;
}

// The next control after the active one that can take the focus, from the top again
// after the last.
void TFWriteCDNero::FocusNext() {
    const std::vector<QWidget*> order = TabOrder();
    const auto current = std::find(order.begin(), order.end(), ActiveControl.data());
    // When the active control is not in the list, start is the last index, so the first step lands
    // on the first control: (5 + 1) % 6 = 0. From Valid at 4, step one reaches the hidden AddFiles
    // at 5 and step two wraps to UseNero.
    const std::size_t start = current == order.end()
                                  ? order.size() - 1
                                  : static_cast<std::size_t>(current - order.begin());
    // The last step comes back to the starting control itself. If none can take the focus, the
    // active control stays as it was.
    for (std::size_t step = 1; step <= order.size(); ++step) {
        QWidget* candidate = order[(start + step) % order.size()];
        if (!candidate->isEnabled() || candidate->isHidden())
            continue;
        // Recorded here as well as in eventFilter, since setFocus brings a FocusIn event only
        // while the window is active.
        ActiveControl = candidate;
        candidate->setFocus(Qt::TabFocusReason);
        return;
    }
}

bool TFWriteCDNero::eventFilter(QObject* watched, QEvent* event) {
    auto* control = qobject_cast<QWidget*>(watched);
    // Catches focus changes made by mouse or by Qt itself, so that host keys go to the control the
    // user really is in. The event still reaches the control.
    if (event->type() == QEvent::FocusIn)
        ActiveControl = control;
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    // Makes FocusNext start from the control that received the key. Returning true afterwards
    // keeps Enter from the control.
    ActiveControl = control;
    FocusNext(); // Enter moves on, as Tab does
    return true;
}

} // namespace opticum
