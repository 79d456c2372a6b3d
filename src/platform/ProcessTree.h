// The processes that this one started, and their children: what a command that
// ends early takes with it. Covered by tests/cli/TimeoutCliTest.cpp.
#pragma once

namespace scrivola
{

/** Kills every process descended from this one (read from /proc), children first
    found, at once. */
void killDescendants();

} // namespace scrivola
