#include "MainWindowFixture.h"

#include "ArchiveNaming.h"
#include "Paths.h"
#include "Process.h"
#include "QtApp.h"
#include "TMsgForm.h"
#include "TQSProgressBar.h"
#include "TQSStatusBar.h"

#include "ZipTools.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include <cmath>
#include <random>

namespace vst::test {
namespace {

class MainWindowRunTest : public MainWindowFixture {
protected:
    // The task "Docs" (date format YY-MM) backed up once from the window, which stays open
    // with the desktop's questions answered by the test's port.
    void BackUpDocsFromTheWindow() {
        WriteTask("Docs", 1);
        Open();
        SetUi(&port);
        Select({"Docs"});
        Action("run")->trigger();
        ASSERT_TRUE(ProcessEventsUntil([&] { return !core->IsBusy(); }, 120000));
    }
};

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Several files, so the run reports to the window after it has made progress.
void WriteTree(const TempDir& dir, const std::string& task) {
    std::mt19937 random(7);
    std::string block(256 << 10, '\0');
    for (int file = 0; file < 8; ++file) {
        for (char& byte : block)
            byte = char(random());
        dir.write("src/" + task + "/big" + std::to_string(file) + ".bin", block);
    }
}

TEST_F(MainWindowRunTest, BackupFromTheWindowShowsItsProgressAndResult) {
    WriteTask("Docs");
    WriteTree(home.dir(), "Docs");
    // One compression thread: the files go one after another.
    home.writeSettings("Option_threads=1\n", "[Form]\nTipDay=0\n");
    Open();
    // The progress bar shows beside the newest archive: a first backup has none.
    MakeArchive("Docs", 1);
    QStringList statuses;
    QStringList details;
    QStringList resultsWhileRunning;
    auto* bar = window->findChild<TQSProgressBar*>("ProgressBar");
    bool barShown = false;
    QObject::connect(List()->model(), &QAbstractItemModel::dataChanged, [&] {
        statuses << Column(1).first();
        details << Column(2).first();
        if (core->IsBusy())
            resultsWhileRunning << Column(4).first();
    });
    // Once the run has made progress it is held inside one of its reports (the worker waits
    // for the main thread meanwhile) until a status tick has shown the bar.
    bool holding = false;
    QObject::connect(core.get(), &AppCore::TaskRowUpdated, [&](const QString& key) {
        const ProgressSnapshot progress = core->Progress();
        const auto run = progress.Runs.find(key);
        if (barShown || holding || run == progress.Runs.end() ||
            std::lround(run->second.Percent) <= 0)
            return;
        holding = true;
        barShown = ProcessEventsUntil([&] { return bar->isVisible(); }, 30000);
        holding = false;
    });

    Select({"Docs"});
    auto* status = window->findChild<TQSStatusBar*>("StatusBar");
    EXPECT_TRUE(status->PanelText(2).endsWith(" in 1 files")) << status->PanelText(2).toStdString();
    Action("run")->trigger();
    ASSERT_TRUE(ProcessEventsUntil([&] { return core->IsBusy(); }, 10000));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !core->IsBusy(); }, 120000));
    // The next status tick hides the bar.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !bar->isVisible(); }, 30000));

    statuses.removeAll(QString());
    EXPECT_FALSE(statuses.isEmpty());
    EXPECT_TRUE(std::any_of(details.begin(), details.end(), [](const QString& d) {
        return d.endsWith(".bin");
    })) << details.join('\n').toStdString();
    EXPECT_TRUE(barShown);
    EXPECT_EQ(Column(4).first(), "Success");
    // The run's provisional "Errors" in the task file is no result to show.
    EXPECT_FALSE(resultsWhileRunning.isEmpty());
    EXPECT_FALSE(resultsWhileRunning.contains("Errors"))
        << resultsWhileRunning.join(',').toStdString();
    // The totals count the new archive without a new click.
    EXPECT_TRUE(
        ProcessEventsUntil([&] { return status->PanelText(2).endsWith(" in 2 files"); }, 5000))
        << status->PanelText(2).toStdString() << " / " << Column(2).first().toStdString();
    EXPECT_EQ(Column(1).first(), "");
    EXPECT_TRUE(Column(2).first().endsWith(".zip"));
}

