/*
 * Prints the failed condition with its file and line on standard error, then aborts.
 */
#include "core/Preconditions.h"

#include <cstdio>
#include <cstdlib>

namespace scrivola
{

void preconditionFailed (const char* condition, const char* file, int line)
{
    std::fprintf (stderr, "%s:%d: precondition failed: %s\n", file, line, condition);
    std::abort();
}

} // namespace scrivola
