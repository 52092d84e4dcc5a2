// flac_stream.cpp - the threaded FLAC file writer (see flac_stream.h).
//
// Index:
//   [SECTION] Sources
//   [SECTION] Jobs
//   [SECTION] Writer
//
// The frames are cut into jobs of a few whole frames each. The calling
// thread fills a ring of job slots with samples, workers take the filled jobs
// in order and encode them into the slot's own writer, and one writer thread
// writes finished jobs strictly in job order, which frees the slot for the
// calling thread to fill again. Reading and writing thus overlap each other
// and the encoding. Frames are independent, so the bytes do not depend on
// which thread encoded what.
#include "player/flac_stream.h"

#include "player/flac.h"

#include <condition_variable>
#include <mutex>
#include <thread>

//-----------------------------------------------------------------------------
// [SECTION] Sources
//-----------------------------------------------------------------------------

static const int16_t* next_clip_values(void* context, size_t count, std::vector<int16_t>&)
{
    ClipReader* reader = static_cast<ClipReader*>(context);
    if (count > reader->clip->samples.size() - reader->position) return nullptr;
    const int16_t* values = reader->clip->samples.data() + reader->position;
    reader->position += count;
    return values;
}

SampleSource clip_sample_source(ClipReader& reader)
{
    SampleSource source;
    source.next    = next_clip_values;
    source.context = &reader;
    return source;
}

int32_t flac_thread_count()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores < 1 ? 1 : cores > 16 ? 16 : static_cast<int32_t>(cores);
}

//-----------------------------------------------------------------------------
// [SECTION] Jobs
//-----------------------------------------------------------------------------

// About 128 KiB of samples a job whatever the channel count.
static int32_t blocks_per_job(int32_t channels)
{
    const int32_t blocks = 16 / channels;
    return blocks < 1 ? 1 : blocks;
}

struct FlacJob {
    std::vector<int16_t> scratch;  // the samples, when the source copies them
    const int16_t* samples = nullptr;
    uint64_t first_block   = 0;  // frame number of its first frame
    int32_t blocks         = 0;
    int32_t last_frames    = 0;      // frames in its last block (1..4096)
    bool done              = false;  // encoded, waiting to be written (under the ring's lock)
    FlacBitWriter out;               // its frames, one after another
};

struct FlacJobRing {
    std::mutex mutex;
    std::condition_variable filled;    // a job was filled, or closing
    std::condition_variable finished;  // a job was encoded, or a failure
    std::condition_variable freed;     // a job was written, or a failure
    std::vector<FlacJob> slots;
    uint64_t jobs         = 0;      // jobs of the stream
    uint64_t filled_jobs  = 0;      // jobs handed to the workers so far
    uint64_t claimed_jobs = 0;      // jobs a worker has taken
    uint64_t written_jobs = 0;      // jobs in the file
    bool closing          = false;  // workers: stop
    bool failed           = false;  // a read or a write failed: everyone stops
    int32_t channels      = 0;
    std::FILE* file       = nullptr;
};

static void encode_job(FlacJob& job, int32_t channels, FlacWork& work)
{
    job.out.bytes.clear();
    job.out.accumulator       = 0;
    job.out.pending           = 0;
    const size_t block_values = static_cast<size_t>(FLAC_BLOCK_SIZE) * static_cast<size_t>(channels);
    for (int32_t b = 0; b < job.blocks; b++) {
        const int32_t n = b + 1 == job.blocks ? job.last_frames : FLAC_BLOCK_SIZE;
        encode_flac_block(job.samples + static_cast<size_t>(b) * block_values, n, channels,
                          static_cast<uint32_t>(job.first_block + static_cast<uint64_t>(b)), work, job.out);
    }
}

static void run_worker(FlacJobRing* ring)
{
    FlacWork work;
    std::unique_lock<std::mutex> lock(ring->mutex);
    for (;;) {
        ring->filled.wait(lock, [ring] { return ring->closing || ring->claimed_jobs < ring->filled_jobs; });
        if (ring->closing) return;
        FlacJob& job = ring->slots[static_cast<size_t>(ring->claimed_jobs % ring->slots.size())];
        ring->claimed_jobs++;
        lock.unlock();
        encode_job(job, ring->channels, work);
        lock.lock();
        job.done = true;
        ring->finished.notify_one();
    }
}

static bool write_job(std::FILE* file, const FlacJob& job)
{
    const size_t size = job.out.bytes.size();
    return size == 0 || std::fwrite(job.out.bytes.data(), 1, size, file) == size;
}

