#pragma once

#include <QString>

#include <csignal>
#include <sys/resource.h>

namespace vst::test {

// A folder nobody may write into while the object lives: mode 0555 for an ordinary user;
// for root, which writes through modes, a read-only bind mount of the folder onto itself.
// active() is false when neither works here (the caller skips).
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool active() const { return active_; }

private:
    QString folder_;
    bool mounted_ = false;
    bool active_ = false;
};

// No file of this process may grow past the limit while the object lives: writes beyond
// it fail with EFBIG, as on a full disk (SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace vst::test
