#pragma once

#include "ZipEntryChunks.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vst {

// Reads and compresses the entries of a commit ahead of its writer on a pool of threads.
// One thread reads at a time, entries and chunks in order, so every chunk's dictionary is
// exactly the input before it; the chunks are compressed in parallel, small files in
// batches; the writer takes each entry's chunks in order. A fixed budget bounds the bytes
// read but not yet written.
class CompressPipeline {
public:
    struct Job {
        std::string Path;
        bool Symlink = false;
        std::uint16_t Method = 0;
        int Level = 0;
        bool Encrypted = false; // traditionally: the CRC-32 pass comes first
    };

    CompressPipeline(std::vector<Job> jobs, unsigned threads);
    ~CompressPipeline();
    CompressPipeline(const CompressPipeline&) = delete;
    CompressPipeline& operator=(const CompressPipeline&) = delete;

    // The job's chunks once its source is open; raises CannotOpenSource when it could not
    // be opened. Jobs are taken in order; jobs skipped over and what is left of a job whose
    // chunks are given up are dropped.
    std::unique_ptr<EntryChunks> Take(std::size_t job);

private:
    class Chunks;
    struct Result {
        std::vector<std::uint8_t> Data;
        std::uint32_t Crc = 0;
        std::size_t Input = 0;
        bool ShortRead = false;
        std::exception_ptr Error;
    };
    enum class OpenState { Pending, Open, Failed };
    struct JobState {
        Job Spec;
        OpenState State = OpenState::Pending;
        std::uint64_t Size = 0;
        std::uint32_t Crc = 0;
        std::exception_ptr CrcError;
        std::map<std::size_t, Result> Ready;
        bool Abandoned = false;
    };
    struct Task {
        std::size_t Job = 0;
        std::size_t Index = 0;
        RawChunk Raw;
        bool ShortRead = false;
    };

    void Work();
    // Reads chunks in order up to a batch's bytes; none when nothing is left or the
    // pipeline stops.
    void ReadBatch(std::vector<Task>& batch);
    // Reads the next chunk in order; false when nothing is left, the pipeline stops, or
    // there is no room and the reader may not wait for it.
    bool NextTask(Task& task, bool mayWait);
    // Opens the current job; false when it has no chunks to read.
    bool OpenCurrent();
    void CloseCurrent();
    Result Compress(ChunkCompressor& compressor, Task& task) const;
    // Hands a batch's chunks to the writer.
    void Finish(const std::vector<Task>& batch, std::vector<Result>& results);
    // Waits for a chunk the writer needs next.
    Result Await(std::size_t job, std::size_t index);
    void Abandon(std::size_t job);
    // Frees a chunk's room; wakes the reader waiting for room once a quarter is free.
    void Release(std::size_t bytes);
    // Whether fewer than the given share (in quarters) of the budget is in flight.
    bool HasRoom(unsigned quarters) const;
    // Wakes the writer when it waits for the job.
    void WakeWriter(std::size_t job);

    std::vector<JobState> jobs_;
    std::size_t taken_ = 0;
    std::mutex mutex_;
    std::condition_variable ready_;      // the writer waits for a job's source or a chunk
    std::condition_variable room_;       // the reading thread waits for room
    std::optional<std::size_t> awaited_; // the job the writer waits for
    bool roomAwaited_ = false;
    std::size_t bytesInFlight_ = 0;
    std::size_t chunksInFlight_ = 0;
    std::atomic<bool> stop_{false};

    // The reader's place, guarded by readMutex_.
    std::mutex readMutex_;
    std::size_t current_ = 0;
    std::size_t nextIndex_ = 0;
    std::unique_ptr<Stream> stream_;
    std::optional<ChunkReader> reader_;

    std::vector<std::thread> threads_;
};

} // namespace vst