// The one thread that writes: each job in turn, once it is encoded.
static void run_writer(FlacJobRing* ring)
{
    const uint64_t slot_count = ring->slots.size();
    for (uint64_t j = 0; j < ring->jobs; j++) {
        FlacJob& job = ring->slots[static_cast<size_t>(j % slot_count)];
        {
            std::unique_lock<std::mutex> lock(ring->mutex);
            ring->finished.wait(lock, [ring, &job] { return job.done || ring->failed; });
            if (ring->failed) return;
        }
        const bool ok = write_job(ring->file, job);
        std::lock_guard<std::mutex> lock(ring->mutex);
        if (!ok) {
            ring->failed = true;
            ring->freed.notify_one();
            return;
        }
        job.done           = false;
        ring->written_jobs = j + 1;
        ring->freed.notify_one();
    }
}

// Sets up job number j of a stream of frames and pulls its samples.
static bool fill_job(FlacJob& job, uint64_t j, uint64_t frames, int32_t channels, const SampleSource& source)
{
    const uint64_t per_job        = static_cast<uint64_t>(blocks_per_job(channels));
    job.first_block               = j * per_job;
    const uint64_t first_frame    = job.first_block * FLAC_BLOCK_SIZE;
    const uint64_t job_frames_max = per_job * FLAC_BLOCK_SIZE;
    const uint64_t job_frames     = frames - first_frame < job_frames_max ? frames - first_frame : job_frames_max;
    job.blocks                    = static_cast<int32_t>(flac_block_count(job_frames));
    job.last_frames = static_cast<int32_t>(job_frames - static_cast<uint64_t>(job.blocks - 1) * FLAC_BLOCK_SIZE);
    job.samples =
        source.next(source.context, static_cast<size_t>(job_frames) * static_cast<size_t>(channels), job.scratch);
    return job.samples != nullptr;
}

//-----------------------------------------------------------------------------
// [SECTION] Writer
//-----------------------------------------------------------------------------

bool write_flac_file_stream(std::FILE* file, int32_t rate, int32_t channels, uint64_t frames,
                            const SampleSource& source, int32_t threads)
{
    FlacBitWriter header;
    encode_flac_stream_header(rate, channels, frames, header);
    if (std::fwrite(header.bytes.data(), 1, header.bytes.size(), file) != header.bytes.size()) return false;
    const uint64_t per_job = static_cast<uint64_t>(blocks_per_job(channels));
    const uint64_t jobs    = (flac_block_count(frames) + per_job - 1) / per_job;
    if (jobs == 0) return true;

    if (threads <= 1 || jobs == 1) {  // one thread: the same jobs, in turn
        FlacJob job;
        FlacWork work;
        for (uint64_t j = 0; j < jobs; j++) {
            if (!fill_job(job, j, frames, channels, source)) return false;
            encode_job(job, channels, work);
            if (!write_job(file, job)) return false;
        }
        return true;
    }

    // The calling thread reads, the workers encode, one writer thread writes.
    const uint64_t worker_count = static_cast<uint64_t>(threads) < jobs ? static_cast<uint64_t>(threads) : jobs;
    FlacJobRing ring;
    ring.channels = channels;
    ring.jobs     = jobs;
    ring.file     = file;
    ring.slots.resize(static_cast<size_t>(2 * worker_count + 2));
    const uint64_t slot_count = ring.slots.size();
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(worker_count));
    for (uint64_t t = 0; t < worker_count; t++) workers.emplace_back(run_worker, &ring);
    std::thread writer(run_writer, &ring);

    for (uint64_t j = 0; j < jobs; j++) {
        {
            std::unique_lock<std::mutex> lock(ring.mutex);
            ring.freed.wait(lock, [&ring, j, slot_count] { return ring.failed || ring.written_jobs + slot_count > j; });
            if (ring.failed) break;
        }
        FlacJob& job  = ring.slots[static_cast<size_t>(j % slot_count)];  // written out: no other thread holds it
        const bool ok = fill_job(job, j, frames, channels, source);
        std::lock_guard<std::mutex> lock(ring.mutex);
        if (!ok) {
            ring.failed = true;
            ring.finished.notify_all();
            break;
        }
        ring.filled_jobs = j + 1;
        ring.filled.notify_one();
    }
    writer.join();
    bool ok = false;
    {
        std::lock_guard<std::mutex> lock(ring.mutex);
        ok           = !ring.failed && ring.written_jobs == jobs;
        ring.closing = true;
    }
    ring.filled.notify_all();
    for (std::thread& worker : workers) worker.join();
    return ok;
}
