#include "ZipReadAhead.h"

#include "ZipReadView.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vst {
namespace {

// Decoded but not yet taken by the run: enough to keep every thread busy, small beside the
// machine. The entry the run is taking may hold its own share beyond it.
constexpr std::size_t kBytesAhead = 32u << 20;
constexpr std::size_t kFrontBytes = 8u << 20;
// Entries a thread may run ahead of the run, whatever their size.
constexpr std::size_t kEntriesAhead = 1024;
// What a piece costs beside its data.
constexpr std::size_t kPieceCost = 64;
// Buffers of replayed pieces kept for the next ones: allocating and freeing them across
// threads would cost the system more than the copies themselves.
constexpr std::size_t kSpareBytes = 8u << 20;

} // namespace

// The output of one entry's decoding, handed to the run piece by piece. A short write tells
// the reader to stop: the entry was dropped.
class ZipReadAhead::SlotStream : public Stream {
public:
    SlotStream(ZipReadAhead& ahead, std::size_t order) : ahead_(ahead), order_(order) {}
    std::uint64_t Size() override { return size_; }
    std::uint64_t Position() override { return size_; }
    void Seek(std::uint64_t) override {}
    std::size_t Read(void*, std::size_t) override { return 0; }
    std::size_t Write(const void* buffer, std::size_t count) override {
        Piece piece;
        piece.Size = count;
        if (ahead_.keepData_) {
            const auto* bytes = static_cast<const std::uint8_t*>(buffer);
            piece.Data = ahead_.SpareBuffer();
            piece.Data.assign(bytes, bytes + count);
        }
        if (!ahead_.Push(order_, std::move(piece)))
            return 0;
        size_ += count;
        return count;
    }
    void Truncate(std::uint64_t size) override { size_ = size; }

private:
    ZipReadAhead& ahead_;
    std::size_t order_;
    std::uint64_t size_ = 0;
};

ZipReadAhead::ZipReadAhead(const TZipDirArray& directory, std::vector<std::size_t> entries,
                           Views views, bool keepData, const std::string& password)
    : directory_(directory), entries_(std::move(entries)), keepData_(keepData), password_(password),
      views_(std::move(views)) {
    try {
        for (std::unique_ptr<ZipReadView>& view : views_)
            threads_.emplace_back([this, &view] { Work(*view); });
    } catch (...) {
        StopThreads();
        throw;
    }
}

ZipReadAhead::~ZipReadAhead() {
    StopThreads();
}

void ZipReadAhead::StopThreads() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    roomFreed_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void ZipReadAhead::SetPassword(const std::string& password) {
    std::lock_guard lock(mutex_);
    password_ = password;
}

void ZipReadAhead::Work(ZipReadView& view) {
    ZipEntryReader reader(view.Context);
    std::size_t order = 0;
    while (Take(order, view))
        Decode(order, reader);
}

bool ZipReadAhead::MayTake(std::size_t entries, std::size_t bytes) const {
    return stop_ || next_ >= entries_.size() || next_ <= front_ ||
           (bytes_ < bytes && next_ - front_ < entries);
}

bool ZipReadAhead::MayGoOn() const {
    // A thread that found no room to take an entry waits until half of it is free again,
    // so it does not wake for every entry the run takes.
    if (takers_ > 0 && MayTake(kEntriesAhead / 2, kBytesAhead / 2))
        return true;
    if (pushers_ == 0)
        return false;
    const auto front = slots_.find(front_);
    return bytes_ < kBytesAhead || (front != slots_.end() && front->second.Bytes < kFrontBytes);
}

void ZipReadAhead::WakeIfRoom(std::unique_lock<std::mutex>& lock, bool dropped) {
    // A thread waiting to push into an entry just dropped must learn of it.
    const bool wake = (dropped && pushers_ > 0) || MayGoOn();
    lock.unlock();
    if (wake)
        roomFreed_.notify_all();
}

bool ZipReadAhead::Take(std::size_t& order, ZipReadView& view) {
    std::unique_lock lock(mutex_);
    if (!MayTake(kEntriesAhead, kBytesAhead)) {
        ++takers_;
        roomFreed_.wait(lock, [&] { return MayTake(kEntriesAhead / 2, kBytesAhead / 2); });
        --takers_;
    }
    // Entries the run has passed already are not worth decoding.
    next_ = std::max(next_, front_);
    if (stop_ || next_ >= entries_.size())
        return false;
    order = next_++;
    Slot& slot = slots_[order];
    slot.Password = password_;
    view.Settings.Password = password_;
    if (order == front_)
        pieceReady_.notify_one();
    return true;
}

void ZipReadAhead::Decode(std::size_t order, ZipEntryReader& reader) {
    const TDirItem& item = directory_[entries_[order]];
    SlotStream out(*this, order);
    const ZipEntryReader::Progress progress = [&](std::uint64_t consumed, std::uint64_t total) {
        Piece piece;
        piece.Progress = true;
        piece.Consumed = consumed;
        piece.Total = total;
        return !Push(order, std::move(piece));
    };
    ZipEntryReader::Result result = ZipEntryReader::Result::Verified;
    std::exception_ptr error;
    try {
        // No prompt here: an entry no password opens is read again by the run, which asks.
        result = reader.Read(item, out, progress, false);
    } catch (...) {
        // Whatever the reader raised, the run raises in its place when it replays the entry.
        error = std::current_exception();
    }
    // Handed over whole: the run alone holds the error from now on.
    Finish(order, result, std::move(error));
}

