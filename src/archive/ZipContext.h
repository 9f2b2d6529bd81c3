#pragma once

#include "ZipDeflate.h"
#include "ZipDirectory.h"
#include "ZipDiskFile.h"
#include "ZipException.h"
#include "ZipStream.h"
#include "ZipTypes.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace vst {

class TZipBaseArchiver;

// Makes the entry a folder's: stored, CRC-32 0, never encrypted.
void SetFolderFields(TDirItem& item);

// The engine's inner state, handed to each of its parts: the open file and its directory,
// the update under way, the compressor the writer reuses, and the reporting of progress and
// failures. Settings and events belong to Archiver, which is also the Sender of every event.
class ZipContext {
public:
    explicit ZipContext(TZipBaseArchiver& archiver) : Archiver(archiver) {}
    ZipContext(const ZipContext&) = delete;
    ZipContext& operator=(const ZipContext&) = delete;

    // The entry-making step shared by file selection (disk: what the folder listing said
    // about path) and AddEntryFromStream (no disk entry).
    std::optional<std::size_t> MakeEntry(const std::string& path, const std::string& baseFolder,
                                         const std::optional<DiskEntry>& disk);
    // What OnProcessFileFailure (or, without one, the failure prompt) says to do.
    TZipAction AskFailure(const std::string& name, TZipProcessOperation operation,
                          const EZipException& error);
    // Both return true when a handler cancelled.
    bool FileProgress(const std::string& name, double progress, TZipProcessOperation operation,
                      TZipProgressPhase phase);
    bool OverallProgress(double progress, TZipProcessOperation operation, TZipProgressPhase phase);

    TZipBaseArchiver& Archiver;
    std::unique_ptr<FileStream> File;
    ZipOpenMode OpenMode = ZipOpenMode::Create;
    int UpdateDepth = 0;
    TZipDirManager Dir;
    ChunkCompressor Compressor;
    TZipCompressionLevel CompressionLevel = clFastest;
    int CompressionMode = 1;
};

} // namespace vst
