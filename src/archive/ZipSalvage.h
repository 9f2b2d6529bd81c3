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

class TZipBaseArchiver;

// The target of a rebuild could not take the bytes (disk full, for example): the whole
// entry is to be written again, left out or the rebuild stopped, as the user says.
class ETargetWrite : public EZipException {
public:
    using EZipException::EZipException;
};

// Writes the entries of a damaged archive, open in owner, into out, then one directory.
// An entry whose local header and data are intact goes over byte for byte (method,
// encryption, CRC-32, sizes, times, modes, comment as they were); data that had to be
// salvaged is stored anew, under its old name, time and modes, with a CRC-32 of what
// could be read, and encrypted again with the password that opened it.
class TZipSalvage {
public:
    enum class Outcome { Copied, Salvaged };

    // targetName: how write failures name out.
    TZipSalvage(TZipBaseArchiver& owner, TStream& out, std::string targetName);
    // Raises EZipException when the entry can be neither decoded nor copied, and
    // ETargetWrite when out fails; either way nothing of the entry stays in out.
    Outcome Add(const TDirItem& item);
    // Writes the central directory and end records.
    void Finish();

private:
    struct Local {
        TLocalHeader header;
        std::vector<std::uint8_t> bytes; // header, name and extra field as found
        std::string name;                // the name bytes
        std::uint64_t dataStart = 0;
    };
    bool readLocal(const TDirItem& item, Local& local);
    // The stored range of the entry: its data, and its data descriptor when it has one.
    std::uint64_t storedLength(const TDirItem& item, const Local& local);
    bool intact(const TDirItem& item, const Local& local);
    Outcome addEntry(const TDirItem& item);
    Outcome copyRaw(const TDirItem& item, const Local& local);
    // A new local header and stored data (none for a folder); nameFlags: bit 11 of name.
    void writeFresh(const TDirItem& item, const std::string& name, std::uint16_t nameFlags,
                    TStream* data, bool encrypt);
    // The entry decoded into the scratch file, as far as it could be.
    TStream& decode(const TDirItem& item);
    void put(const void* data, std::size_t size);
    void copyFromSource(std::uint64_t from, std::uint64_t length);

    TZipBaseArchiver& owner_;
    TStream& out_;
    std::string targetName_;
    TZipEntryReader reader_;
    TZipDirManager dir_;
    std::unique_ptr<TFileStream> scratch_;
    std::vector<std::uint8_t> buffer_;
};

} // namespace vst
