// How the script functions reach their host and read their text arguments.
// Internal to the files of engines/program/ that define script functions.
// Covered by tests/engines/program/ScriptFunctionsTest.cpp.
#pragma once

#include "engines/program/LuaProgram.h"

#include <lauxlib.h>

#include <string>

namespace scrivola::scriptarguments
{

/** The host that runs the script of L. */
inline LuaProgram& host (lua_State* L)
{
    return LuaProgram::of (L);
}

/** A text argument (a string or a number), up to its first NUL. */
inline std::string text (lua_State* L, int index)
{
    return luaL_checkstring (L, index);
}

} // namespace scrivola::scriptarguments