std::vector<std::uint8_t> ZipReadAhead::SpareBuffer() {
    std::lock_guard lock(mutex_);
    if (spare_.empty())
        return {};
    std::vector<std::uint8_t> buffer = std::move(spare_.back());
    spare_.pop_back();
    spareBytes_ -= buffer.capacity();
    return buffer;
}

void ZipReadAhead::Recycle(std::vector<std::uint8_t> buffer) {
    std::lock_guard lock(mutex_);
    if (spareBytes_ + buffer.capacity() > kSpareBytes)
        return;
    spareBytes_ += buffer.capacity();
    spare_.push_back(std::move(buffer));
}

bool ZipReadAhead::HasRoom(std::size_t order) const {
    return bytes_ < kBytesAhead || (order == front_ && slots_.at(order).Bytes < kFrontBytes);
}

bool ZipReadAhead::Push(std::size_t order, Piece piece) {
    std::unique_lock lock(mutex_);
    Slot& slot = slots_.at(order);
    // A test replays only the progress calls: its output is counted by the reader alone.
    const bool kept = piece.Progress || keepData_;
    if (kept && !HasRoom(order)) {
        ++pushers_;
        roomFreed_.wait(lock, [&] { return stop_ || slot.Dropped || HasRoom(order); });
        --pushers_;
    }
    if (stop_ || slot.Dropped)
        return false;
    if (!kept)
        return true;
    const std::size_t cost = piece.Data.size() + kPieceCost;
    slot.Bytes += cost;
    bytes_ += cost;
    slot.Pieces.push_back(std::move(piece));
    // The run waits only for the entry it is taking.
    const bool awaited = order == front_;
    lock.unlock();
    if (awaited)
        pieceReady_.notify_one();
    return true;
}

void ZipReadAhead::Finish(std::size_t order, ZipEntryReader::Result result,
                          std::exception_ptr error) {
    bool awaited = false;
    {
        std::lock_guard lock(mutex_);
        awaited = order == front_;
        auto found = slots_.find(order);
        if (found->second.Dropped) {
            slots_.erase(found);
        } else {
            found->second.Finished = true;
            found->second.Result = result;
            found->second.Error = std::move(error);
        }
    }
    if (awaited)
        pieceReady_.notify_one();
}

void ZipReadAhead::Drop(std::size_t order) {
    auto found = slots_.find(order);
    if (found == slots_.end())
        return;
    Slot& slot = found->second;
    bytes_ -= slot.Bytes;
    slot.Bytes = 0;
    slot.Pieces.clear();
    slot.Dropped = true;
    if (slot.Finished)
        slots_.erase(found);
}

std::optional<ZipReadAhead::Piece> ZipReadAhead::NextPiece(std::size_t order) {
    std::unique_lock lock(mutex_);
    Slot& slot = slots_.at(order);
    pieceReady_.wait(lock, [&] { return !slot.Pieces.empty() || slot.Finished; });
    if (slot.Pieces.empty())
        return std::nullopt;
    Piece piece = std::move(slot.Pieces.front());
    slot.Pieces.pop_front();
    const std::size_t cost = piece.Data.size() + kPieceCost;
    slot.Bytes -= cost;
    bytes_ -= cost;
    WakeIfRoom(lock, false);
    return piece;
}

std::optional<ZipEntryReader::Result>
ZipReadAhead::Replay(std::size_t index, const std::string& password, Stream& out,
                     const ZipEntryReader::Progress& progress) {
    const auto position = std::lower_bound(entries_.begin(), entries_.end(), index);
    if (position == entries_.end() || *position != index)
        return std::nullopt;
    const auto order = static_cast<std::size_t>(position - entries_.begin());
    std::string used;
    {
        std::unique_lock lock(mutex_);
        if (order < front_)
            return std::nullopt;
        // Entries passed over: a dropped entry stays until its thread has let go of it.
        std::vector<std::size_t> passed;
        for (auto it = slots_.begin(); it != slots_.end() && it->first < order; ++it)
            passed.push_back(it->first);
        for (std::size_t earlier : passed)
            Drop(earlier);
        front_ = order;
        if ((!passed.empty() && pushers_ > 0) || MayGoOn())
            roomFreed_.notify_all();
        pieceReady_.wait(lock, [&] { return slots_.contains(order); });
        used = slots_.at(order).Password;
    }
    // Whatever happens below, the entry is done with and the next one is the run's.
    struct Leave {
        ZipReadAhead& Ahead;
        std::size_t Order;
        ~Leave() {
            std::unique_lock lock(Ahead.mutex_);
            Ahead.Drop(Order);
            Ahead.front_ = Order + 1;
            Ahead.WakeIfRoom(lock, true);
        }
    } leave{*this, order};
    if (directory_[index].IsEncrypted() && used != password)
        return std::nullopt;

    bool replayed = false;
    while (std::optional<Piece> piece = NextPiece(order)) {
        replayed = true;
        if (piece->Progress) {
            if (progress && progress(piece->Consumed, piece->Total))
                return ZipEntryReader::Result::Cancelled;
            continue;
        }
        errno = 0;
        if (out.Write(piece->Data.data(), piece->Size) != piece->Size)
            throw EZipException(ZipError::CannotWrite, directory_[index].StoredName,
                                std::strerror(errno != 0 ? errno : EIO));
        Recycle(std::move(piece->Data));
    }
    ZipEntryReader::Result result;
    std::exception_ptr error;
    {
        std::lock_guard lock(mutex_);
        result = slots_.at(order).Result;
        error = slots_.at(order).Error;
    }
    if (error)
        std::rethrow_exception(error);
    if (result == ZipEntryReader::Result::Skipped && !replayed)
        return std::nullopt;
    return result;
}

} // namespace vst
