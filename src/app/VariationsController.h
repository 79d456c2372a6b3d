// Variations: the current code run with a range of seeds at once. Each seed's Run
// is the one Run with that seed locked would make; the Runs go to workers of their
// own, as many at a time as there are cores (and memory for a worker's limit), and
// the cells fill in as they end. No widgets: the view reads the cells.
// Covered by tests/app/VariationsTest.cpp.
#pragma once

#include "core/RunRequest.h"
#include "engines/program/Scene.h"
#include "modes/RunService.h"
#include "modes/VariationSheet.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class VariationsController
{
public:
    /** How many seeds a sheet of variations shows: by default, at least, at most. */
    static constexpr int defaultCount = 9, minCount = 4, maxCount = 36;

    /** How long a program runs for its cell before it is stopped and its scene taken. */
    static constexpr int programMilliseconds = 3000;

    /** One seed's Run. */
    struct Cell
    {
        unsigned int seed = 0;
        bool finished = false;                             // its result is in
        bool stopped = false;                              // Stop ended it before its result came
        scrivola::RunResult result;                        // a program's: what it printed, or its errors
        std::shared_ptr<const scrivola::SceneSnapshot> scene; // a program's scene as it ended
    };

    /** Runs go to workers started from workerProgram, each within memoryLimit bytes;
        lanes workers at a time, or by default as many as the cores and the machine's
        memory allow. */
    VariationsController (juce::File workerProgram, std::size_t memoryLimit, int lanes = 0);

    /** Stops every Run; the workers end as their Runs do. */
    ~VariationsController();

    /** Ends what runs now and starts count Runs of the request, one for each seed from
        firstSeed on (fewer where the seeds end). */
    void start (scrivola::RunRequest request, unsigned int firstSeed, int count);

    /** The next count seeds after the last shown. */
    void more();

    /** Ends every Run; the cells not finished are marked stopped. */
    void stop();

    /** The cells as they stand, in the order of their seeds. */
    std::vector<Cell> getCells() const;

    /** True while a Run is working. */
    bool isRunning() const;

    /** Grows whenever a cell changes: a view repaints when it has. */
    int getChangeCount() const;

    /** The request of a seed's Run: the Variations' request with that seed locked. */
    scrivola::RunRequest requestFor (unsigned int seed) const;

    /** The seeds shown. */
    scrivola::SeedRange getSeeds() const;

    /** The sheet of the cells as they stand, with its making. */
    scrivola::VariationSheet makeSheet() const;

    /** A cell as a sheet draws it: its text, or its drawing (an L-system's turtle, a
        program's scene). */
    scrivola::SheetCell sheetCellOf (const Cell& cell) const;

    /** How many Runs work at a time. */
    int getLaneCount() const { return laneCount; }

private:
    struct Batch;
    struct LanePool;

    scrivola::SeedRange getSeedsLocked() const;

    juce::File workerProgram;
    std::size_t memoryLimit;
    int laneCount;

    mutable std::mutex lock;
    std::shared_ptr<Batch> batch; // the Runs under way, or the last ones
    std::shared_ptr<LanePool> pool; // workers that are free for the next Runs
    scrivola::RunRequest request;
    unsigned int firstSeed = 0;
    int count = defaultCount;

    JUCE_DECLARE_NON_COPYABLE (VariationsController)
};
