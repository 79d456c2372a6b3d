// The functions that program-mode scripts see besides Lua's standard libraries.
// Covered by tests/engines/program/ScriptFunctionsTest.cpp.
#pragma once

#include <lua.h>

namespace scrivola
{

/** Registers the 27 script functions as globals of a state whose standard libraries
    are open, with os.exit; makes coroutines report to the host, so that stop requests
    and keys reach a script while it runs inside a coroutine; and makes io.write and
    file:write on standard output or standard error pass printed text on first. */
void registerScriptFunctions (lua_State* L);

} // namespace scrivola
