#include "ZipReadRun.h"

#include "ZipArchiver.h"
#include "ZipContext.h"
#include "ZipReadView.h"
#include "ZipSearch.h"

#include <algorithm>
#include <mutex>

namespace vst {
namespace {

// Measured on the benchmark's trees: the test of 8,000 source files of 1 to 40 KB took
// 0.135 s with this, 0.158 s handing every entry over and 0.181 s on one thread.
constexpr std::uint64_t kHandOffBytes = 16u << 10;

} // namespace

ZipReadRun::ZipReadRun(ZipContext& context, TZipProcessOperation operation)
    : context_(context), operation_(operation), reader_(context),
      extractor_(context, [this](const TDirItem& item, Stream& out,
                                 const ZipEntryReader::Progress& progress) {
          return Decode(item, out, progress);
      }) {}

std::size_t ZipReadRun::Select(const std::string& mask, std::uint32_t searchAttr) {
    TZipDirArray& items = context_.Dir.Items;
    const ZipEntryMask entryMask(mask, context_.Archiver.Options.Recurse);
    std::size_t count = 0;
    for (std::size_t i = 0; i < items.Count(); ++i) {
        items[i].Selected = entryMask.Matches(items[i], searchAttr);
        // Set here, not as each entry comes: the pool reads the directory while the run goes.
        if (items[i].Selected)
            items[i].PendingOp = operation_;
        count += items[i].Selected ? 1 : 0;
    }
    return count;
}

std::unique_ptr<ZipReadAhead> ZipReadRun::StartReadAhead() {
    const TZipDirArray& items = context_.Dir.Items;
    // A test decodes smaller entries on its own thread, which otherwise only replays: handing
    // a small entry to another thread and back costs about as much as decoding it. An
    // extraction hands every entry over, as its thread writes the files. With
    // ReadingThreadBytes 0 every entry goes to the threads.
    const std::uint64_t handOff =
        operation_ == poTest && context_.Archiver.ReadingThreadBytes != 0 ? kHandOffBytes : 0;
    std::vector<std::size_t> entries;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < items.Count(); ++i)
        if (items[i].Selected && !items[i].IsFolder() && items[i].UnpackedSize() >= handOff) {
            entries.push_back(i);
            bytes += items[i].UnpackedSize();
        }
    // From the bytes, not the entries: 100,000 tiny entries are less work than one film.
    unsigned threads = ResolveThreadCount(context_.Archiver.ReadingThreads);
    if (context_.Archiver.ReadingThreadBytes != 0)
        threads = static_cast<unsigned>(
            std::min<std::uint64_t>(threads, 1 + bytes / context_.Archiver.ReadingThreadBytes));
    if (threads < 2 || entries.size() < 2)
        return nullptr;
    // An extraction keeps a core of its own: the run's thread writes every file.
    const unsigned decoders = operation_ == poExtract ? threads - 1 : threads;
    ZipReadAhead::Views views;
    for (unsigned i = 0; i < decoders; ++i) {
        // A view of the archive with what the entry reader needs and no events.
        auto view = std::make_unique<ZipReadView>();
        ZipContext& archive = view->Context;
        archive.File = context_.File->Duplicate();
        if (!archive.File)
            return nullptr;
        archive.OpenMode = ZipOpenMode::ReadOnly;
        archive.Dir.DirectoryStart = context_.Dir.DirectoryStart;
        // The end records say which part of a split archive this file is.
        archive.Dir.EndRecord = context_.Dir.EndRecord;
        archive.Dir.Zip64EndRecord = context_.Dir.Zip64EndRecord;
        view->Settings.FileName = context_.Archiver.FileName;
        view->Settings.ExtractCorruptedFiles = context_.Archiver.ExtractCorruptedFiles;
        views.push_back(std::move(view));
    }
    return std::make_unique<ZipReadAhead>(items, std::move(entries), std::move(views),
                                          operation_ == poExtract, context_.Archiver.Password);
}

void ZipReadRun::Run(const std::string& mask, std::uint32_t searchAttr) {
    toDo_ = Select(mask, searchAttr);
    done_ = 0;
    const std::lock_guard<std::mutex> lock(TZipBaseArchiver::EngineLock());
    if (!context_.OverallProgress(0, operation_, ppStart)) {
        ahead_ = StartReadAhead();
        bool stopped = false;
        for (std::size_t i = 0; i < context_.Dir.Items.Count() && !stopped; ++i) {
            if (!context_.Dir.Items[i].Selected)
                continue;
            stopped = ProcessEntry(i) == Outcome::Stopped;
            if (ahead_)
                ahead_->SetPassword(context_.Archiver.Password);
        }
        ahead_.reset();
        if (operation_ == poExtract)
            extractor_.SetFolderTimes();
        if (const std::optional<EZipException> lost = context_.Archiver.LostLastEntry();
            lost && !stopped)
            context_.AskFailure(context_.Archiver.FileName, operation_, *lost);
    }
    bool ignored = false;
    if (context_.Archiver.OnOverallProgress)
        context_.Archiver.OnOverallProgress(context_.Archiver, 100, operation_, ppEnd, ignored);
}

ZipReadRun::Outcome ZipReadRun::ProcessEntry(std::size_t index) {
    current_ = index;
    // A copy: handlers may not touch the directory, but the entry must outlive them.
    const TDirItem item = context_.Dir.Items[index];
    const std::string& name = item.StoredName;
    bool confirm = true;
    if (context_.Archiver.OnConfirmProcessFile)
        context_.Archiver.OnConfirmProcessFile(context_.Archiver, name, operation_, confirm);
    if (!confirm)
        return Outcome::PassedOver;
    for (;;) {
        if (context_.FileProgress(name, 0, operation_, ppStart))
            return Outcome::Stopped;
        try {
            if (!Handle(item, name))
                return Outcome::Stopped;
            if (context_.FileProgress(name, 100, operation_, ppEnd))
                return Outcome::Stopped;
            ++done_;
            return Outcome::Done;
        } catch (const EZipException& e) {
            const TZipAction action = context_.AskFailure(name, operation_, e);
            if (action == fxaRetry)
                continue;
            return action == fxaAbort ? Outcome::Stopped : Outcome::Done;
        }
    }
}

bool ZipReadRun::Handle(const TDirItem& item, const std::string& name) {
    const ZipEntryReader::Progress progress = [&](std::uint64_t consumed, std::uint64_t total) {
        const double part = total == 0 ? 0 : double(consumed) / double(total);
        return context_.FileProgress(name, part * 100, operation_, ppProcess) ||
               context_.OverallProgress((part + double(done_)) / double(toDo_) * 100, operation_,
                                        ppProcess);
    };
    return operation_ == poExtract ? extractor_.Extract(item, progress) : Test(item, progress);
}

bool ZipReadRun::Test(const TDirItem& item, const ZipEntryReader::Progress& progress) {
    if (item.IsFolder())
        return true;
    // The check needs the CRC-32 and the size, not the data: no scratch file to run out of.
    DiscardStream sink;
    return Decode(item, sink, progress) != ZipEntryReader::Result::Cancelled;
}

ZipEntryReader::Result ZipReadRun::Decode(const TDirItem& item, Stream& out,
                                          const ZipEntryReader::Progress& progress) {
    if (ahead_)
        if (auto result = ahead_->Replay(current_, context_.Archiver.Password, out, progress))
            return *result;
    return reader_.Read(item, out, progress, true);
}

} // namespace vst
