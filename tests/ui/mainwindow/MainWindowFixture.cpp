/*
 * Runs the core and the main window over task files in a private home, and lets tests address rows
 * by caption and actions by object name. WriteTask puts a task on disk, Open() builds the core and
 * then the window, and the row and action helpers need that window. Close() takes both down but
 * leaves the home, so a later Open() acts like a restart.
 */
#include "MainWindowFixture.h"

#include "ArchiveNaming.h"
#include "Process.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QTreeView>

namespace vst::test {

MainWindowFixture::MainWindowFixture() {
    // No tip window at start: the tests open it themselves. Runs at normal priority: at
    // the default idle priority a loaded test machine starves them for minutes.
    home.writeSettings({}, "[Form]\nTipDay=0\n");
}

// Also covers tests that stop early at a fatal assertion: the window is still closed before the
// core goes.
MainWindowFixture::~MainWindowFixture() {
    Close();
}

// The target folder is created here as well, so MakeArchive can write into it before any backup
// has run.
void MainWindowFixture::WriteTask(const QString& name, int dateFormat) {
    const std::string task = name.toStdString();
    home.dir().write("src/" + task + "/notes.txt", "notes of " + task + "\n");
    home.dir().write("src/" + task + "/sub/data.bin", std::string(5000, 'x'));
    home.dir().mkdir("out/" + task);
    home.writeTask(name, "[Parameters]\nArcName=" + task +
                             "\nDTFormat=" + std::to_string(dateFormat) +
                             "\nTargetPath=" + (home.dir() / "out" / task).string() +
                             "\n[Include]\n0=~" + (home.dir() / "src" / task).string() + "\n");
}

void MainWindowFixture::Open() {
    core = std::make_unique<AppCore>(false);
    core->Start();
    window = std::make_unique<TMainFormZEL1298765>(*core, port);
    window->show();
}

// Does nothing without a window, so a test may call it and the destructor may call it again. The
// window holds a reference to the core and therefore has to go first.
void MainWindowFixture::Close() {
    if (!window)
        return;
    window->SaveWindowState();
    window.reset();
    core->Shutdown();
    core.reset();
}

QString MainWindowFixture::MakeArchive(const QString& task, int variant) {
    // Before Open(), or for an unknown task, the format falls back to 1, the default of WriteTask.
    // A task written with another format needs an open core for the name to fit its pattern.
    const TTask* record = core ? core->Tasks().Find(task) : nullptr;
    const int format = record ? record->DTFormat : 1;
    // With a four-character ending such as .zip, position size - 5 is the last character before
    // it: ab123.zip has 9 characters, and variant 1 turns index 4 into ab121.zip. Only variant %
    // 10 counts, so 1 and 11 give the same name.
    QString name = QFileInfo(ArchiveFileName(QString(), task, format)).fileName();
    // Same length, other digits: another archive of the same pattern.
    name.replace(name.size() - 5, 1, QString::number(variant % 10));
    const QString path =
        QString::fromStdString((home.dir() / "out" / task.toStdString()).string()) + '/' + name;
    // The j option drops the directories, so the archive holds plain notes.txt.
    const auto zip =
        runProcess("zip", {"-jq", path.toStdString(),
                           (home.dir() / "src" / task.toStdString() / "notes.txt").string()});
    EXPECT_EQ(zip.exitCode, 0) << zip.output;
    return path;
}

QTreeView* MainWindowFixture::List() const {
    return window->findChild<QTreeView*>("ListView");
}

QAction* MainWindowFixture::Action(const char* name) const {
    auto* action = window->findChild<QAction*>(name);
    EXPECT_NE(action, nullptr) << name;
    return action;
}

// Reads the model behind the view, so the texts come in the order the rows are shown.
QStringList MainWindowFixture::Column(int column) const {
    QStringList texts;
    const QAbstractItemModel* rows = List()->model();
    for (int row = 0; row < rows->rowCount(); ++row)
        texts << rows->index(row, column).data().toString();
    return texts;
}

void MainWindowFixture::Select(const QStringList& captions) {
    QItemSelectionModel* selection = List()->selectionModel();
    selection->clearSelection();
    const QAbstractItemModel* rows = List()->model();
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QString caption = rows->index(row, 0).data().toString();
        // Archive rows may carry a full path, so a file name is enough: .../out/Docs/a.zip matches
        // "a.zip". The added slash keeps it from matching .../ba.zip.
        const bool wanted = std::any_of(captions.begin(), captions.end(), [&](const QString& c) {
            return caption == c || caption.endsWith('/' + c);
        });
        if (wanted)
            selection->select(rows->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// Keeps the order of the given names, so the result can be compared directly with an expected
// list.
QStringList MainWindowFixture::EnabledOf(const QStringList& actions) const {
    QStringList enabled;
    for (const QString& name : actions)
        if (Action(name.toLatin1().constData())->isEnabled())
            enabled << name;
    return enabled;
}

} // namespace vst::test