// The tool tip the list shows at the cell, as a hovering mouse asks for it.
QString CellTip(QTreeView* list, int column) {
    const QPoint at = list->visualRect(list->model()->index(0, column)).center();
    QHelpEvent event(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    return QToolTip::text();
}

// Held inside the report of its second file, the run shows its phase and counts in the
// status bar, the Status cell's tip and the tray tip; Stop (the window's, then the tray's)
// is enabled then, and only then, and ends the run with nothing left.
TEST_F(MainWindowRunTest, StopIsOfferedWhileTheTaskRunsAndStopsIt) {
    WriteTask("Docs");
    WriteTree(home.dir(), "Docs");
    home.writeSettings("Option_threads=1\n", "[Form]\nTipDay=0\n");
    Open();
    Select({"Docs"});
    auto* status = window->findChild<TQSStatusBar*>("StatusBar");
    auto* bar = window->findChild<TQSProgressBar*>("ProgressBar");
    for (const char* command : {"caStop", "trayStop"}) {
        SCOPED_TRACE(command);
        QAction* stop = Action(command);
        EXPECT_FALSE(stop->isEnabled());
        bool held = false;
        bool shown = false;
        bool stopEnabled = false;
        QString cellTip;
        QString trayTip;
        const auto hold =
            QObject::connect(core.get(), &AppCore::TaskRowUpdated, [&](const QString& key) {
                const ProgressSnapshot progress = core->Progress();
                const auto run = progress.Runs.find(key);
                if (held || run == progress.Runs.end() || run->second.Phase != "Packing" ||
                    run->second.FilesDone < 1)
                    return;
                held = true;
                shown = ProcessEventsUntil(
                    [&] {
                        return bar->isVisible() && bar->text().startsWith("Packing ") &&
                               status->PanelText(2).contains(" of 10 files");
                    },
                    30000);
                stopEnabled = stop->isEnabled();
                cellTip = CellTip(List(), 1);
                trayTip = window->TrayTip();
                stop->trigger();
            });
        QFile::remove(LogFile());
        Action("run")->trigger();
        ASSERT_TRUE(ProcessEventsUntil([&] { return core->IsBusy(); }, 10000));
        ASSERT_TRUE(ProcessEventsUntil([&] { return !core->IsBusy(); }, 120000));
        QObject::disconnect(hold);
        EXPECT_TRUE(shown) << bar->text().toStdString() << " / "
                           << status->PanelText(2).toStdString();
        EXPECT_TRUE(stopEnabled);
        EXPECT_TRUE(cellTip.startsWith("Packing ")) << cellTip.toStdString();
        EXPECT_TRUE(cellTip.contains(" of 10 files")) << cellTip.toStdString();
        EXPECT_TRUE(trayTip.startsWith(ApplicationTitle() + "\nDocs: Packing "))
            << trayTip.toStdString();
        EXPECT_TRUE(ProcessEventsUntil([&] { return !stop->isEnabled(); }, 30000));
        EXPECT_EQ(Column(4).first(), "Errors");
        // The row's own Status text stays the described one.
        EXPECT_EQ(Column(1).first(), "");
        EXPECT_EQ(QDir(QString::fromStdString((home.dir() / "out" / "Docs").string()))
                      .entryList(QDir::Files | QDir::Hidden),
                  QStringList());
        EXPECT_TRUE(ReadAll(LogFile()).contains("Task: \"Docs\". Stopped by the user."))
            << ReadAll(LogFile()).toStdString();
        // The panel gives way to the selection's totals again, and the tray tip to the title.
        EXPECT_TRUE(ProcessEventsUntil(
            [&] { return !status->PanelText(2).contains(" of 10 files"); }, 5000));
        EXPECT_EQ(window->TrayTip(), ApplicationTitle());
    }
}

TEST_F(MainWindowRunTest, ArchiveOperationsReportIntoTheMessagesWindow) {
    WriteTask("Docs");
    Open();
    SetUi(&port);
    const QString archive = MakeArchive("Docs", 1);
    Select({"Docs"});
    Action("caExtract")->trigger();
    Select({QFileInfo(archive).fileName()});
    Action("caTest")->trigger();
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->Messages().RowCount() > 0; }, 30000));
    ProcessEventsUntil([&] { return !core->IsBusy(); }, 30000);
    EXPECT_TRUE(window->Messages().isVisible());
    EXPECT_TRUE(window->Messages().ClipboardText().contains(QFileInfo(archive).fileName()))
        << window->Messages().ClipboardText().toStdString();
    SetUi(nullptr);
}

TEST_F(MainWindowRunTest, RestoreToAFolderRelativeToTheBackedUpFolder) {
    ASSERT_NO_FATAL_FAILURE(BackUpDocsFromTheWindow());
    const QString archive =
        ArchiveFileName(QString::fromStdString((home.dir() / "out/Docs").string()), "Docs", 1);
    const QString target = QString::fromStdString((home.dir() / "restored").string());
    Select({"Docs"});
    Action("caExtract")->trigger();
    Select({QFileInfo(archive).fileName()});
    bool asked = false;
    WhenModalShown([&](QWidget& dialog) {
        asked = dialog.objectName() == "RestoreToDialog";
        dialog.findChild<QLineEdit*>("folder")->setText(target);
        dialog.findChild<QRadioButton*>("relativePaths")->click();
        dialog.findChild<QPushButton*>("OK")->click();
    });
    Action("InFolder")->trigger();
    EXPECT_TRUE(asked);
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->Messages().RowCount() > 0; }, 30000));
    ProcessEventsUntil([&] { return !core->IsBusy(); }, 30000);
    EXPECT_EQ(ReadAll(target + "/Docs/notes.txt"), "notes of Docs\n");
    EXPECT_EQ(ReadAll(target + "/Docs/sub/data.bin").size(), 5000);
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Docs"});
    SetUi(nullptr);
}

