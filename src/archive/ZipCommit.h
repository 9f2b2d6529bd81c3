#pragma once

#include "ZipCompressPipeline.h"
#include "ZipRecords.h"
#include "ZipStream.h"
#include "ZipTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace vst {

class ZipContext;
struct TDirItem;

// One commit of an update: writes the changed entries from the first changed position
// on, keeps the old tail in a temporary file while it does, writes the directory, and
// rolls the archive back to its state before the update on a stop or an error.
class ZipCommit {
public:
    ZipCommit(ZipContext& context, TZip64Mode zip64Mode)
        : context_(context), zip64Mode_(zip64Mode) {}
    void Run();

private:
    enum class Outcome { Written, Kept, Removed, Stopped };

    std::size_t FirstChangedPosition() const;
    std::uint64_t StartPosition(std::size_t k) const;
    void SaveTail();
    // Starts reading and compressing the entries from k on ahead of the writer.
    void StartPipeline(std::size_t k);
    // False when a stop (cancel or abort) ended the loop.
    bool WriteEntries(std::size_t k);
    Outcome WriteChanged(std::size_t index);
    bool HasOldCopy(std::size_t index) const;
    void CopyFromTail(TDirItem& item);
    void WriteDirectory();
    void RollBack();

    ZipContext& context_;
    const TZip64Mode zip64Mode_;
    std::uint64_t start_ = 0;
    EndOfCentralDir oldEnd_;
    std::optional<Zip64EndOfCentralDir> oldZip64End_;
    std::unique_ptr<FileStream> tail_;
    std::size_t toWrite_ = 0;
    std::size_t written_ = 0;
    std::optional<CompressPipeline> pipeline_;
    std::size_t nextJob_ = 0;
};

} // namespace vst
