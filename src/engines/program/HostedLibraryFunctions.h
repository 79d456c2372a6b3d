// Lua's own coroutine.resume, coroutine.wrap, io.write and file:write, replaced by
// versions that keep the host informed: coroutines tell it which state runs, so that
// stop requests and keys reach a script inside one, and writes to standard output or
// standard error pass the printed text that waits on first.
// Covered by tests/engines/program/ScriptFunctionsTest.cpp.
#pragma once

#include <lua.h>

namespace scrivola
{

/** Replaces those functions in a state whose standard libraries are open. */
void replaceLibraryFunctions (lua_State* L);

} // namespace scrivola
