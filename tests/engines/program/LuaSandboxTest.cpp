// The script library: what stays of Lua's libraries, loading source text only, no
// finalizers, and errors that name the script's line.
#include "ProgramTestSupport.h"
#include "engines/program/LuaSandbox.h"

#include <gtest/gtest.h>

#include <lualib.h>

namespace
{
// Opens Lua's standard libraries unchanged: the plain baseline that sandboxed results are compared
// with.
void openPlainLibraries (lua_State* L)
{
    luaL_openlibs (L);
}

std::string runSandboxed (const std::string& code)
{
    // Returns what runInState reports for the code under the sandbox's libraries; runPlain gives
    // the same for plain Lua, so the two outputs can be compared directly.
    return runInState (code, scrivola::openSandboxedLibraries);
}

std::string runPlain (const std::string& code)
{
    return runInState (code, openPlainLibraries);
}

// Prints the sorted names in a table, joined by spaces.
const std::string printNames = "local function names(t)\n"
                               "  local list = {}\n"
                               "  for name in pairs(t) do list[#list + 1] = tostring(name) end\n"
                               "  table.sort(list)\n"
                               "  print(table.concat(list, ' '))\n"
                               "end\n";

// Writes text to a fresh file and returns its name; the caller removes it.
const std::string writeFile = "local function writeFile(text)\n"
                              "  local name = os.tmpname()\n"
                              "  local file = assert(io.open(name, 'wb'))\n"
                              "  file:write(text) file:close()\n"
                              "  return name\n"
                              "end\n";
}

// os, io, debug and package keep only the names listed. debug is still the module in
// package.loaded, and package.searchers has 2 entries; print's values appear with no separator,
// hence 'true2'.
TEST (LuaSandbox, WhatStaysOfEachLibrary)
{
    // Narrowed by allow-lists (os.exit is the host's, registered later).
    EXPECT_EQ (runSandboxed (printNames + "names(os) names(io) names(debug) names(package)\n"
                             "print(rawequal(debug, package.loaded.debug), #package.searchers)"),
               "clock date difftime execute getenv remove rename setlocale time tmpname\n"
               "close flush input lines open output popen read stderr stdin stdout tmpfile type write\n"
               "getinfo traceback\n"
               "config cpath loaded path preload searchers searchpath\n"
               "true2\n");

    // Everything else as in plain Lua.
    for (const char* library : { "_G", "string", "table", "math", "utf8", "coroutine", "bit32" })
    {
        // Every other library must show exactly the same names as after luaL_openlibs.
        const auto code = printNames + "names(" + library + ")";
        EXPECT_EQ (runSandboxed (code), runPlain (code)) << library;
    }
}

// load, loadfile, dofile and setmetatable are the sandbox's own: on source text and
// tables without finalizers they answer as Lua's own do, errors included.
TEST (LuaSandbox, ReplacedFunctionsAnswerAsPlainLuaOnText)
{
    // Each case prints what the sandbox's load, loadfile, dofile or setmetatable return, error
    // messages included, and must match plain Lua exactly. This covers chunk names, environments,
    // modes, reader functions, bad arguments, files beginning with a '#' line or a byte order
    // mark, missing files, and locked or cleared metatables.
    const std::vector<std::string> cases = {
        "print(load('return 1 + 1')())",
        "print(load('return ...', '=(mine)', 't')(4, 5))",
        "print(load('x = = 1', 'named'))",
        "print(load('x = = 1'))",
        "print(load('return y', 'chunk', 't', { y = 5 })())",
        "print(type(load('return 1', 'chunk', 'bt', nil)))",
        "local f = load('return y', 'chunk', 't', nil) print(pcall(f))",
        // Modes without 't' refuse text, with Lua's message.
        "print(load('return 1', 'chunk', 'b'))",
        "print(load('return 1', 'chunk', ''))",
        "print(load('return 1', 'chunk', 'x'))",
        "print(load('return 1', 'chunk', 5))",
        // Reader functions.
        "local parts, i = { 'return ', '40 ', '+ 2' }, 0\n"
        "print(load(function() i = i + 1 return parts[i] end)())",
        "local done = false print(load(function() if done then return nil end done = true return 'return 7' end, 'r', 'b'))",
        "print(load(function() return {} end))",
        "print(type(load(function() return '' end)))",
        "print(pcall(load))",
        "print(pcall(load, 42))",
        "print(pcall(load, 'return 1', {}))",
        "print(pcall(load, 'return 1', 'n', {}))",
        // Files.
        writeFile + "local name = writeFile('#!/usr/bin/lua\\nreturn 6 * 7')\n"
        "print(loadfile(name)(), loadfile(name, 't')(), loadfile(name, 'bt')(), select(2, loadfile(name, 'b')))\n"
        "print(loadfile(name, 't', { }) ~= nil, dofile(name))\n"
        "os.remove(name)",
        writeFile + "local name = writeFile('\\xEF\\xBB\\xBFreturn z') print(loadfile(name, 't', { z = 'bom' })()) os.remove(name)",
        writeFile + "local name = writeFile('return = 1') print(select(2, loadfile(name)) == select(2, pcall(dofile, name))) os.remove(name)",
        "print(loadfile('/nonexistent/scrivola.lua'))",
        "print(pcall(dofile, '/nonexistent/scrivola.lua'))",
        "print(pcall(loadfile, {}))",
        "print(pcall(dofile, {}))",
        // Metatables without finalizers.
        "local t = setmetatable({}, { __index = { a = 1 } }) print(t.a, setmetatable(t, nil) == t, t.a)",
        "local t = setmetatable({}, { __metatable = 'locked' }) print(pcall(setmetatable, t, {}))",
        "print(pcall(setmetatable, 1, {}))",
        "print(pcall(setmetatable, {}, 1))",
        "print(pcall(setmetatable, {}))",
    };

    for (const auto& code : cases)
        EXPECT_EQ (runSandboxed (code), runPlain (code)) << code;
}

