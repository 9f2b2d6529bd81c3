/*
 * Reads and compresses source files on several threads ahead of a single writer that takes the
 * results in order. A worker reads a batch of chunks under readMutex_, compresses it without a
 * lock, and stores the results under mutex_ in the job's Ready map, where Await picks them up by
 * index. Reading is therefore sequential while compression runs in parallel. Two counters bound
 * the memory: NextTask raises them, Release lowers them, and a reader without room sleeps until
 * enough is freed. Jobs must be taken in rising order, since Take gives up those it passes over.
 */
#include "ZipCompressPipeline.h"

#include "ZipCrypt.h"
#include "ZipException.h"
#include "ZipRecords.h"

namespace vst {
namespace {

// Read but not yet written: enough to keep every thread busy, small beside the machine.
constexpr std::size_t kBytesInFlight = 24u << 20;
// Tiny files hardly move the byte count, so the number of chunks has a limit of its own.
constexpr std::size_t kChunksInFlight = 512;
// Input a thread reads at once: small files go in batches, one hand-off for many.
constexpr std::size_t kBatchBytes = 256u << 10;

} // namespace

class CompressPipeline::Chunks : public EntryChunks {
public:
    Chunks(CompressPipeline& pipeline, std::size_t job) : pipeline_(pipeline), job_(job) {}
    // Frees the room held by chunks that were made but not fetched, as when the writer gives up
    // midway.
    ~Chunks() override { pipeline_.Abandon(job_); }
    Chunks(const Chunks&) = delete;
    Chunks& operator=(const Chunks&) = delete;

