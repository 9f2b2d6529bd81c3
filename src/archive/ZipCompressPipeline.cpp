#include "ZipCompressPipeline.h"

#include "ZipCrypt.h"
#include "ZipException.h"
#include "ZipRecords.h"

namespace vst {
namespace {

// Read but not yet written: enough to keep every thread busy, small beside the machine.
constexpr std::size_t kBytesInFlight = 24u << 20;
constexpr std::size_t kChunksInFlight = 512;
// Input a thread reads at once: small files go in batches, one hand-off for many.
constexpr std::size_t kBatchBytes = 256u << 10;

} // namespace

class TCompressPipeline::Chunks : public TEntryChunks {
public:
    Chunks(TCompressPipeline& pipeline, std::size_t job) : pipeline_(pipeline), job_(job) {}
    ~Chunks() override { pipeline_.abandon(job_); }
    Chunks(const Chunks&) = delete;
    Chunks& operator=(const Chunks&) = delete;

    // Size and check sum are set before Take hands the chunks out and never change after.
    std::uint64_t Size() const override { return pipeline_.jobs_[job_].size; }
    std::uint32_t WholeCrc() override {
        const JobState& state = pipeline_.jobs_[job_];
        if (state.crcError)
            std::rethrow_exception(state.crcError);
        return state.crc;
    }
    bool Next(TCompressedChunk& chunk) override {
        Result result = pipeline_.await(job_, next_++);
        if (result.error)
            std::rethrow_exception(result.error);
        if (result.shortRead)
            return false;
        data_ = std::move(result.data);
        chunk.data = data_;
        chunk.crc = result.crc;
        chunk.input = result.input;
        return true;
    }

private:
    TCompressPipeline& pipeline_;
    std::size_t job_;
    std::size_t next_ = 0;
    std::vector<std::uint8_t> data_;
};

TCompressPipeline::TCompressPipeline(std::vector<Job> jobs, unsigned threads) {
    jobs_.reserve(jobs.size());
    for (Job& job : jobs) {
        jobs_.emplace_back();
        jobs_.back().job = std::move(job);
    }
    for (unsigned i = 0; i < threads; ++i)
        threads_.emplace_back([this] { work(); });
}

TCompressPipeline::~TCompressPipeline() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    room_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

std::unique_ptr<TEntryChunks> TCompressPipeline::Take(std::size_t job) {
    std::unique_lock lock(mutex_);
    for (; taken_ < job; ++taken_)
        jobs_[taken_].abandoned = true;
    taken_ = job + 1;
    JobState& state = jobs_[job];
    awaited_ = job;
    ready_.wait(lock, [&] { return state.state != OpenState::Pending; });
    awaited_.reset();
    const bool opened = state.state == OpenState::Open;
    lock.unlock();
    // Read ahead or not, a source that cannot be opened when its entry is written fails
    // then, as it does on one thread.
    if (!opened || !OpenSourceFile(state.job.path, state.job.symlink))
        throw EZipException(TZipError::CannotOpenSource, state.job.path);
    return std::make_unique<Chunks>(*this, job);
}

void TCompressPipeline::work() {
    TChunkCompressor compressor;
    std::vector<Task> batch;
    std::vector<Result> results;
    for (;;) {
        batch.clear();
        results.clear();
        {
            std::lock_guard readLock(readMutex_);
            readBatch(batch);
        }
        if (batch.empty())
            return;
        for (Task& task : batch)
            results.push_back(compress(compressor, task));
        finish(batch, results);
    }
}

void TCompressPipeline::readBatch(std::vector<Task>& batch) {
    std::size_t bytes = 0;
    Task task;
    while (bytes < kBatchBytes && nextTask(task, batch.empty())) {
        bytes += task.raw.data.size();
        batch.push_back(std::move(task));
        task = Task{};
    }
}

bool TCompressPipeline::hasRoom(unsigned quarters) const {
    return chunksInFlight_ == 0 || (bytesInFlight_ < kBytesInFlight / 4 * quarters &&
                                    chunksInFlight_ < kChunksInFlight / 4 * quarters);
}

void TCompressPipeline::wakeWriter(std::size_t job) {
    if (awaited_ == job)
        ready_.notify_one();
}

bool TCompressPipeline::nextTask(Task& task, bool mayWait) {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (!mayWait && !hasRoom(4))
                return false;
            // Once out of room, the reader waits until a quarter of it is free again: it
            // does not wake for every chunk the writer takes.
            if (!hasRoom(4)) {
                roomAwaited_ = true;
                room_.wait(lock, [this] { return stop_ || hasRoom(3); });
                roomAwaited_ = false;
            }
            if (stop_)
                return false;
            while (current_ < jobs_.size() && jobs_[current_].abandoned)
                closeCurrent();
            if (current_ == jobs_.size())
                return false;
        }
        if (!reader_ && !openCurrent())
            continue;
        task.job = current_;
        task.index = nextIndex_++;
        task.shortRead = !reader_->Read(task.raw);
        {
            std::lock_guard lock(mutex_);
            ++chunksInFlight_;
            bytesInFlight_ += task.raw.data.size();
        }
        if (task.shortRead || reader_->Done())
            closeCurrent();
        return true;
    }
}

