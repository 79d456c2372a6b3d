// One Run from its request to its result, on the calling thread, with a runner
// of its own: what the worker process does for the window, and what the command
// line does in its own process. Covered by tests/modes/RunServiceTest.cpp.
#pragma once

#include "core/RunRequest.h"
#include "core/Runner.h"

#include <memory>

namespace scrivola
{

/** Writes the request into a runner's fields (code, input, parameters, seed, draws). */
void prepareRunner (Runner& runner, const RunRequest& request);

/** Runs the request with a new runner of its mode; the context hears what a program
    reports (may be null for the other modes). Pass a request that is no longer needed
    with std::move: its code then moves on to the runner instead of being copied. */
RunResult performRun (RunRequest request, RunContext* context = nullptr);

/** The result that a runner's run gave, with where its draws ended. */
RunResult resultOf (const Runner& runner, std::string text);

} // namespace scrivola
