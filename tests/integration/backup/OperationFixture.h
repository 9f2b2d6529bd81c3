#pragma once

// The archive-operation worker run to its end over the backups of a task.

#include "RunFixture.h"

#include "ExtThread.h"
#include "RecordingUi.h"

#include <utility>
#include <vector>

namespace vst {

using Report = std::pair<UiPort::ReportIcon, QString>;
constexpr auto success = UiPort::ReportIcon::Success;
constexpr auto error = UiPort::ReportIcon::Error;

// The main window's side: the worker reference and the refilled archive view.
class OperationHost : public ArchiveOperationHost {
public:
    explicit OperationHost(const RunRegistry& runs) : runs_(runs) {}
    void ArchiveOperationEnded(TExtThread& worker) override {
        if (current == &worker)
            current = nullptr;
    }
    void ArchiveListChanged(TTask&) override { ++refills; }
    bool IsBackupRunning(const TTask& task) const override { return runs_.IsBusy(task); }
    QString LastBackupArchive(const TTask& task) const override { return runs_.LastArchive(task); }
    TExtThread* current = nullptr;
    int refills = 0;

private:
    const RunRegistry& runs_;
};

class ArchiveOperation : public test::BackupRun {
protected:
    // Runs one operation to its end and returns the lines it reported.
    std::vector<Report> operate(TExtThread::Operation operation, const QStringList& archives,
                                const std::optional<RestoreTarget>& target = std::nullopt,
                                const std::vector<std::string>& chosen = {}) {
        ui.reports.clear();
        operations.current =
            TExtThread::Start(task, operation, archives, 0, operations, target, chosen);
        EXPECT_TRUE(test::ProcessEventsUntil([&] { return operations.current == nullptr; }));
        return ui.reports;
    }
    static QString resultLine(const QString& archive, const char* operation, const char* result) {
        return QStringLiteral("File: %1. Operation: %2. Result: %3.")
            .arg(archive, QLatin1String(operation), QLatin1String(result));
    }
    QString file(const char* relative) const {
        return root("src") + QLatin1Char('/') + QLatin1String(relative);
    }

    test::RecordingUi ui;
    OperationHost operations{runs};
};

} // namespace vst
