#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vst {

// A seekable byte stream: the archive file, entry sources and extraction targets.
// Read and Write return what was moved; a short count means end of data or failure.
class Stream {
public:
    virtual ~Stream() = default;
    virtual std::uint64_t Size() = 0;
    virtual std::uint64_t Position() = 0;
    virtual void Seek(std::uint64_t position) = 0;
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    virtual void Truncate(std::uint64_t size) = 0;

    // Reads until count bytes or the end; returns what was read.
    std::size_t ReadFully(void* buffer, std::size_t count);
    // Copies count bytes from source's position; returns what was copied.
    std::uint64_t CopyFrom(Stream& source, std::uint64_t count);
};

// A disk file through a POSIX descriptor.
class FileStream : public Stream {
public:
    enum class Access { CreateNew, Read, ReadWrite };
    // Returns null with errno set when the file cannot be opened.
    static std::unique_ptr<FileStream> Open(const std::string& path, Access access);
    // A temporary file in folder, prefix "FC", that disappears when closed.
    static std::unique_ptr<FileStream> CreateAnonymous(const std::string& folder);
    // A new file named prefix + six unique characters (mode 0600); path receives its name.
    static std::unique_ptr<FileStream> CreateUnique(const std::string& prefix, std::string& path);
    // A file named name in the open folder that was not there before (mode 0600).
    static std::unique_ptr<FileStream> CreateNewAt(int folder, const std::string& name);
    // The same below the open folder; name receives the new file's name in it.
    static std::unique_ptr<FileStream> CreateUniqueAt(int folder, const std::string& prefix,
                                                      std::string& name);
    // The same open file through a descriptor of its own, so another thread can read it;
    // null with errno set when no descriptor is left.
    std::unique_ptr<FileStream> Duplicate() const;
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    std::uint64_t Size() override;
    std::uint64_t Position() override { return position_; }
    void Seek(std::uint64_t position) override { position_ = position; }
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    void Truncate(std::uint64_t size) override;
    // Writes the file's data through to the disk.
    void Flush();
    // The errno that cut the last Write short, 0 when it wrote everything.
    int WriteError() const { return writeError_; }
    int Descriptor() const { return fd_; }

private:
    explicit FileStream(int fd) : fd_(fd) {}
    int fd_;
    int writeError_ = 0;
    std::uint64_t position_ = 0;
};

class MemoryStream : public Stream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> data) : data_(std::move(data)) {}
    std::uint64_t Size() override { return data_.size(); }
    std::uint64_t Position() override { return position_; }
    void Seek(std::uint64_t position) override { position_ = position; }
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    void Truncate(std::uint64_t size) override;
    const std::vector<std::uint8_t>& Data() const { return data_; }

private:
    std::vector<std::uint8_t> data_;
    std::uint64_t position_ = 0;
};

// Holds a private copy of a source: in memory while small, in an unnamed temporary
// file past the threshold, so copying a large source never needs its size in memory.
class SpoolStream : public Stream {
public:
    SpoolStream(std::string tempFolder, std::size_t memoryLimit = 16u << 20);
    std::uint64_t Size() override { return Active().Size(); }
    std::uint64_t Position() override { return Active().Position(); }
    void Seek(std::uint64_t position) override { Active().Seek(position); }
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    void Truncate(std::uint64_t size) override { Active().Truncate(size); }

private:
    Stream& Active() { return file_ ? static_cast<Stream&>(*file_) : memory_; }
    std::string tempFolder_;
    std::size_t memoryLimit_;
    MemoryStream memory_;
    std::unique_ptr<FileStream> file_;
};

// The folder for temporary files: the given one, else the system's.
std::string TemporaryFolder(const std::string& preferred);

} // namespace vst
