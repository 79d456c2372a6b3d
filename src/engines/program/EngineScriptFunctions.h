// The script functions that run the other modes' engines: grammar (code, ...),
// LSystem (rules, text) and markov (source, options). Registered by
// registerScriptFunctions. Covered by tests/engines/program/ScriptFunctionsTest.cpp.
#pragma once

#include <lua.h>

namespace scrivola::enginefunctions
{

int grammar (lua_State* L);
int lsystem (lua_State* L);
int markov (lua_State* L);

} // namespace scrivola::enginefunctions
