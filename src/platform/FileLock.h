#pragma once

#include <QString>

namespace vst {

// An exclusive lock on a file (flock), held while the object lives. The kernel drops it
// when the process dies, so a killed run never leaves a stale lock behind; the file is
// removed when the lock is let go.
class FileLock {
public:
    enum class State { Locked, HeldElsewhere, Failed };

    explicit FileLock(QString path) : path_(std::move(path)) {}
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Never waits: another holder gives HeldElsewhere.
    State TryLock();
    // Why the lock could not be made (State::Failed).
    const QString& Problem() const { return problem_; }

private:
    State fail(const char* what);

    QString path_;
    int fd_ = -1;
    QString problem_;
};

} // namespace vst
