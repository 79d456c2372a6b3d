// The script library: which of Lua's standard libraries and functions a
// program-mode script gets, and the few that are replaced so that every script
// can be stopped and runs only source text that Lua checks.
// Covered by tests/engines/program/LuaSandboxTest.cpp.
#pragma once

#include <lua.h>

namespace scrivola
{

/** Opens the allowed standard libraries in a fresh state, as luaL_openlibs would, and
    narrows them to what scripts may use:
    - string, table, math, utf8, coroutine and bit32 whole;
    - os and io by a list of functions (os.exit is left to the host); debug only
      traceback and getinfo;
    - load, loadfile, dofile and require take source text only, and require loads
      no C library;
    - setmetatable refuses finalizers (__gc), which run where no hook reaches them;
      the metatable of open files is out of reach, and getmetatable shows a copy.
    Raises a Lua error (out of memory) on failure: call it protected. */
void openSandboxedLibraries (lua_State* L);

} // namespace scrivola
