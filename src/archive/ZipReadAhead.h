#pragma once

#include "ZipDirectory.h"
#include "ZipEntryReader.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vst {

struct ZipReadView;

// Decodes the entries of an extraction or test run ahead of it on a pool of threads, each
// reading the archive through its own view of it (its own descriptor, no events, no
// password prompt). The run takes the entries in directory order and replays each one's
// decoding on its own thread: the same progress calls at the same places, the same data in
// the same pieces, the same outcome; so the run's events and files are those of a run
// without threads. Output waits within a fixed budget of bytes; the entry the run is
// taking may always go on, so a huge entry streams through without being held whole.
class ZipReadAhead {
public:
    using Views = std::vector<std::unique_ptr<ZipReadView>>;

    // entries: directory positions in run order, read from directory while the run goes on
    // (the run does not change it). keepData: the run writes the data (extraction); a test
    // needs only its size. One thread per view.
    ZipReadAhead(const TZipDirArray& directory, std::vector<std::size_t> entries, Views views,
                 bool keepData, const std::string& password);
    ~ZipReadAhead();
    ZipReadAhead(const ZipReadAhead&) = delete;
    ZipReadAhead& operator=(const ZipReadAhead&) = delete;

    // The password entries taken from now on are decoded with (OnPassword may change it).
    void SetPassword(const std::string& password);

    // Replays the decoding of the entry at directory position index into out (which gets
    // data only when it is kept), calling progress as the reader did; entries before it
    // that were not asked for are dropped. Empty when the decoding cannot stand for reading
    // the entry now: it was replayed before, it used another password than password, or no
    // password opened it (the run then reads the entry itself and may ask for one).
    std::optional<ZipEntryReader::Result> Replay(std::size_t index, const std::string& password,
                                                 Stream& out,
                                                 const ZipEntryReader::Progress& progress);

private:
    // One step of an entry's decoding: a progress call, or output of the given size.
    struct Piece {
        bool Progress = false;
        std::uint64_t Consumed = 0;
        std::uint64_t Total = 0;
        std::size_t Size = 0;
        std::vector<std::uint8_t> Data; // when kept
    };
    struct Slot {
        std::string Password;
        std::deque<Piece> Pieces;
        std::size_t Bytes = 0; // charged to the budget for the pieces waiting
        bool Finished = false;
        bool Dropped = false;
        ZipEntryReader::Result Result = ZipEntryReader::Result::Verified;
        std::exception_ptr Error;
    };
    class SlotStream;

    void StopThreads();
    void Work(ZipReadView& view);
    // Takes the next entry in order; false when the pool stops or nothing is left.
    bool Take(std::size_t& order, ZipReadView& view);
    void Decode(std::size_t order, ZipEntryReader& reader);
    // Waits for room and queues the piece; false when the entry is dropped meanwhile.
    bool Push(std::size_t order, Piece piece);
    void Finish(std::size_t order, ZipEntryReader::Result result, std::exception_ptr error);
    // Frees the entry's pieces and tells its thread to give it up.
    void Drop(std::size_t order);
    bool HasRoom(std::size_t order) const;
    // Whether a thread may take an entry with fewer than entries ahead and bytes in flight.
    bool MayTake(std::size_t entries, std::size_t bytes) const;
    // Whether a waiting thread would find room now; wakes the threads when one would.
    bool MayGoOn() const;
    void WakeIfRoom(std::unique_lock<std::mutex>& lock, bool dropped);
    // An empty buffer that may keep the room of a replayed piece's data, and its return.
    std::vector<std::uint8_t> SpareBuffer();
    void Recycle(std::vector<std::uint8_t> buffer);
    // The next piece of the entry, or nothing once it has finished; waits for it.
    std::optional<Piece> NextPiece(std::size_t order);

    const TZipDirArray& directory_;
    const std::vector<std::size_t> entries_;
    const bool keepData_;

    std::mutex mutex_;
    std::condition_variable pieceReady_; // the run waits for its entry
    std::condition_variable roomFreed_;  // threads wait for room or an entry to take
    std::string password_;
    std::size_t next_ = 0;  // the next entry a thread takes
    std::size_t front_ = 0; // the entry the run takes
    std::map<std::size_t, Slot> slots_;
    std::size_t bytes_ = 0;
    std::size_t takers_ = 0;  // threads waiting for room to take an entry
    std::size_t pushers_ = 0; // threads waiting for room for a piece
    std::vector<std::vector<std::uint8_t>> spare_;
    std::size_t spareBytes_ = 0;
    bool stop_ = false;

    Views views_;
    std::vector<std::thread> threads_;
};

} // namespace vst
