// The pieces that each pass of a GIF export is a pipeline of: frames shared by its
// stages and reused once all have let go, the serial workers that run a stage's jobs
// in order, and the first failure of a stage. Internal to platform/FfmpegGifWriter.cpp.
// Covered by tests/engines/program/GifExportTest.cpp and bench/bench_export.cpp.
#pragma once

extern "C"
{
#include <libavutil/frame.h>
}

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace scrivola::gif
{

// Frames waiting for each worker of a pass: enough to ride out an uneven frame,
// few enough that a 1920 × 1920 GIF holds well under 100 MB in flight.
constexpr size_t framesInFlight = 4;

/** A frame shared by the stages of a pass; the last to let go frees it. */
using SharedFrame = std::shared_ptr<AVFrame>;

inline SharedFrame shareFrame (AVFrame* frame)
{
    return SharedFrame (frame, [] (AVFrame* unused) { av_frame_free (&unused); });
}

/** Frames of one size in JUCE's pixel order, taken again once every stage has let go
    of them: new pixels would cost a page fault for every page of every frame. */
class FramePool
{
public:
    FramePool (int frameWidth, int frameHeight) : width (frameWidth), height (frameHeight) {}

    ~FramePool()
    {
        for (auto* frame : spare)
            av_frame_free (&frame);
    }

    /** A frame whose pixels no one else holds; null without memory. It returns to
        the pool when its last holder lets go, so the pool must outlive the holders. */
    SharedFrame take()
    {
        AVFrame* frame = nullptr;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (! spare.empty())
            {
                frame = spare.back();
                spare.pop_back();
            }
        }
        if (frame == nullptr && (frame = newFrame()) == nullptr)
            return nullptr;
        return SharedFrame (frame, [this] (AVFrame* used) { giveBack (used); });
    }

private:
    AVFrame* newFrame() const
    {
        AVFrame* frame = av_frame_alloc();
        if (frame == nullptr)
            return nullptr;
        frame->format = AV_PIX_FMT_BGR24;
        frame->width = width;
        frame->height = height;
        if (av_frame_get_buffer (frame, 0) < 0)
            av_frame_free (&frame);
        return frame;
    }

    void giveBack (AVFrame* frame)
    {
        // A filter that still holds the pixels frees them when it is done.
        if (! av_frame_is_writable (frame))
        {
            av_frame_free (&frame);
            return;
        }
        const std::lock_guard<std::mutex> lock (mutex);
        spare.push_back (frame);
    }

    const int width, height;
    std::mutex mutex;
    std::vector<AVFrame*> spare;

    FramePool (const FramePool&) = delete;
    FramePool& operator= (const FramePool&) = delete;
};

/** A thread that runs the jobs posted to it one after another, in order. Posting waits
    while framesInFlight jobs are waiting, which bounds the memory of a pass. */
class SerialWorker
{
public:
    SerialWorker() = default;

    /** Runs the jobs still waiting, then ends the thread. */
    ~SerialWorker()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            ending = true;
        }
        changed.notify_all();
        thread.join();
    }

    void post (std::function<void()> job)
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return jobs.size() < framesInFlight; });
        jobs.push_back (std::move (job));
        changed.notify_all();
    }

    /** Returns once every job posted so far has run; what they wrote is then the caller's to read. */
    void waitUntilIdle()
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return jobs.empty() && ! working; });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            changed.wait (lock, [this] { return ending || ! jobs.empty(); });
            if (jobs.empty())
                return;

            auto job = std::move (jobs.front());
            jobs.pop_front();
            working = true;
            changed.notify_all();
            lock.unlock();
            job();
            job = nullptr; // frees what the job held before the caller may look
            lock.lock();
            working = false;
            changed.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    bool working = false, ending = false;
    std::thread thread { [this] { run(); } }; // last: starts once the rest is made

    SerialWorker (const SerialWorker&) = delete;
    SerialWorker& operator= (const SerialWorker&) = delete;
};

/** The first failure of a stage, set on its worker and read on any thread. */
struct StageResult
{
    void record (int result)
    {
        int none = 0;
        if (result < 0)
            first.compare_exchange_strong (none, result);
    }

    int get() const { return first.load(); }

    std::atomic<int> first { 0 };
};

} // namespace scrivola::gif
