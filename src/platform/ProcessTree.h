// The processes that a Run started, however they left their parents (a new
// session, a double fork, an ignored TERM): this process adopts their orphans
// (a child subreaper), so that ending the Run finds and ends them all.
// Covered by tests/cli/TimeoutCliTest.cpp and tests/modes/RunServiceTest.cpp.
#pragma once

namespace scrivola
{

/** Makes this process adopt the orphans of its descendants, so that killDescendants()
    still reaches a process whose parent has ended. Needs no privilege. */
void adoptOrphans();

/** Kills every process descended from this one (read from /proc), stopping each as
    it is found so that none starts more, and looks again until none is left alive. */
void killDescendants();

/** Forks. The child returns and goes on as the worker; this process stays behind as
    the keeper of the child's whole tree and never returns: when the child ends, when
    the keeper is sent any signal, or when the other end of the channel (a connected
    socket the keeper never reads) closes because its parent has ended, it kills the
    child and everything the child started, then ends as the child ended (or by that
    signal; a TERM as a kill), so that its parent sees the worker's own end. Call while
    the process has one thread. The worker is killed when the keeper ends, until it
    calls endWithKeeper(). */
void keepChildTree (int channel);

/** In the worker that keepChildTree() left running: from now on, when the keeper ends,
    however it ends (a kill -9 too), a thread of this process kills everything this
    process started and ends it, as the keeper can no longer do so and the orphans
    would go to init. Where the system cannot watch a process (before Linux 5.3), the
    worker stays killed with its keeper. Call after closing inherited descriptors. */
void endWithKeeper();

} // namespace scrivola
