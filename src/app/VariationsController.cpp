#include "app/VariationsController.h"

#include <chrono>
#include <condition_variable>
#include <thread>

namespace
{
    using namespace std::chrono_literals;

    /** How often Stop asks the workers again, until none works: a Run sent just as Stop
        came would otherwise go on unseen. Asked sooner, a worker that is being stopped
        would get its grace time anew. */
    constexpr auto stopRepeat = std::chrono::milliseconds (scrivola::RunService::stopGraceMs) + 250ms;

    /** How often Stop looks whether the workers have ended. */
    constexpr auto stopPoll = 20ms;

    /** How long a program's worker may take to send its scene after the script ended. */
    constexpr auto sceneWait = 2s;
}

namespace
{
/** One worker and what a program run in it reports. */
struct Lane : scrivola::RunContext, scrivola::RunService::ProgramListener
{
    Lane (const juce::File& program, std::size_t memoryLimit) : service (program, memoryLimit) {}

    void changeOutput (const std::string& text) override { const std::lock_guard<std::mutex> guard (lock); output = text; }
    void setErrors (const std::string& text) override { const std::lock_guard<std::mutex> guard (lock); errors = text; }
    void changeShowSize (float, float) override {}
    void speak (std::string) override {}

    void sceneChanged (std::shared_ptr<const scrivola::SceneSnapshot> newScene) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        scene = std::move (newScene);
        changed.notify_all();
    }

    void programEnded (const std::string& how) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        ended = true;
        unexpected = how;
        changed.notify_all();
    }

    /** Runs the script for at most programMilliseconds; its result is what it printed or
        its errors, and the scene as it ended. */
    scrivola::RunResult runProgram (const scrivola::RunRequest& request, std::shared_ptr<const scrivola::SceneSnapshot>& endScene)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            output.clear();
            errors.clear();
            unexpected.clear();
            ended = false;
            scene = nullptr;
        }
        service.startProgram (request, *this, *this);

        std::unique_lock<std::mutex> guard (lock);
        const bool endedInTime = changed.wait_for (guard, std::chrono::milliseconds (VariationsController::programMilliseconds),
                                                   [this] { return ended; });
        if (! endedInTime)
        {
            guard.unlock();
            service.stop();
            guard.lock();
            changed.wait (guard, [this] { return ended; });
        }

        scene = nullptr;
        guard.unlock();
        service.stepScene (0.0f);
        guard.lock();
        changed.wait_for (guard, sceneWait, [this] { return scene != nullptr; });
        endScene = scene;

        scrivola::RunResult result;
        result.random = request.random;
        // A script stopped at the end of its time ends with "User interrupt": that is its
        // cell's end, no error of its own.
        const bool crashed = ! unexpected.empty() && unexpected != "Stopped";
        result.hasErrors = (endedInTime && ! errors.empty()) || crashed;
        result.text = crashed ? scrivola::RunService::unexpectedEnd + unexpected : result.hasErrors ? errors : output;
        return result;
    }

    std::atomic<bool> busy { false };

    std::mutex lock;
    std::condition_variable changed;
    std::string output, errors, unexpected;
    bool ended = false;
    std::shared_ptr<const scrivola::SceneSnapshot> scene;

    // Last, so that it ends (and its threads with it) before what they report to.
    scrivola::RunService service;
};

/** The request of a seed's Run: the given one with that seed locked, its draws from it. */
scrivola::RunRequest seededRequest (const scrivola::RunRequest& request, unsigned int seed)
{
    auto seeded = request;
    seeded.seed = seed;
    seeded.random = scrivola::RandomSequence (seed);
    return seeded;
}
} // namespace

/** Workers kept between presses of Variations, so that each press does not start its own. */
struct VariationsController::LanePool
{
    std::mutex lock;
    std::vector<std::unique_ptr<Lane>> idle;
};

/** One press of Variations (or More): its cells, and the lanes that fill them. The lanes'
    threads hold it, so it lives until the last of its Runs has ended. */
