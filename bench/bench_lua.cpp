// Script speed: a compute-bound script in the program host against the same
// code in a plain Lua state with no hook, and with the count hook of one that
// a host checking every instruction would install.
#include "engines/program/LuaProgram.h"

#include <lauxlib.h>
#include <lualib.h>

#include <benchmark/benchmark.h>

namespace
{
// A recursive Fibonacci and a string-building loop.
const char* const computeScript = R"(
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
local total = fib(29)
local parts, line = {}, ""
for i = 1, 400000 do
  line = line .. (i % 10)
  if #line >= 60 then parts[#parts + 1] = line line = "" end
end
return total + #table.concat(parts, "\n")
)";

void countHook (lua_State*, lua_Debug*) {}

void runPlain (benchmark::State& state, bool withCountHook)
{
    for (auto _ : state)
    {
        lua_State* L = luaL_newstate();
        luaL_openlibs (L);
        if (withCountHook)
            lua_sethook (L, countHook, LUA_MASKCOUNT, 1);
        if (luaL_dostring (L, computeScript) != LUA_OK)
            state.SkipWithError (lua_tostring (L, -1));
        lua_close (L);
    }
}

void BM_PlainLua (benchmark::State& state)
{
    runPlain (state, false);
}

void BM_PlainLuaWithCountHookOfOne (benchmark::State& state)
{
    runPlain (state, true);
}

void BM_ProgramHost (benchmark::State& state)
{
    scrivola::LuaProgram program;
    program.code = computeScript;
    for (auto _ : state)
    {
        program.start (nullptr);
        program.waitForEnd (-1);
        if (program.getErrorCount() > 0)
            state.SkipWithError (program.getErrors().c_str());
    }
}
}

BENCHMARK (BM_PlainLua)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PlainLuaWithCountHookOfOne)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ProgramHost)->Unit (benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
