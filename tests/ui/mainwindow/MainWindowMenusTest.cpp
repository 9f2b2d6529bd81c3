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
#include <QTest>
#include <QTimer>
#include <QTreeView>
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

TEST_F(MainWindowMenusTest, EachViewBringsItsOwnMenuAndContextMenu) {
    WriteTask("Docs");
    Open();
    const QString archive = QFileInfo(MakeArchive("Docs", 1)).fileName();
    const auto shownMenus = [&] {
        QStringList menus;
        for (QAction* top : window->menuBar()->actions())
            if (top->isVisible())
                menus << top->text();
        return menus;
    };
    const auto contextMenu = [&] {
        emit List()->customContextMenuRequested(QPoint(5, 5));
        QWidget* popup = QApplication::activePopupWidget();
        const QString name = popup ? popup->objectName() : QString();
        if (popup)
            popup->close();
        return name;
    };
    const QStringList common = {"&Options", "&Help"};

    Select({"Docs"});
    EXPECT_EQ(shownMenus(), QStringList{"T&ask"} + common);
    EXPECT_EQ(contextMenu(), "PopupMenuTasks");
    Action("caExtract")->trigger();
    EXPECT_EQ(shownMenus(), QStringList{"&File"} + common);
    EXPECT_EQ(contextMenu(), "PopupMenuFile");
    Select({archive});
    EXPECT_TRUE(MenuItem("&File", "Restore backup")->isEnabled());

    // "..." leads back, and the task view's parts come back with it.
    Select({"..."});
    List()->setCurrentIndex(List()->selectionModel()->selectedRows().value(0));
    QTest::keyClick(List(), Qt::Key_Return);
    EXPECT_EQ(shownMenus(), QStringList{"T&ask"} + common);
    EXPECT_EQ(contextMenu(), "PopupMenuTasks");
    EXPECT_TRUE(MenuItem("T&ask", "Backup")->isEnabled());
    EXPECT_FALSE(Action("caExtractFile")->isVisible());
    EXPECT_FALSE(Action("caExtractFile")->isEnabled());
}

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