struct VariationsController::Batch
{
    mutable std::mutex lock;
    scrivola::RunRequest request;
    std::vector<Cell> cells;
    size_t next = 0;                // the first cell no lane has taken
    bool cancelled = false;
    int working = 0;                // lanes still working
    std::atomic<int> changes { 0 };
    std::vector<std::unique_ptr<Lane>> lanes; // a lane given back to the pool leaves a null
    std::shared_ptr<LanePool> pool;

    void work (Lane& lane)
    {
        for (;;)
        {
            size_t index = 0;
            scrivola::RunRequest request;
            {
                const std::lock_guard<std::mutex> guard (lock);
                if (cancelled || next >= cells.size())
                    break;
                index = next++;
                request = seededRequest (this->request, cells[index].seed);
                lane.busy = true;
            }

            std::shared_ptr<const scrivola::SceneSnapshot> scene;
            auto result = request.mode == scrivola::Mode::program ? lane.runProgram (request, scene) : lane.service.perform (request);
            {
                const std::lock_guard<std::mutex> guard (lock);
                lane.busy = false;
                if (! cancelled)
                {
                    cells[index].result = std::move (result);
                    cells[index].scene = std::move (scene);
                    cells[index].finished = true;
                }
            }
            ++changes;
        }

        // A lane whose Runs all ended works for the next press; one that Stop may be
        // ending is left to end with this batch.
        std::unique_ptr<Lane> free;
        {
            const std::lock_guard<std::mutex> guard (lock);
            --working;
            ++changes;
            if (! cancelled)
                for (auto& each : lanes)
                    if (each.get() == &lane)
                        free = std::move (each);
        }
        if (free != nullptr)
        {
            const std::lock_guard<std::mutex> guard (pool->lock);
            pool->idle.push_back (std::move (free));
        }
    }

    void stop()
    {
        const std::lock_guard<std::mutex> guard (lock);
        cancelled = true;
        for (auto& cell : cells)
            cell.stopped = ! cell.finished;
        ++changes;
    }

    /** Asks every lane that works to stop, again and again until none does. */
    static void stopLanes (std::shared_ptr<Batch> batch)
    {
        for (auto nextAsk = std::chrono::steady_clock::now();; std::this_thread::sleep_for (stopPoll))
        {
            const std::lock_guard<std::mutex> guard (batch->lock);
            if (batch->working == 0)
                return;

            if (std::chrono::steady_clock::now() >= nextAsk)
            {
                for (auto& lane : batch->lanes)
                    if (lane != nullptr && lane->busy)
                        lane->service.stop();
                nextAsk += stopRepeat;
            }
        }
    }
};

VariationsController::VariationsController (juce::File program, std::size_t limit, int lanes)
    : workerProgram (std::move (program)), memoryLimit (limit), pool (std::make_shared<LanePool>())
{
    if (lanes <= 0)
    {
        // Each worker may take its whole limit: no more of them than the memory holds.
        const auto memoryBytes = (std::size_t) juce::SystemStats::getMemorySizeInMegabytes() << 20;
        const auto fitting = (int) std::max<std::size_t> (1, memoryBytes / std::max<std::size_t> (memoryLimit, 1));
        lanes = std::min (juce::SystemStats::getNumCpus(), fitting);
    }
    laneCount = std::max (1, lanes);
}

VariationsController::~VariationsController()
{
    stop();
}

