// The worker process's side: takes Runs from the window over its socket, runs
// them one at a time, and reports back. Covered by tests/modes/RunServiceTest.cpp.
#pragma once

#include <cstddef>

namespace scrivola
{

/** Serves the window on the socket until the window goes, then ends the process.
    Never returns. */
[[noreturn]] void serveAsWorker (int socket, std::size_t memoryLimitBytes);

/** If the command line starts a worker ("--run-worker FD LIMIT"), serves as one and
    never returns; otherwise returns at once. */
void serveAsWorkerIfAsked (int argc, const char* const* argv);

} // namespace scrivola
