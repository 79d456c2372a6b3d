// Script speed: each script in the program host against the same code in a
// plain Lua state in the same process, with no hook and (for the compute
// script) with the count hook of one that a host checking every instruction
// would install. The scripts are a compute-bound one, one that prints as it
// computes (run by the host with a run context, so that its text waits for its
// time as in the app) and the three shared workloads (workloads/*.lua: string
// and table work, allocation, plain VM work). The host runs the script on its
// worker thread, so times are the process's CPU time: compare the CPU column of
// a script's host and plain rows. bench/whole-process.py --only lua compares
// whole processes of scrivola-cli with the lua5.3 interpreter.
#include "engines/program/LuaProgram.h"

#include <lauxlib.h>
#include <lualib.h>

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <utility>
#include <string>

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

// A compute loop that prints a line every 5000 steps, far more often than printed text
// is passed on: most lines wait for their time, which must not slow the loop.
const char* const printingScript = R"(
local acc = 0
for i = 1, 3000000 do
  acc = (acc * 31 + i) % 1000003
  if i % 5000 == 0 then print(i, acc) end
end
return acc
)";

/** Takes the host's reports and drops them. */
class DroppingContext : public scrivola::RunContext
{
public:
    void changeOutput (const std::string&) override {}
    void setErrors (const std::string&) override {}
    void changeShowSize (float, float) override {}
    void speak (std::string) override {}
};

std::string readWorkload (const std::string& name)
{
    std::ifstream in (std::string (SCRIVOLA_BENCH_WORKLOADS) + "/" + name, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
}

// The scripts' one printed line goes nowhere in the plain state, as the host keeps it.
int printNothing (lua_State*)
{
    return 0;
}

void countHook (lua_State*, lua_Debug*) {}

void runPlain (benchmark::State& state, const std::string& script, bool withCountHook)
{
    for (auto _ : state)
    {
        lua_State* L = luaL_newstate();
        luaL_openlibs (L);
        lua_register (L, "print", printNothing);
        if (withCountHook)
            lua_sethook (L, countHook, LUA_MASKCOUNT, 1);
        if (luaL_dostring (L, script.c_str()) != LUA_OK)
            state.SkipWithError (lua_tostring (L, -1));
        lua_close (L);
    }
}

void runHost (benchmark::State& state, const std::string& script)
{
    scrivola::LuaProgram program;
    DroppingContext context;
    program.code = script;
    for (auto _ : state)
    {
        program.start (&context);
        program.waitForEnd (-1);
        if (program.getErrorCount() > 0)
            state.SkipWithError (program.getErrors().c_str());
    }
}

void BM_PlainLua (benchmark::State& state, const std::string& script)
{
    runPlain (state, script, false);
}

void BM_PlainLuaWithCountHookOfOne (benchmark::State& state, const std::string& script)
{
    runPlain (state, script, true);
}

void BM_ProgramHost (benchmark::State& state, const std::string& script)
{
    runHost (state, script);
}

const bool registered = []
{
    const std::pair<const char*, std::string> scripts[] = {
        { "compute", computeScript },
        { "printing", printingScript },
        { "strtab", readWorkload ("strtab.lua") },
        { "alloc", readWorkload ("alloc.lua") },
        { "vmloop", readWorkload ("vmloop.lua") },
    };

    const auto timed = [] (benchmark::internal::Benchmark* benchmark)
    {
        benchmark->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
    };

    for (const auto& [name, script] : scripts)
    {
        timed (benchmark::RegisterBenchmark ((std::string ("BM_PlainLua/") + name).c_str(), BM_PlainLua, script));
        if (std::string (name) == "compute")
            timed (benchmark::RegisterBenchmark ("BM_PlainLuaWithCountHookOfOne/compute", BM_PlainLuaWithCountHookOfOne, script));
        timed (benchmark::RegisterBenchmark ((std::string ("BM_ProgramHost/") + name).c_str(), BM_ProgramHost, script));
    }

    return true;
}();
}

BENCHMARK_MAIN();