TEST (LuaSandbox, BinaryChunksNeverLoad)
{
    struct Case { std::string code, output; };
    const std::string dump = "local chunk = string.dump(function() return 1 end)\n";
    // A binary chunk is refused in every mode. The error reports mode 't' when the call asked for
    // 't' or gave no mode, and '' when it asked only for 'b', as from loadfile with 'b'. So 'b' is
    // taken out of every mode, and dofile and require refuse binary chunks too.
    const Case cases[] = {
        { dump + "print(load(chunk))", "nilattempt to load a binary chunk (mode is 't')\n" },
        { dump + "print(load(chunk, 'c', 'bt'))", "nilattempt to load a binary chunk (mode is 't')\n" },
        { dump + "print(load(chunk, 'c', 'b'))", "nilattempt to load a binary chunk (mode is '')\n" },
        { dump + "local i = 0\n"
                 "print(load(function() i = i + 1 local c = chunk:sub(i, i) if c ~= '' then return c end end, 'c', 'b'))",
          "nilattempt to load a binary chunk (mode is '')\n" },
        { dump + writeFile + "local name = writeFile(chunk)\n"
                 "print(loadfile(name, 'b')) print(pcall(dofile, name)) os.remove(name)",
          "nilattempt to load a binary chunk (mode is '')\nfalseattempt to load a binary chunk (mode is 't')\n" },
        { dump + writeFile + "local name = writeFile(chunk)\n"
                 "package.path = name:gsub('[^/]+$', '?')\n"
                 "local ok, message = pcall(require, name:match('[^/]+$'))\n"
                 "print(ok, message:match('error loading module .-:\\n\\t(attempt to load a binary chunk.*)'))\n"
                 "os.remove(name)",
          "falseattempt to load a binary chunk (mode is 't')\n" },
    };

    for (const auto& test : cases)
        EXPECT_EQ (runSandboxed (test.code), test.output) << test.code;
}

TEST (LuaSandbox, RequireLoadsLuaModulesFromPackagePath)
{
    // A module file found through package.path gets its module name as its ..., loads once so a
    // second require returns the same table, and package.preload still answers; the output must
    // also equal plain Lua's.
    const std::string code = writeFile + "local name = writeFile('return { answer = 42, name = ... }')\n"
                                         "package.path = name:gsub('[^/]+$', '?')\n"
                                         "local module = name:match('[^/]+$')\n"
                                         "local loaded = require(module)\n"
                                         "print(loaded.answer, loaded.name == module, require(module) == loaded)\n"
                                         "os.remove(name)\n"
                                         "package.preload.inside = function() return 'preloaded' end\n"
                                         "print(require('inside'))";
    EXPECT_EQ (runSandboxed (code), "42truetrue\npreloaded\n");
    EXPECT_EQ (runSandboxed (code), runPlain (code));
}

