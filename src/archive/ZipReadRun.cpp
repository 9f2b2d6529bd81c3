#include "ZipReadRun.h"

#include "ZipArchiver.h"
#include "ZipSearch.h"

#include <mutex>

namespace vst {

TZipReadRun::TZipReadRun(TZipBaseArchiver& owner, TZipProcessOperation operation)
    : owner_(owner), operation_(operation), reader_(owner), extractor_(owner, reader_) {}

std::size_t TZipReadRun::select(const std::string& mask, std::uint32_t searchAttr) {
    TZipDirArray& items = owner_.dir_.Items;
    const TZipEntryMask entryMask(mask, owner_.Options.Recurse);
    std::size_t count = 0;
    for (std::size_t i = 0; i < items.Count(); ++i) {
        items[i].Selected = entryMask.Matches(items[i], searchAttr);
        count += items[i].Selected ? 1 : 0;
    }
    return count;
}

void TZipReadRun::Run(const std::string& mask, std::uint32_t searchAttr) {
    toDo_ = select(mask, searchAttr);
    done_ = 0;
    const std::lock_guard<std::mutex> lock(TZipBaseArchiver::EngineLock());
    if (!owner_.overallProgress(0, operation_, ppStart)) {
        for (std::size_t i = 0; i < owner_.dir_.Items.Count(); ++i) {
            if (!owner_.dir_.Items[i].Selected)
                continue;
            owner_.dir_.Items[i].PendingOp = operation_;
            if (processEntry(i) == Outcome::Stopped)
                break;
        }
    }
    bool ignored = false;
    if (owner_.OnOverallProgress)
        owner_.OnOverallProgress(owner_, 100, operation_, ppEnd, ignored);
}

TZipReadRun::Outcome TZipReadRun::processEntry(std::size_t index) {
    // A copy: handlers may not touch the directory, but the entry must outlive them.
    const TDirItem item = owner_.dir_.Items[index];
    const std::string& name = item.StoredName;
    bool confirm = true;
    if (owner_.OnConfirmProcessFile)
        owner_.OnConfirmProcessFile(owner_, name, operation_, confirm);
    if (!confirm)
        return Outcome::PassedOver;
    for (;;) {
        if (owner_.fileProgress(name, 0, operation_, ppStart))
            return Outcome::Stopped;
        try {
            if (!handle(item, name))
                return Outcome::Stopped;
            if (owner_.fileProgress(name, 100, operation_, ppEnd))
                return Outcome::Stopped;
            ++done_;
            return Outcome::Done;
        } catch (const EZipException& e) {
            const TZipAction action = owner_.askFailure(name, operation_, e);
            if (action == fxaRetry)
                continue;
            return action == fxaAbort ? Outcome::Stopped : Outcome::Done;
        }
    }
}

bool TZipReadRun::handle(const TDirItem& item, const std::string& name) {
    const TZipEntryReader::Progress progress = [&](std::uint64_t consumed, std::uint64_t total) {
        const double part = total == 0 ? 0 : double(consumed) / double(total);
        return owner_.fileProgress(name, part * 100, operation_, ppProcess) ||
               owner_.overallProgress((part + double(done_)) / double(toDo_) * 100, operation_,
                                      ppProcess);
    };
    return operation_ == poExtract ? extractor_.Extract(item, progress) : test(item, progress);
}

bool TZipReadRun::test(const TDirItem& item, const TZipEntryReader::Progress& progress) {
    if (item.IsFolder())
        return true;
    // The check needs the CRC-32 and the size, not the data: no scratch file to run out of.
    TDiscardStream sink;
    return reader_.Read(item, sink, progress, true) != TZipEntryReader::Result::Cancelled;
}

} // namespace vst
