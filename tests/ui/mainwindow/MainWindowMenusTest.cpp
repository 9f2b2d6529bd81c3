// Commands reached through the main menu, as a user picks them.
#include "MainWindowFixture.h"

#include "BuildInfo.h"
#include "QtApp.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QUrlQuery>

namespace vst::test {
namespace {

// Receives the URLs the desktop would open for one scheme, for the test's lifetime.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    explicit UrlCatcher(const QString& scheme) : scheme_(scheme) {
        QDesktopServices::setUrlHandler(scheme_, this, "Open");
    }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(scheme_); }

    QList<QUrl> urls;

public slots:
    void Open(const QUrl& url) { urls << url; }

private:
    QString scheme_;
};

class MainWindowMenusTest : public MainWindowFixture {
protected:
    // The item of the main menu with that caption, found through the menu bar.
    QAction* MenuItem(const QString& menu, const QString& caption) const {
        for (QAction* top : window->menuBar()->actions()) {
            if (top->text() != menu || !top->menu())
                continue;
            for (QAction* item : top->menu()->actions())
                if (item->text() == caption)
                    return item;
        }
        ADD_FAILURE() << caption.toStdString();
        return nullptr;
    }
    // Message boxes that open while the test runs are noted and closed.
    void CloseMessageBoxes() {
        boxCloser_.setInterval(20);
        QObject::connect(&boxCloser_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes << box->text();
                box->reject();
            }
        });
        boxCloser_.start();
    }

    QStringList boxes;

private:
    QTimer boxCloser_;
};

TEST_F(MainWindowMenusTest, RunOnStartupFromTheOptionsMenuWritesAndRemovesTheAutostartFile) {
    WriteTask("Docs");
    Open();
    const QString entry = qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/Vestary.desktop";
    QAction* item = MenuItem("&Options", "Run on Startup");
    ASSERT_NE(item, nullptr);
    ASSERT_FALSE(item->isChecked());
    ASSERT_FALSE(QFileInfo::exists(entry));

    item->trigger();
    EXPECT_TRUE(QFileInfo::exists(entry));
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(Action("caAutoRun")->isChecked());

    item->trigger();
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(Action("caAutoRun")->isChecked());

    // The tray's item is the action itself, and the menu follows it.
    Action("caAutoRun")->trigger();
    EXPECT_TRUE(QFileInfo::exists(entry));
    EXPECT_TRUE(item->isChecked());

    // After a restart the item shows what is on disk.
    Close();
    Open();
    EXPECT_TRUE(MenuItem("&Options", "Run on Startup")->isChecked());
}

TEST_F(MainWindowMenusTest, SendFeedbackOpensAMailToTheMakersWithItsSubject) {
    Open();
    // The desktop's own port, whose opener refused the address before.
    const struct Installed {
        explicit Installed(UiPort& port) { SetUi(&port); }
        ~Installed() { SetUi(nullptr); }
    } installed(port);
    CloseMessageBoxes();
    UrlCatcher mail("mailto");
    QAction* item = MenuItem("&Help", "Send feedback");
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    ASSERT_EQ(mail.urls.size(), 1);
    const QUrl& url = mail.urls.first();
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.path(), VST_FEEDBACK_ADDRESS);
    EXPECT_EQ(QUrlQuery(url).queryItemValue("subject", QUrl::FullyDecoded), "Vestary feedback.");
}

} // namespace
} // namespace vst::test

#include "MainWindowMenusTest.moc"