bool TCompressPipeline::openCurrent() {
    JobState& state = jobs_[current_];
    std::unique_ptr<TStream> stream = OpenSourceFile(state.job.path, state.job.symlink);
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::exception_ptr crcError;
    if (stream) {
        size = stream->Size();
        if (state.job.encrypted) {
            try {
                crc = SourceCrc(*stream, size, [this] { return stop_.load(); });
            } catch (const EZipException&) {
                crcError = std::current_exception();
            }
            stream->Seek(0);
        }
    }
    {
        std::lock_guard lock(mutex_);
        state.state = stream ? OpenState::Open : OpenState::Failed;
        state.size = size;
        state.crc = crc;
        state.crcError = crcError;
        wakeWriter(current_);
    }
    if (!stream || crcError || size == 0) {
        closeCurrent();
        return false;
    }
    stream_ = std::move(stream);
    reader_.emplace(*stream_, size, ChunkSizeForMode(state.job.level));
    return true;
}

void TCompressPipeline::closeCurrent() {
    reader_.reset();
    stream_.reset();
    nextIndex_ = 0;
    ++current_;
}

TCompressPipeline::Result TCompressPipeline::compress(TChunkCompressor& compressor,
                                                      Task& task) const {
    Result result;
    result.input = task.raw.data.size();
    result.shortRead = task.shortRead;
    if (task.shortRead)
        return result;
    try {
        const Job& job = jobs_[task.job].job;
        result.crc = Crc32Update(0, task.raw.data.data(), task.raw.data.size());
        compressor.Begin(job.method, job.level);
        const std::span<std::uint8_t> out = CompressChunk(compressor, task.raw);
        result.data.assign(out.begin(), out.end());
    } catch (...) {
        result.error = std::current_exception();
    }
    return result;
}

void TCompressPipeline::finish(const std::vector<Task>& batch, std::vector<Result>& results) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        JobState& state = jobs_[batch[i].job];
        if (state.abandoned) {
            release(results[i].input);
        } else {
            state.ready.emplace(batch[i].index, std::move(results[i]));
            wakeWriter(batch[i].job);
        }
    }
}

TCompressPipeline::Result TCompressPipeline::await(std::size_t job, std::size_t index) {
    std::unique_lock lock(mutex_);
    JobState& state = jobs_[job];
    awaited_ = job;
    ready_.wait(lock, [&] { return state.ready.contains(index); });
    awaited_.reset();
    auto found = state.ready.find(index);
    Result result = std::move(found->second);
    state.ready.erase(found);
    release(result.input);
    return result;
}

void TCompressPipeline::abandon(std::size_t job) {
    std::lock_guard lock(mutex_);
    JobState& state = jobs_[job];
    state.abandoned = true;
    for (const auto& [index, result] : state.ready)
        release(result.input);
    state.ready.clear();
}

void TCompressPipeline::release(std::size_t bytes) {
    --chunksInFlight_;
    bytesInFlight_ -= bytes;
    if (roomAwaited_ && hasRoom(3))
        room_.notify_one();
}

} // namespace vst
