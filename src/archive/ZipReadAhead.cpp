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
class TZipReadAhead::SlotStream : public TStream {
public:
    SlotStream(TZipReadAhead& ahead, std::size_t order) : ahead_(ahead), order_(order) {}
    std::uint64_t Size() override { return size_; }
    std::uint64_t Position() override { return size_; }
    void Seek(std::uint64_t) override {}
    std::size_t Read(void*, std::size_t) override { return 0; }
    std::size_t Write(const void* buffer, std::size_t count) override {
        Piece piece;
        piece.size = count;
        if (ahead_.keepData_) {
            const auto* bytes = static_cast<const std::uint8_t*>(buffer);
            piece.data = ahead_.spareBuffer();
            piece.data.assign(bytes, bytes + count);
        }
        if (!ahead_.push(order_, std::move(piece)))
            return 0;
        size_ += count;
        return count;
    }
    void Truncate(std::uint64_t size) override { size_ = size; }

private:
    TZipReadAhead& ahead_;
    std::size_t order_;
    std::uint64_t size_ = 0;
};

TZipReadAhead::TZipReadAhead(const TZipDirArray& directory, std::vector<std::size_t> entries,
                             Views views, bool keepData, const std::string& password)
    : directory_(directory), entries_(std::move(entries)), keepData_(keepData), password_(password),
      views_(std::move(views)) {
    try {
        for (std::unique_ptr<TZipReadView>& view : views_)
            threads_.emplace_back([this, &view] { work(*view); });
    } catch (...) {
        stopThreads();
        throw;
    }
}

TZipReadAhead::~TZipReadAhead() {
    stopThreads();
}

void TZipReadAhead::stopThreads() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    roomFreed_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void TZipReadAhead::SetPassword(const std::string& password) {
    std::lock_guard lock(mutex_);
    password_ = password;
}

void TZipReadAhead::work(TZipReadView& view) {
    TZipEntryReader reader(view.Context);
    std::size_t order = 0;
    while (take(order, view))
        decode(order, reader);
}

bool TZipReadAhead::mayTake(std::size_t entries, std::size_t bytes) const {
    return stop_ || next_ >= entries_.size() || next_ <= front_ ||
           (bytes_ < bytes && next_ - front_ < entries);
}

bool TZipReadAhead::mayGoOn() const {
    // A thread that found no room to take an entry waits until half of it is free again,
    // so it does not wake for every entry the run takes.
    if (takers_ > 0 && mayTake(kEntriesAhead / 2, kBytesAhead / 2))
        return true;
    if (pushers_ == 0)
        return false;
    const auto front = slots_.find(front_);
    return bytes_ < kBytesAhead || (front != slots_.end() && front->second.bytes < kFrontBytes);
}

void TZipReadAhead::wakeIfRoom(std::unique_lock<std::mutex>& lock, bool dropped) {
    // A thread waiting to push into an entry just dropped must learn of it.
    const bool wake = (dropped && pushers_ > 0) || mayGoOn();
    lock.unlock();
    if (wake)
        roomFreed_.notify_all();
}

bool TZipReadAhead::take(std::size_t& order, TZipReadView& view) {
    std::unique_lock lock(mutex_);
    if (!mayTake(kEntriesAhead, kBytesAhead)) {
        ++takers_;
        roomFreed_.wait(lock, [&] { return mayTake(kEntriesAhead / 2, kBytesAhead / 2); });
        --takers_;
    }
    // Entries the run has passed already are not worth decoding.
    next_ = std::max(next_, front_);
    if (stop_ || next_ >= entries_.size())
        return false;
    order = next_++;
    Slot& slot = slots_[order];
    slot.password = password_;
    view.Settings.Password = password_;
    if (order == front_)
        pieceReady_.notify_one();
    return true;
}

void TZipReadAhead::decode(std::size_t order, TZipEntryReader& reader) {
    const TDirItem& item = directory_[entries_[order]];
    SlotStream out(*this, order);
    const TZipEntryReader::Progress progress = [&](std::uint64_t consumed, std::uint64_t total) {
        Piece piece;
        piece.progress = true;
        piece.consumed = consumed;
        piece.total = total;
        return !push(order, std::move(piece));
    };
    TZipEntryReader::Result result = TZipEntryReader::Result::Verified;
    std::exception_ptr error;
    try {
        // No prompt here: an entry no password opens is read again by the run, which asks.
        result = reader.Read(item, out, progress, false);
    } catch (...) {
        // Whatever the reader raised, the run raises in its place when it replays the entry.
        error = std::current_exception();
    }
    // Handed over whole: the run alone holds the error from now on.
    finish(order, result, std::move(error));
}

std::vector<std::uint8_t> TZipReadAhead::spareBuffer() {
    std::lock_guard lock(mutex_);
    if (spare_.empty())
        return {};
    std::vector<std::uint8_t> buffer = std::move(spare_.back());
    spare_.pop_back();
    spareBytes_ -= buffer.capacity();
    return buffer;
}

