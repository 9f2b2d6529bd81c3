#include "MainWindowFixture.h"

#include "QtApp.h"
#include "TMsgForm.h"
#include "TQSProgressBar.h"
#include "TQSStatusBar.h"

#include <QFileInfo>
#include <QTreeView>

#include <random>

namespace vst::test {
namespace {

using MainWindowRunTest = MainWindowFixture;

// Enough incompressible data that a run lasts over a few progress ticks.
void WriteSlowTree(const TempDir& dir, const std::string& task) {
    std::mt19937 random(7);
    std::string block(6 << 20, '\0');
    for (int file = 0; file < 8; ++file) {
        for (char& byte : block)
            byte = char(random());
        dir.write("src/" + task + "/big" + std::to_string(file) + ".bin", block);
    }
}

TEST_F(MainWindowRunTest, BackupFromTheWindowShowsItsProgressAndResult) {
    WriteTask("Docs");
    WriteSlowTree(home.dir(), "Docs");
    // One compression thread, so the run outlasts several refreshes of the status bar, at
    // normal priority, so a busy machine cannot starve it.
    home.dir().write("data/vst.ini",
                     "[Form]\nTipDay=0\n[System]\nOption_threads=1\nOption_priority=3\n");
    Open();
    // The progress bar shows beside the newest archive: a first backup has none.
    MakeArchive("Docs", 1);
    QStringList statuses;
    QStringList details;
    QStringList resultsWhileRunning;
    QObject::connect(List()->model(), &QAbstractItemModel::dataChanged, [&] {
        statuses << Column(1).first();
        details << Column(2).first();
        if (core->IsBusy())
            resultsWhileRunning << Column(4).first();
    });
    bool barShown = false;
    auto* bar = window->findChild<TQSProgressBar*>("ProgressBar");
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { barShown = barShown || bar->isVisible(); });
    watch.start(20);

    Select({"Docs"});
    auto* status = window->findChild<TQSStatusBar*>("StatusBar");
    EXPECT_TRUE(status->PanelText(2).endsWith(" in 1 files")) << status->PanelText(2).toStdString();
    Action("run")->trigger();
    ASSERT_TRUE(ProcessEventsUntil([&] { return core->IsBusy(); }, 10000));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !core->IsBusy(); }, 120000));
    ProcessEventsUntil([&] { return !bar->isVisible(); }, 2000);

    statuses.removeAll(QString());
    EXPECT_FALSE(statuses.isEmpty());
    EXPECT_TRUE(std::any_of(details.begin(), details.end(), [](const QString& d) {
        return d.endsWith(".bin");
    })) << details.join('\n').toStdString();
    EXPECT_TRUE(barShown);
    EXPECT_FALSE(bar->isVisible());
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

} // namespace
} // namespace vst::test
