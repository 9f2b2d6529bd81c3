#pragma once

// The main window over a running system in a private home, with helpers to pick rows,
// trigger actions and make archives.

#include "AppCore.h"
#include "DesktopUi.h"
#include "IsolatedHome.h"
#include "TMainFormZEL1298765.h"
#include "WidgetsApp.h"

#include <QAction>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

class QTreeView;

namespace vst::test {

class MainWindowFixture : public ::testing::Test {
protected:
    MainWindowFixture();
    ~MainWindowFixture() override;

    // A task over a small tree src/<name>, archives going to out/<name>.
    void WriteTask(const QString& name, int dateFormat = 1);
    // Starts the system and opens the window (after the tasks are written).
    void Open();
    // Closes the window as the program does at exit, keeping the home.
    void Close();
    // Makes an archive of the task's name pattern that other tools can read; the
    // variant makes names that differ.
    QString MakeArchive(const QString& task, int variant);

    QTreeView* List() const;
    QAction* Action(const char* name) const;
    QStringList Column(int column) const;
    // Selects the rows whose first cell is one of the captions (and no other).
    void Select(const QStringList& captions);
    QStringList EnabledOf(const QStringList& actions) const;

    WidgetsAppGuard app;
    IsolatedHome home;
    std::unique_ptr<AppCore> core;
    DesktopUi port;
    std::unique_ptr<TMainFormZEL1298765> window;
};

} // namespace vst::test