    // Size and check sum are set before Take hands the chunks out and never change after.
    std::uint64_t Size() const override { return pipeline_.jobs_[job_].Size; }
    // Computed only for jobs marked Encrypted; for others the result is 0. A read failure met by
    // the worker is raised here, on the writer's thread.
    std::uint32_t WholeCrc() override {
        const JobState& state = pipeline_.jobs_[job_];
        if (state.CrcError)
            std::rethrow_exception(state.CrcError);
        return state.Crc;
    }
    bool Next(CompressedChunk& chunk) override {
        // Blocks until the chunk is there. An empty file or one with a check sum error gets no
        // chunks, so Next must not be called for it, nor past the last chunk: the wait would not
        // end.
        Result result = pipeline_.Await(job_, next_++);
        if (result.Error)
            std::rethrow_exception(result.Error);
        if (result.ShortRead)
            return false;
        // data_ keeps the bytes until the next call replaces them, which covers a chunk.Data that
        // merely refers to them.
        data_ = std::move(result.Data);
        chunk.Data = data_;
        chunk.Crc = result.Crc;
        chunk.Input = result.Input;
        return true;
    }

private:
    CompressPipeline& pipeline_;
    std::size_t job_;
    std::size_t next_ = 0;
    std::vector<std::uint8_t> data_;
};

CompressPipeline::CompressPipeline(std::vector<Job> jobs, unsigned threads) {
    // The list is complete before the first thread starts and keeps its size, so references into
    // it stay valid without the lock.
    jobs_.reserve(jobs.size());
    for (Job& job : jobs) {
        jobs_.emplace_back();
        jobs_.back().Spec = std::move(job);
    }
    for (unsigned i = 0; i < threads; ++i)
        threads_.emplace_back([this] { Work(); });
}

CompressPipeline::~CompressPipeline() {
    {
        // Setting the flag under the lock keeps a reader from missing it between testing its
        // condition and going to sleep.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    room_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

std::unique_ptr<EntryChunks> CompressPipeline::Take(std::size_t job) {
    std::unique_lock lock(mutex_);
    // Take(5) after Take(2) marks jobs 3 and 4, so the readers pass over them.
    for (; taken_ < job; ++taken_)
        jobs_[taken_].Abandoned = true;
    taken_ = job + 1;
    JobState& state = jobs_[job];
    // Names the job the writer sleeps on; WakeWriter stays quiet for others.
    awaited_ = job;
    ready_.wait(lock, [&] { return state.State != OpenState::Pending; });
    awaited_.reset();
    const bool opened = state.State == OpenState::Open;
    lock.unlock();
    // Read ahead or not, a source that cannot be opened when its entry is written fails
    // then, as it does on one thread.
    if (!opened || !OpenSourceFile(state.Spec.Path, state.Spec.Symlink))
        throw EZipException(ZipError::CannotOpenSource, state.Spec.Path);
    return std::make_unique<Chunks>(*this, job);
}

void CompressPipeline::Work() {
    ChunkCompressor compressor;
    std::vector<Task> batch;
    std::vector<Result> results;
    for (;;) {
        batch.clear();
        results.clear();
        {
            // Also guards current_, nextIndex_, reader_ and stream_, which belong to whichever
            // thread is reading.
            std::lock_guard readLock(readMutex_);
            ReadBatch(batch);
        }
        // The first task of a batch may wait for room, so an empty batch means the end of the jobs
        // or a stop, not a full buffer.
        if (batch.empty())
            return;
        for (Task& task : batch)
            results.push_back(Compress(compressor, task));
        Finish(batch, results);
    }
}

void CompressPipeline::ReadBatch(std::vector<Task>& batch) {
    std::size_t bytes = 0;
    Task task;
    // Waits only with an empty batch: the writer may need the very chunks held here, and sleeping
    // on them would block both sides. Files of 4 KiB make batches of up to 64.
    while (bytes < kBatchBytes && NextTask(task, batch.empty())) {
        bytes += task.Raw.Data.size();
        batch.push_back(std::move(task));
        task = Task{};
    }
}

// Needs mutex_. Four quarters mean 24 MiB and 512 chunks, three mean 18 MiB and 384. The chunk
// about to be read is not counted, so the total may pass the limit by one chunk.
bool CompressPipeline::HasRoom(unsigned quarters) const {
    return chunksInFlight_ == 0 || (bytesInFlight_ < kBytesInFlight / 4 * quarters &&
                                    chunksInFlight_ < kChunksInFlight / 4 * quarters);
}

void CompressPipeline::WakeWriter(std::size_t job) {
    if (awaited_ == job)
        ready_.notify_one();
}

bool CompressPipeline::NextTask(Task& task, bool mayWait) {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (!mayWait && !HasRoom(4))
                return false;
            // Once out of room, the reader waits until a quarter of it is free again: it
            // does not wake for every chunk the writer takes.
            if (!HasRoom(4)) {
                roomAwaited_ = true;
                room_.wait(lock, [this] { return stop_ || HasRoom(3); });
                roomAwaited_ = false;
            }
            if (stop_)
                return false;
            while (current_ < jobs_.size() && jobs_[current_].Abandoned)
                CloseCurrent();
            if (current_ == jobs_.size())
                return false;
        }
        // False means the job yields no chunks and is already closed; the loop goes on with the
        // next one.
        if (!reader_ && !OpenCurrent())
            continue;
        task.Job = current_;
        task.Index = nextIndex_++;
        // Read outside mutex_, so a slow disk does not hold up the writer. A short read still
        // becomes a task, as the writer has to learn of it.
        task.ShortRead = !reader_->Read(task.Raw);
        {
            std::lock_guard lock(mutex_);
            ++chunksInFlight_;
            bytesInFlight_ += task.Raw.Data.size();
        }
        if (task.ShortRead || reader_->Done())
            CloseCurrent();
        return true;
    }
}

bool CompressPipeline::OpenCurrent() {
    JobState& state = jobs_[current_];
    std::unique_ptr<Stream> stream = OpenSourceFile(state.Spec.Path, state.Spec.Symlink);
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::exception_ptr crcError;
    if (stream) {
        size = stream->Size();
        // Traditional encryption can need the check sum for the header in front of the data, so
        // the file is read once for the sum and again for the chunks.
        if (state.Spec.Encrypted) {
            try {
                crc = SourceCrc(*stream, size, [this] { return stop_.load(); });
            } catch (const EZipException&) {
                crcError = std::current_exception();
            }
            stream->Seek(0);
        }
    }
    {
        // State, size and sum appear under one lock: once Take sees the state leave Pending, the
        // rest is in place.
        std::lock_guard lock(mutex_);
        state.State = stream ? OpenState::Open : OpenState::Failed;
        state.Size = size;
        state.Crc = crc;
        state.CrcError = crcError;
        WakeWriter(current_);
    }
    if (!stream || crcError || size == 0) {
        CloseCurrent();
        return false;
    }
    stream_ = std::move(stream);
    reader_.emplace(*stream_, size, ChunkSizeForMode(state.Spec.Level));
    return true;
}

void CompressPipeline::CloseCurrent() {
    // The reader goes first because it was built on the stream.
    reader_.reset();
    stream_.reset();
    nextIndex_ = 0;
    ++current_;
}

CompressPipeline::Result CompressPipeline::Compress(ChunkCompressor& compressor, Task& task) const {
    Result result;
    // Set before any return, since Release must subtract exactly what NextTask added.
    result.Input = task.Raw.Data.size();
    result.ShortRead = task.ShortRead;
    if (task.ShortRead)
        return result;
    try {
        const Job& job = jobs_[task.Job].Spec;
        result.Crc = Crc32Update(0, task.Raw.Data.data(), task.Raw.Data.size());
        compressor.Begin(job.Method, job.Level);
        const std::span<std::uint8_t> out = CompressChunk(compressor, task.Raw);
        // Copied because out is only a view and the compressor goes on to serve the next task.
        result.Data.assign(out.begin(), out.end());
    } catch (...) {
        // An exception leaving a thread would end the program; kept here, it is rethrown by Next
        // on the writer's thread.
        result.Error = std::current_exception();
    }
    return result;
}

void CompressPipeline::Finish(const std::vector<Task>& batch, std::vector<Result>& results) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        JobState& state = jobs_[batch[i].Job];
        if (state.Abandoned) {
            // Nobody will fetch this result, so its room is given back at once.
            Release(results[i].Input);
        } else {
            // Threads finish out of order; the index as key restores the order of the file.
            state.Ready.emplace(batch[i].Index, std::move(results[i]));
            WakeWriter(batch[i].Job);
        }
    }
}

CompressPipeline::Result CompressPipeline::Await(std::size_t job, std::size_t index) {
    std::unique_lock lock(mutex_);
    JobState& state = jobs_[job];
    awaited_ = job;
    ready_.wait(lock, [&] { return state.Ready.contains(index); });
    awaited_.reset();
    auto found = state.Ready.find(index);
    Result result = std::move(found->second);
    state.Ready.erase(found);
    Release(result.Input);
    return result;
}

void CompressPipeline::Abandon(std::size_t job) {
    std::lock_guard lock(mutex_);
    JobState& state = jobs_[job];
    state.Abandoned = true;
    for (const auto& [index, result] : state.Ready)
        Release(result.Input);
    state.Ready.clear();
}

// Needs mutex_. The reader is woken only if it waits and usage is back under three quarters, which
// spares a wake-up for each chunk.
void CompressPipeline::Release(std::size_t bytes) {
    --chunksInFlight_;
    bytesInFlight_ -= bytes;
    if (roomAwaited_ && HasRoom(3))
        room_.notify_one();
}

} // namespace vst
