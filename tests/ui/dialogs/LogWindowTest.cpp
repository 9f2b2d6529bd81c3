/*
 * Checks the log window against a log written by the real logging functions into a temporary
 * folder. The fixture writes 43 entries before it opens the window, and the tests then filter,
 * copy, reload and close it through its child widgets. A second fixture puts a script in place of
 * the desktop's opener and reads back the path it was given. The data folder and PATH are shared
 * by the whole process, so the fixtures put them back when they end.
 */
#include "LogWindow.h"

#include "HtmlLog.h"
#include "Paths.h"
#include "TempDir.h"
#include "WidgetsApp.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace vst {
namespace {

// A real log of many entries in a temporary data folder, and the window that shows it.
class LogWindowTest : public ::testing::Test {
protected:
    // The data folder is set first, so that the entries and LogFile() belong to the temporary
    // folder. The total of 43 is 40 numbered entries, a warning, an error and the newest one; the
    // window is created last and finds them all in the file.
    LogWindowTest() {
        SetDataFolder(QString::fromStdString(temp.path().string()));
        for (int i = 0; i < 40; ++i)
            EXPECT_TRUE(WriteLog(QStringLiteral("        entry %1").arg(i), true, LogInformation));
        EXPECT_TRUE(WriteLog(QStringLiteral("        <b>warned</b>"), true, LogWarning));
        EXPECT_TRUE(WriteLog(QStringLiteral("        failed"), true, LogError));
        EXPECT_TRUE(WriteLog(QStringLiteral("        newest"), true, LogInformation));
        window = std::make_unique<LogWindow>(LogFile());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The window goes first, while its log and data folder are still there; then the setting is
    // cleared for the tests that follow.
    ~LogWindowTest() override {
        window.reset();
        SetDataFolder({});
    }

    // Gives the text as rendered, so markup that took effect is missing from it.
    QString shown() const { return entries()->toPlainText(); }
    QTextBrowser* entries() const { return window->findChild<QTextBrowser*>("entries"); }
    // Index 0 shows all entries, 1 the warnings and errors, 2 the errors alone.
    void filter(int index) const {
        window->findChild<QComboBox*>("filter")->setCurrentIndex(index);
    }
    QString count() const { return window->findChild<QLabel*>("count")->text(); }
    // Widgets are looked up by object name, so these strings must match the names set in the
    // window.
    void click(const char* button) const { window->findChild<QPushButton*>(button)->click(); }

    // The order matters: the temporary folder and the application guard are destroyed after the
    // window that needs them.
    test::WidgetsAppGuard app;
    test::TempDir temp;
    std::unique_ptr<LogWindow> window;
};

TEST_F(LogWindowTest, ShowsTheEntriesNewestAtTheBottomWithTheirImages) {
    const QString text = shown();
    EXPECT_LT(text.indexOf(QStringLiteral("entry 0")), text.indexOf(QStringLiteral("entry 39")));
    EXPECT_LT(text.indexOf(QStringLiteral("entry 39")), text.indexOf(QStringLiteral("failed")));
    EXPECT_TRUE(text.trimmed().endsWith(QStringLiteral("newest")));
    EXPECT_FALSE(text.contains(QStringLiteral("<b>"))); // markup is shown as markup
    EXPECT_EQ(count(), QStringLiteral("43 of 43 entries"));
    const QScrollBar* bar = entries()->verticalScrollBar();
    // Without this, the next check would prove nothing: in a log that fits the window, value and
    // maximum are both 0.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The browser finds the level images beside the log, as the log's own links say.
    for (const char* image : {"images/info.gif", "images/warning.gif", "images/error.gif"}) {
        // A relative address is passed, as in the log's links; a file that is missing or is no
        // image gives a null picture.
        const QVariant loaded =
            entries()->loadResource(QTextDocument::ImageResource, QUrl(QLatin1String(image)));
        EXPECT_FALSE(QImage::fromData(loaded.toByteArray()).isNull()) << image;
    }
}

TEST_F(LogWindowTest, TheLevelFilterHidesAndShowsEntries) {
    filter(1);
    // Of the 43 entries 41 are information, which leaves the warning and the error.
    EXPECT_EQ(count(), QStringLiteral("2 of 43 entries"));
    EXPECT_TRUE(shown().contains(QStringLiteral("warned")));
    EXPECT_TRUE(shown().contains(QStringLiteral("failed")));
    EXPECT_FALSE(shown().contains(QStringLiteral("newest")));
    filter(2);
    EXPECT_EQ(count(), QStringLiteral("1 of 43 entries"));
    EXPECT_FALSE(shown().contains(QStringLiteral("warned")));
    EXPECT_TRUE(shown().contains(QStringLiteral("failed")));
    // Going back to 0 must bring the hidden entries back, with the newest still at the end.
    filter(0);
    EXPECT_TRUE(shown().contains(QStringLiteral("entry 7")));
    EXPECT_TRUE(shown().trimmed().endsWith(QStringLiteral("newest")));
}

TEST_F(LogWindowTest, CopyPutsTheShownEntriesOrTheSelectionOnTheClipboard) {
    filter(1);
    click("copy");
    // Trimming drops a line break at the end, which would otherwise count as a third, empty line.
    const QStringList lines = QApplication::clipboard()->text().trimmed().split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("\twarned")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\tfailed")));
    EXPECT_FALSE(lines[0].startsWith(QStringLiteral("Date:"))); // the time, without labels

    filter(0);
    // find() selects the text it finds, and a selection takes precedence over the whole list when
    // copying.
    ASSERT_TRUE(entries()->find(QStringLiteral("entry 39")));
    click("copy");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("entry 39"));
}

TEST_F(LogWindowTest, NewEntriesAppearAtTheBottomAndEscapeCloses) {
    ASSERT_TRUE(WriteLog(QStringLiteral("        even newer"), true, LogInformation));
    // The entry was written after the window had read the log, so it is read again here.
    window->Reload();
    EXPECT_TRUE(shown().trimmed().endsWith(QStringLiteral("even newer")));
    const QScrollBar* bar = entries()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    // The key goes to the text browser, not the window, so Escape must work from inside the
    // entries too.
    QTest::keyClick(entries(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// "Open in browser" hands the desktop's opener, xdg-open, the page; a stand-in on PATH
// records what it was given and answers as told.
class OpenInBrowserTest : public LogWindowTest {
protected:
    // The base class has already made the temporary folder, and the old PATH is saved before the
    // change. The folder's bin comes first, so its xdg-open is found before an installed one; the
    // rest stays for the commands the script needs.
    OpenInBrowserTest() : savedPath_(qgetenv("PATH")) {
        qputenv("PATH", QByteArray(temp.path().string().c_str()) + "/bin:" + savedPath_);
    }
    ~OpenInBrowserTest() override { qputenv("PATH", savedPath_); }
    // Writes a script that stores its first argument in the file "opened" and ends with the given
    // exit code. It needs the execute permission to be started as a program.
    void opener(int exitCode) {
        const auto script =
            temp.write("bin/xdg-open", "#!/bin/sh\necho \"$1\" > \"" + (temp / "opened").string() +
                                           "\"\nexit " + std::to_string(exitCode) + "\n");
        QFile::setPermissions(QString::fromStdString(script.string()),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A missing file and an empty one both give an empty string, so callers can poll until the
    // script has written the path.
    QString opened() const {
        QFile file(QString::fromStdString((temp / "opened").string()));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed()
                                              : QString();
    }

private:
    QByteArray savedPath_;
};

TEST_F(OpenInBrowserTest, ThePageWithSlashImageLinksGoesToTheDesktop) {
    opener(0);
    click("openInBrowser");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened().isEmpty(); }, 30000));
    // The page handed over lies in the same folder as the log, so its relative image links still
    // lead to the images.
    const QString page =
        LogFile().replace(QStringLiteral("log.html"), QStringLiteral("log-view.html"));
    EXPECT_EQ(opened(), page);
    const QString html = QString::fromStdString(test::readFile(page.toStdString()));
    EXPECT_TRUE(html.contains(QStringLiteral("src=\"images/warning.gif\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("<b>warned</b>")));
    // Leaves time for a message box to appear; checking at once could pass before one had opened.
    QTest::qWait(200);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // nothing to say
}

TEST_F(OpenInBrowserTest, ItSaysSoWhenNothingOpensThePage) {
    opener(3); // what xdg-open answers when it finds no browser
    QString said;
    // Set up before the click, because a modal box can hold the click until it is closed. The
    // handler closes whatever modal window appears, so the test cannot hang on it, but keeps the
    // text of a message box only.
    test::WhenModalShown([&](QWidget& modal) {
        if (auto* box = qobject_cast<QMessageBox*>(&modal))
            said = box->text();
        modal.close();
    });
    click("openInBrowser");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !said.isEmpty(); }, 30000));
    EXPECT_TRUE(said.startsWith(QStringLiteral("Nothing on this computer opens web pages.")));
    // The message must also name the page that could not be opened.
    EXPECT_TRUE(said.contains(QStringLiteral("log-view.html")));
}

} // namespace
} // namespace vst