// Answers every message box the program opens, by its text, and keeps the texts; the
// boxes may come in any order, since the worker asks while the window is used.
class MessageBoxAnswers {
public:
    explicit MessageBoxAnswers(std::function<void(QMessageBox&)> answer) {
        QObject::connect(&poll_, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box == last_)
                return;
            last_ = box;
            texts << box->text();
            answer(*box);
        });
        poll_.start(10);
    }
    QStringList texts;

private:
    QTimer poll_;
    QPointer<QMessageBox> last_;
};

void SetModified(const QString& path, const QDateTime& when) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// Restore in place from the archive view, as a user does it: both questions, a reserve
// backup that gets the name of the archive being restored (date format YY-MM), a file
// edited since the backup, and the commands refused while the restore goes on.
TEST_F(MainWindowRunTest, RestoreInPlaceWithAReserveBackupFromTheWindow) {
    ASSERT_NO_FATAL_FAILURE(BackUpDocsFromTheWindow());
    const QString out = QString::fromStdString((home.dir() / "out/Docs").string());
    const QString archive = ArchiveFileName(out, "Docs", 1);
    const QString reserve = ReserveBackupName(archive, 1);
    ASSERT_TRUE(QFileInfo::exists(archive));
    QFile original(archive);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();

    const QString notes = QString::fromStdString((home.dir() / "src/Docs/notes.txt").string());
    const QString data = QString::fromStdString((home.dir() / "src/Docs/sub/data.bin").string());
    home.dir().write("src/Docs/notes.txt", "edited after the backup\n");
    SetModified(notes, QDateTime::currentDateTime().addSecs(3600));
    ASSERT_TRUE(QFile::remove(data));

    QList<bool> reserveAnswers{true, false};
    QString newerQuestion;
    MessageBoxAnswers boxes([&](QMessageBox& box) {
        const QString text = box.text();
        if (text.startsWith("Extract "))
            box.button(QMessageBox::Yes)->click();
        else if (text == "Create reserve backup?")
            box.button(reserveAnswers.takeFirst() ? QMessageBox::Yes : QMessageBox::No)->click();
        else if (auto* keep = box.findChild<QPushButton*>("keepNewer")) {
            newerQuestion = text;
            keep->click();
        } else
            box.button(QMessageBox::Ok)->click();
    });
    Select({"Docs"});
    Action("caExtract")->trigger();
    Select({QFileInfo(archive).fileName()});
    Action("caExtractFile")->trigger();
    ASSERT_TRUE(core->Progress().Operation.has_value());
    // While it goes on, another restore and a test are refused with a warning (the row is
    // picked again: the list refills as the reserve backup reports).
    Select({QFileInfo(archive).fileName()});
    Action("caExtractFile")->trigger();
    Select({QFileInfo(archive).fileName()});
    Action("caTest")->trigger();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !core->IsBusy(); }, 120000));

    EXPECT_EQ(boxes.texts.count("Extract " + archive + "?"), 2)
        << boxes.texts.join('\n').toStdString();
    EXPECT_EQ(boxes.texts.count("Create reserve backup?"), 2);
    EXPECT_TRUE(boxes.texts.contains("The task has started, please wait until it finished."));
    EXPECT_TRUE(boxes.texts.contains(
        QString("File: %1. Operation: extracting. Please wait until it finished.").arg(archive)));
    EXPECT_EQ(newerQuestion, "1 file on disk is newer than its copy in the archive:\n" + notes +
                                 "\n\nReplace them with the archive's copies, keep the newer "
                                 "files, or cancel the restore?");

    EXPECT_EQ(ReadAll(notes), "edited after the backup\n"); // kept
    EXPECT_EQ(ReadAll(data), QByteArray(5000, 'x'));        // restored
    EXPECT_EQ(ReadAll(archive), before);
    EXPECT_EQ(unzipTest(archive.toStdString()).exitCode, 0);
    EXPECT_EQ(unzipTest(reserve.toStdString()).exitCode, 0);
    EXPECT_EQ(runProcess("unzip", {"-p", reserve.toStdString(), "*notes.txt"}).output,
              "edited after the backup\n");
    const QString lines = window->Messages().ClipboardText();
    EXPECT_TRUE(lines.contains("Task: \"Docs\". Reserve backup: " + reserve + "."))
        << lines.toStdString();
    EXPECT_TRUE(lines.contains("File: " + archive + ". Operation: extracting. Result: success."))
        << lines.toStdString();
    SetUi(nullptr);
}

} // namespace
} // namespace vst::test
