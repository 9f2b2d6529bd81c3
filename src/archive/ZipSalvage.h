#pragma once

#include "ZipDirectory.h"
#include "ZipEntryReader.h"
#include "ZipException.h"
#include "ZipStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vst {

class ZipContext;

// The target of a rebuild could not take the bytes (disk full, for example): the whole
// entry is to be written again, left out or the rebuild stopped, as the user says.
class TargetWriteError : public EZipException {
public:
    using EZipException::EZipException;
};

// Writes the entries of a damaged archive, open in context, into out, then one directory.
// An entry whose data is intact goes over byte for byte (method, encryption, CRC-32,
// sizes, times, modes, comment as they were) under a local header written anew from its
// central record, so the two agree. Data that had to be salvaged is stored anew under its
// old name, time and modes, encrypted again with the password that opened it; when it does
// not match the entry's CRC-32 it keeps that CRC-32, so the damage stays visible to every
// tester. Names are always the central directory's.
class ZipSalvage {
public:
    // Salvaged: damaged data was kept, under the entry's own CRC-32.
    enum class Outcome { Copied, Salvaged };

    // targetName: how write failures name out.
    ZipSalvage(ZipContext& context, Stream& out, std::string targetName);
    // Raises EZipException when the entry can be neither decoded nor copied, and
    // TargetWriteError when out fails; either way nothing of the entry stays in out.
    Outcome Add(const TDirItem& item);
    // Writes the central directory and end records.
    void Finish();
    // The bytes of data kept of the entry Add last salvaged.
    std::uint64_t LastRecovered() const { return lastRecovered_; }

private:
    struct Local {
        LocalHeader Header;
        ExtraField Extra; // of the local header, as found
        std::uint64_t DataStart = 0;
    };
    bool ReadLocal(const TDirItem& item, Local& local);
    // Method and encryption agree with the central record, the data lies before the
    // directory and the file does not end inside it.
    bool Intact(const TDirItem& item, const Local& local);
    Outcome AddEntry(const TDirItem& item);
    Outcome CopyIntact(const TDirItem& item, const Local& local);
    // A new local header and stored data (none for a folder); verified: the data is the
    // entry's as it was written. Salvaged when data does not match the entry's CRC-32.
    Outcome WriteFresh(const TDirItem& item, Stream* data, bool verified, bool encrypt);
    // The entry decoded into the scratch file, as far as it could be.
    Stream& Decode(const TDirItem& item);
    void Put(const void* data, std::size_t size);
    void CopyFromSource(std::uint64_t from, std::uint64_t length);

    ZipContext& context_;
    Stream& out_;
    std::string targetName_;
    ZipEntryReader reader_;
    TZipDirManager dir_;
    std::unique_ptr<FileStream> scratch_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t lastRecovered_ = 0;
};

} // namespace vst
