#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace vst {

// Finds out, on a thread of its own (the windows see no worker), whether rclone runs and whether
// offsite targets answer, for the dialogs' status labels. Destroying it ends the check.
class QueuedCalls;

class OffsiteProbe : public QObject {
    Q_OBJECT
public:
    explicit OffsiteProbe(QObject* parent = nullptr);
    ~OffsiteProbe() override;

    // The "Send to" entries to check (folders are passed over); an earlier check still
    // going on is ended.
    void CheckEntries(const QStringList& entries);
    // Every remote of rclone's configuration, at its root.
    void CheckRemotes();
    // The names of rclone's remotes; none when rclone is missing or has none.
    void ListRemotes();

signals:
    // One line per target, or why none can be used.
    void Checked(const QString& status);
    void RemotesListed(const QStringList& names);

private:
    using StopQuery = std::function<bool()>;
    // Runs work on the thread; what it returns is called on this object's thread unless the
    // check was ended meanwhile.
    void Run(std::function<std::function<void()>(const StopQuery&)> work);
    void End();

    // The probe's thread hands its answer to this object's thread.
    QueuedCalls* home_;
    std::unique_ptr<QThread> thread_;
    std::shared_ptr<std::atomic<bool>> stop_;
};

} // namespace vst