// A finalizer runs with hooks off: a script that installed one could never be stopped.
// The metatable of files holds Lua's, so scripts see a copy of it.
TEST (LuaSandbox, NoScriptInstallsAFinalizer)
{
    struct Case { std::string code, output; };
    const std::string dropAFile = "\nlocal file = io.tmpfile() file = nil collectgarbage() collectgarbage() print('collected')";
    const std::string finalizer = "function() print('finalized') end";
    // setmetatable refuses a __gc field whatever its value. A __gc set on the metatable returned
    // for io.stdout, or on its __index, never runs: the dropped file is collected without printing
    // 'finalized'. Files themselves show no __index, __gc or __metatable field.
    const Case cases[] = {
        { "print(pcall(setmetatable, {}, { __gc = " + finalizer + " }))" + dropAFile,
          "falsefinalizers (__gc) are not available to scripts\ncollected\n" },
        { "print(pcall(setmetatable, {}, { __gc = true }))", "falsefinalizers (__gc) are not available to scripts\n" },
        { "getmetatable(io.stdout).__gc = " + finalizer + dropAFile, "collected\n" },
        { "getmetatable(io.stdout).__index.__gc = " + finalizer + dropAFile, "collected\n" },
        { "print(io.stdout.__index, io.stdout.__gc, io.stdout.__metatable)", "nilnilnil\n" },
    };

    for (const auto& test : cases)
        EXPECT_EQ (runSandboxed (test.code), test.output) << test.code;

    // Through the metatable's own __index, plain Lua lets a script finalize every file.
    const std::string throughIndex = "io.stdout.__index.__gc = " + finalizer + dropAFile;
    // In plain Lua the finalizer set through io.stdout.__index runs when the file is collected; in
    // the sandbox that field is nil, so the assignment raises an error instead.
    EXPECT_NE (runPlain (throughIndex).find ("finalized"), std::string::npos);
    EXPECT_NE (runSandboxed (throughIndex).find ("attempt to index a nil value (field '__index')"), std::string::npos);
}

TEST (LuaSandbox, FilesShowACopyOfTheirMetatable)
{
    // The metatable shown is a table named FILE*, the same one for every file. Setting its
    // __tostring leaves how files print unchanged, while a method added to its __index reaches
    // files, and file methods keep working.
    const std::string code = "local shown = getmetatable(io.stdin)\n"
                             "print(type(shown), shown.__name, shown == getmetatable(io.tmpfile()))\n"
                             "print(tostring(io.stdout):match('^file %(') ~= nil, io.type(io.stdout), type(shown.__index.write))\n"
                             "shown.__tostring = function() return 'changed' end\n"
                             "shown.__index.extra = function() return 'reaches files' end\n"
                             "print(tostring(io.stdout):match('^file %(') ~= nil, io.stdout:extra())\n"
                             "local file = io.tmpfile() file:write('methods ', 1) file:seek('set') print(file:read('a'))";
    EXPECT_EQ (runSandboxed (code), "tableFILE*true\ntruefilefunction\ntruereaches files\nmethods 1\n");
}

// Errors raised by the replaced and wrapped functions name the line that called them.
TEST (LuaSandbox, ErrorsNameTheScriptsLine)
{
    struct Case { std::string call, message; };
    const Case cases[] = {
        { "setmetatable({}, { __gc = true })", "finalizers (__gc) are not available to scripts" },
        { "setmetatable(1, {})", "bad argument #1 to 'setmetatable' (table expected, got number)" },
        { "load()", "bad argument #1 to 'load' (function expected, got no value)" },
        { "loadfile({})", "bad argument #1 to 'loadfile' (string expected, got table)" },
        { "dofile('/nonexistent/scrivola.lua')", "cannot open /nonexistent/scrivola.lua" },
        { "dofile({})", "bad argument #1 to 'dofile' (string expected, got table)" },
        { "io.write({})", "bad argument #1 to 'write' (string expected, got table)" },
        { "io.stdout:write('', {})", "bad argument #2 to 'write' (string expected, got table)" },
        { "io.stdout.write(1)", "bad argument #1 to 'write' (FILE* expected, got number)" },
        { "local f = io.tmpfile() f:close() f:write('x')", "attempt to use a closed file" },
        { "coroutine.wrap(1)", "bad argument #1 to 'wrap' (function expected, got number)" },
        { "coroutine.resume(1)", "bad argument #1 to 'resume' (coroutine expected)" },
        { "color()", "bad argument #1 to 'color' (string expected, got no value)" },
        { "require('scrivola_no_such_module')", "module 'scrivola_no_such_module' not found:" },
    };

    for (const auto& test : cases)
    {
        const auto report = runInHost ("local x = 1\n" + test.call + "\n");
        EXPECT_EQ (report.rfind ("error: [string \"local x = 1...\"]:2: " + test.message, 0), 0u)
            << test.call << ": " << report;
    }

    // A module that does not load names the line of require, the module and its file.
    const auto report = runInHost (writeFile + "local name = writeFile('x = = 1')\n"
                                   "package.path = name:gsub('[^/]+$', '?')\n"
                                   "local ok, message = pcall(function() require(name:match('[^/]+$')) end)\n"
                                   "os.remove(name)\n"
                                   "error(message, 0)");
    EXPECT_NE (report.find ("]:9: error loading module 'lua_"), std::string::npos) << report;
    EXPECT_NE (report.find ("':\n\t/tmp/lua_"), std::string::npos) << report;
    EXPECT_NE (report.find (":1: unexpected symbol near '='"), std::string::npos) << report;
}