void TZipReadAhead::recycle(std::vector<std::uint8_t> buffer) {
    std::lock_guard lock(mutex_);
    if (spareBytes_ + buffer.capacity() > kSpareBytes)
        return;
    spareBytes_ += buffer.capacity();
    spare_.push_back(std::move(buffer));
}

bool TZipReadAhead::hasRoom(std::size_t order) const {
    return bytes_ < kBytesAhead || (order == front_ && slots_.at(order).bytes < kFrontBytes);
}

bool TZipReadAhead::push(std::size_t order, Piece piece) {
    std::unique_lock lock(mutex_);
    Slot& slot = slots_.at(order);
    // A test replays only the progress calls: its output is counted by the reader alone.
    const bool kept = piece.progress || keepData_;
    if (kept && !hasRoom(order)) {
        ++pushers_;
        roomFreed_.wait(lock, [&] { return stop_ || slot.dropped || hasRoom(order); });
        --pushers_;
    }
    if (stop_ || slot.dropped)
        return false;
    if (!kept)
        return true;
    const std::size_t cost = piece.data.size() + kPieceCost;
    slot.bytes += cost;
    bytes_ += cost;
    slot.pieces.push_back(std::move(piece));
    // The run waits only for the entry it is taking.
    const bool awaited = order == front_;
    lock.unlock();
    if (awaited)
        pieceReady_.notify_one();
    return true;
}

void TZipReadAhead::finish(std::size_t order, TZipEntryReader::Result result,
                           std::exception_ptr error) {
    bool awaited = false;
    {
        std::lock_guard lock(mutex_);
        awaited = order == front_;
        auto found = slots_.find(order);
        if (found->second.dropped) {
            slots_.erase(found);
        } else {
            found->second.finished = true;
            found->second.result = result;
            found->second.error = std::move(error);
        }
    }
    if (awaited)
        pieceReady_.notify_one();
}

void TZipReadAhead::drop(std::size_t order) {
    auto found = slots_.find(order);
    if (found == slots_.end())
        return;
    Slot& slot = found->second;
    bytes_ -= slot.bytes;
    slot.bytes = 0;
    slot.pieces.clear();
    slot.dropped = true;
    if (slot.finished)
        slots_.erase(found);
}

std::optional<TZipReadAhead::Piece> TZipReadAhead::nextPiece(std::size_t order) {
    std::unique_lock lock(mutex_);
    Slot& slot = slots_.at(order);
    pieceReady_.wait(lock, [&] { return !slot.pieces.empty() || slot.finished; });
    if (slot.pieces.empty())
        return std::nullopt;
    Piece piece = std::move(slot.pieces.front());
    slot.pieces.pop_front();
    const std::size_t cost = piece.data.size() + kPieceCost;
    slot.bytes -= cost;
    bytes_ -= cost;
    wakeIfRoom(lock, false);
    return piece;
}

std::optional<TZipEntryReader::Result>
TZipReadAhead::Replay(std::size_t index, const std::string& password, TStream& out,
                      const TZipEntryReader::Progress& progress) {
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
            drop(earlier);
        front_ = order;
        if ((!passed.empty() && pushers_ > 0) || mayGoOn())
            roomFreed_.notify_all();
        pieceReady_.wait(lock, [&] { return slots_.contains(order); });
        used = slots_.at(order).password;
    }
    // Whatever happens below, the entry is done with and the next one is the run's.
    struct Leave {
        TZipReadAhead& ahead;
        std::size_t order;
        ~Leave() {
            std::unique_lock lock(ahead.mutex_);
            ahead.drop(order);
            ahead.front_ = order + 1;
            ahead.wakeIfRoom(lock, true);
        }
    } leave{*this, order};
    if (directory_[index].IsEncrypted() && used != password)
        return std::nullopt;

    bool replayed = false;
    while (std::optional<Piece> piece = nextPiece(order)) {
        replayed = true;
        if (piece->progress) {
            if (progress && progress(piece->consumed, piece->total))
                return TZipEntryReader::Result::Cancelled;
            continue;
        }
        errno = 0;
        if (out.Write(piece->data.data(), piece->size) != piece->size)
            throw EZipException(TZipError::CannotWrite, directory_[index].StoredName,
                                std::strerror(errno != 0 ? errno : EIO));
        recycle(std::move(piece->data));
    }
    TZipEntryReader::Result result;
    std::exception_ptr error;
    {
        std::lock_guard lock(mutex_);
        result = slots_.at(order).result;
        error = slots_.at(order).error;
    }
    if (error)
        std::rethrow_exception(error);
    if (result == TZipEntryReader::Result::Skipped && !replayed)
        return std::nullopt;
    return result;
}

} // namespace vst
