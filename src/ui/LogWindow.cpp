/*
 * Shows the log as an HTML table built from entries read into memory. Reload() reads the file and
 * calls Show(), which draws the entries that pass the filter; a change of the filter calls Show()
 * alone, without reading again. Copy() takes the same filtered entries, while OpenInBrowser() has
 * a page written from the file and passes it to xdg-open.
 */
#include "LogWindow.h"

#include "DesktopUi.h"
#include "ui_LogWindow.h"

#include "AtomicFile.h"
#include "Clipboard.h"
#include "HtmlLog.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocumentFragment>

#include <array>

namespace vst {
namespace {

struct LevelLook {
    const char* Image;
    const char* Colour;
};

// Indexed by the level of an entry: 0 is info, 1 warning and 2 error.
constexpr std::array<LevelLook, 3> levelLooks = {{
    {"info", "#008000"},
    {"warning", "#800000"},
    {"error", "#FF0000"},
}};

// The filter's choices, in the order of its list: the least level shown.
constexpr std::array<int, 3> leastLevels = {-1, LogWarning, LogError};

// Guards the index into levelLooks. An entry with level -1 or 3 is still shown, but in black and
// without an image.
bool knownLevel(int level) {
    return level >= 0 && level < static_cast<int>(levelLooks.size());
}

// "Date:3/5/24 Time:2:07:09 PM" shown as "3/5/24 2:07:09 PM".
QString shownTime(const LogEntry& entry) {
    QString when = entry.When;
    return when.remove(QStringLiteral("Date:"))
        .replace(QStringLiteral(" Time:"), QStringLiteral(" "));
}

// Messages are HTML; the clipboard gets their text without the markup.
QString plainMessage(const LogEntry& entry) {
    return QTextDocumentFragment::fromHtml(entry.Message).toPlainText().trimmed();
}

QString rowHtml(const LogEntry& entry) {
    QString image;
    QString colour = QStringLiteral("#000000");
    if (knownLevel(entry.Level)) {
        const LevelLook& look = levelLooks[static_cast<std::size_t>(entry.Level)];
        image = QStringLiteral("<img src=\"images/%1.gif\" width=\"16\" height=\"16\">")
                    .arg(QLatin1String(look.Image));
        colour = QLatin1String(look.Colour);
    }
    // One arg call fills all four places, so a "%1" inside a message stays as it is.
    return QStringLiteral("<tr><td>%1</td><td style=\"color:#808080; white-space:nowrap\">%2</td>"
                          "<td style=\"color:%3\">%4</td></tr>")
        .arg(image, shownTime(entry).toHtmlEscaped(), colour, entry.Message);
}

} // namespace

LogWindow::LogWindow(const QString& logFile, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::LogWindow>()), logFile_(logFile) {
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("Log - ") + ApplicationTitle());
    // Level images are found beside the log, as the log's own links say.
    ui_->entries->setSearchPaths({QFileInfo(logFile).absolutePath()});
    ui_->buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("Close"));
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &LogWindow::close);
    connect(ui_->filter, &QComboBox::currentIndexChanged, this, &LogWindow::Show);
    connect(ui_->copy, &QPushButton::clicked, this, &LogWindow::Copy);
    connect(ui_->openInBrowser, &QPushButton::clicked, this, &LogWindow::OpenInBrowser);
    ui_->entries->setFocus();
    // Comes after the search path is set, because the images are looked up while the HTML is
    // loaded.
    Reload();
}

LogWindow::~LogWindow() = default;

void LogWindow::Reload() {
    // The pointers from an earlier ShownEntries() end here; Show() asks for new ones.
    entries_ = ReadLogEntries(logFile_);
    Show();
}

void LogWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each time the window is shown it jumps to the newest entry, whatever position Show() had
    // kept.
    QScrollBar* bar = ui_->entries->verticalScrollBar();
    bar->setValue(bar->maximum());
}

std::vector<const LogEntry*> LogWindow::ShownEntries() const {
    // A combo box without a choice has index -1, which counts as the first choice, all entries.
    const int least =
        leastLevels[static_cast<std::size_t>(std::max(0, ui_->filter->currentIndex()))];
    std::vector<const LogEntry*> shown;
    // The result points into entries_, so it is good only until the next Reload(). A least level
    // of -1 also lets entries of unknown level through.
    for (const LogEntry& entry : entries_)
        if (least < 0 || entry.Level >= least)
            shown.push_back(&entry);
    return shown;
}

void LogWindow::Show() {
    QScrollBar* bar = ui_->entries->verticalScrollBar();
    // Taken before setHtml, which replaces the document and resets the scroll bar. A log that fits
    // in the view has value and maximum both 0 and so counts as being at the bottom.
    const bool atBottom = bar->value() == bar->maximum();
    const int position = bar->value();
    const std::vector<const LogEntry*> shown = ShownEntries();
    QString html = QStringLiteral("<table cellspacing=\"3\">");
    for (const LogEntry* entry : shown)
        html += rowHtml(*entry);
    html += QStringLiteral("</table>");
    ui_->entries->setHtml(html);
    // A kept position beyond the new end, as after a stricter filter, is limited by the scroll bar
    // itself.
    bar->setValue(atBottom ? bar->maximum() : position);
    ui_->count->setText(QStringLiteral("%1 of %2 entries").arg(shown.size()).arg(entries_.size()));
    ui_->copy->setEnabled(!shown.empty());
}

void LogWindow::Copy() {
    // Selected text goes first. Without a selection all shown entries are copied, one per line
    // with a tab between time and message.
    QString text = ui_->entries->textCursor().selection().toPlainText();
    if (text.isEmpty()) {
        QStringList lines;
        for (const LogEntry* entry : ShownEntries())
            lines << shownTime(*entry) + u'\t' + plainMessage(*entry);
        text = lines.join(u'\n') + u'\n';
    }
    CopyTextToClipboard(text);
}

void LogWindow::OpenInBrowser() {
    QString page;
    try {
        page = WriteLogPage(logFile_);
    } catch (const FileWriteError& error) {
        QMessageBox::critical(this, ApplicationTitle(),
                              QStringLiteral("The log page cannot be written: %1")
                                  .arg(QString::fromLocal8Bit(error.what())));
        return;
    }
    // The desktop's opener is watched to its end: started detached, as the desktop
    // services start it, a missing browser would go unsaid.
    auto* opener = new QProcess(this);
    // Holds the page by value, because it is called after this method has returned.
    const auto sayNothingOpens = [this, page] {
        QMessageBox::information(this, ApplicationTitle(),
                                 QStringLiteral("Nothing on this computer opens web pages. The "
                                                "log page is %1: open it in a web browser.")
                                     .arg(page));
    };
    connect(opener, &QProcess::errorOccurred, this,
            [opener, sayNothingOpens](QProcess::ProcessError error) {
                // Only a failed start is handled here, since finished never follows it. After a
                // crash finished comes as well, and the message would appear twice.
                if (error != QProcess::FailedToStart)
                    return;
                opener->deleteLater();
                sayNothingOpens();
            });
    connect(opener, &QProcess::finished, this,
            [opener, sayNothingOpens](int exitCode, QProcess::ExitStatus status) {
                opener->deleteLater();
                // The opener can start and still find no browser; it tells so by an exit code
                // other than 0.
                if (status != QProcess::NormalExit || exitCode != 0)
                    sayNothingOpens();
            });
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    // Started after both signals are connected, so a failure at once is noticed. The path is a
    // separate argument with no shell between, so spaces in it do no harm.
    opener->start(QStringLiteral("xdg-open"), {page});
}

} // namespace vst
