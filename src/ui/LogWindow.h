#pragma once

#include "LogPage.h"

#include <QDialog>

#include <memory>

namespace Ui {
class LogWindow;
}

namespace vst {

// "View log": the log's entries with their level images, newest at the bottom, a filter by
// level, Copy, and "Open in browser", which hands the desktop a whole page made from it.
class LogWindow : public QDialog {
    Q_OBJECT
public:
    explicit LogWindow(const QString& logFile, QWidget* parent = nullptr);
    ~LogWindow() override;

    // Reads the log again; the view stays at the bottom when it was there.
    void Reload();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The entries the filter lets through, oldest first.
    std::vector<const LogEntry*> ShownEntries() const;
    void Show();
    void Copy();
    void OpenInBrowser();

    std::unique_ptr<Ui::LogWindow> ui_;
    QString logFile_;
    std::vector<LogEntry> entries_;
};

} // namespace vst