void VariationsController::start (scrivola::RunRequest newRequest, unsigned int seed, int newCount)
{
    stop();

    auto newBatch = std::make_shared<Batch>();
    newCount = std::clamp (newCount, minCount, maxCount);
    const auto last = std::min<unsigned long long> ((unsigned long long) seed + (unsigned long long) newCount - 1, scrivola::maxSeed);
    for (auto each = (unsigned long long) seed; each <= last; ++each)
    {
        Cell cell;
        cell.seed = (unsigned int) each;
        newBatch->cells.push_back (std::move (cell));
    }
    newBatch->request = newRequest;

    const int lanesNeeded = std::min (laneCount, (int) newBatch->cells.size());
    newBatch->working = lanesNeeded;
    newBatch->pool = pool;
    {
        const std::lock_guard<std::mutex> guard (pool->lock);
        while (! pool->idle.empty() && (int) newBatch->lanes.size() < lanesNeeded)
        {
            newBatch->lanes.push_back (std::move (pool->idle.back()));
            pool->idle.pop_back();
        }
    }
    while ((int) newBatch->lanes.size() < lanesNeeded)
        newBatch->lanes.push_back (std::make_unique<Lane> (workerProgram, memoryLimit));

    {
        const std::lock_guard<std::mutex> guard (lock);
        request = std::move (newRequest);
        firstSeed = seed;
        count = newCount;
        batch = newBatch;
    }

    // The threads hold the batch, never the controller: a Run that ends after the
    // window has closed finds what it writes to.
    for (auto& lane : newBatch->lanes)
        std::thread ([newBatch, lane = lane.get()] { newBatch->work (*lane); }).detach();
}

void VariationsController::more()
{
    scrivola::RunRequest next;
    unsigned long long nextSeed = 0;
    int nextCount = 0;
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (batch == nullptr)
            return;
        next = request;
        nextSeed = (unsigned long long) firstSeed + (unsigned long long) count;
        nextCount = count;
    }
    if (nextSeed > scrivola::maxSeed)
        nextSeed = 0; // past the last seed, the seeds start again
    start (std::move (next), (unsigned int) nextSeed, nextCount);
}

void VariationsController::stop()
{
    std::shared_ptr<Batch> current;
    {
        const std::lock_guard<std::mutex> guard (lock);
        current = batch;
    }
    if (current == nullptr)
        return;

    current->stop();
    std::thread ([current] { Batch::stopLanes (current); }).detach();
}

std::vector<VariationsController::Cell> VariationsController::getCells() const
{
    std::shared_ptr<Batch> current;
    {
        const std::lock_guard<std::mutex> guard (lock);
        current = batch;
    }
    if (current == nullptr)
        return {};
    const std::lock_guard<std::mutex> guard (current->lock);
    return current->cells;
}

bool VariationsController::isRunning() const
{
    const std::lock_guard<std::mutex> guard (lock);
    if (batch == nullptr)
        return false;
    const std::lock_guard<std::mutex> batchGuard (batch->lock);
    return ! batch->cancelled && batch->working > 0;
}

int VariationsController::getChangeCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return batch == nullptr ? 0 : batch->changes.load();
}

scrivola::RunRequest VariationsController::requestFor (unsigned int seed) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return seededRequest (request, seed);
}

scrivola::SeedRange VariationsController::getSeeds() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return getSeedsLocked();
}

scrivola::SeedRange VariationsController::getSeedsLocked() const
{
    const auto last = std::min<unsigned long long> ((unsigned long long) firstSeed + (unsigned long long) count - 1, scrivola::maxSeed);
    return { firstSeed, (unsigned int) last };
}

scrivola::SheetCell VariationsController::sheetCellOf (const Cell& cell) const
{
    scrivola::SheetCell sheetCell;
    sheetCell.seed = cell.seed;
    sheetCell.text = cell.stopped ? std::string ("Stopped") : cell.result.text;
    sheetCell.hasErrors = cell.result.hasErrors;
    if (! cell.finished || cell.result.hasErrors)
        return sheetCell;

    const std::lock_guard<std::mutex> guard (lock);
    if (request.mode == scrivola::Mode::lsystem)
        sheetCell.drawing = scrivola::turtleDrawing (scrivola::sheetMakingOf (request, getSeedsLocked()), cell.seed, cell.result.text);
    else if (request.mode == scrivola::Mode::program && cell.scene != nullptr && ! cell.scene->nodes.empty())
        sheetCell.drawing = scrivola::sceneDrawing (cell.scene);
    return sheetCell;
}

scrivola::VariationSheet VariationsController::makeSheet() const
{
    scrivola::VariationSheet sheet;
    for (const auto& cell : getCells())
        sheet.cells.push_back (sheetCellOf (cell));
    const std::lock_guard<std::mutex> guard (lock);
    sheet.making = scrivola::sheetMakingOf (request, getSeedsLocked());
    return sheet;
}
