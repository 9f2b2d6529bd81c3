#pragma once

#include "ZipDirectory.h"
#include "ZipStream.h"

#include <string>

namespace vst {

// Reads the end records and the central directory of an archive into dir and finds the
// data ahead of the first entry. Raises Zip64EndRecordMissing for a Zip64 locator
// without its record and ArchiveDamaged when the directory cannot be read.
void ReadCentralDirectory(Stream& file, TZipDirManager& dir);

// Opening an existing archive: the central directory when it can be read, else the scan
// of local headers when recover is on (and always for a full 16-bit count without Zip64
// records whose directory does not hold exactly its records). Without recover, a
// directory whose entries claim more data than the file holds raises SizesPastEnd, and
// one that cannot be read ArchiveDamaged.
void LoadDirectory(Stream& file, TZipDirManager& dir, bool recover);

// True when the file ends with an end of central directory record.
bool HasEndRecord(Stream& file);

// Raises EntryInOtherPart, naming the part's file, when the entry begins in another part of
// a split archive than the last one, which holds the directory and is the file read.
void RequireEntryInThisPart(const TDirItem& item, const TZipDirManager& dir,
                            const std::string& archivePath);

// Takes the sizes and offset that a central record saturates from its Zip64 extra block.
void ApplyZip64Block(TDirItem& item);

} // namespace vst
