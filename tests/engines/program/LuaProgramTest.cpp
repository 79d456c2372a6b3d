// The Lua host: errors, stopping, keys, the end of the worker.
#include "SanitizerBuild.h"
#include "ProgramTestSupport.h"
#include "core/TextConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

// Gives whole milliseconds since start on the steady clock, truncated by duration_cast; a steady
// clock keeps changes to the system time out of the timing checks below.
long long millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
}

// Counts newline characters, so text whose every line ends in a newline gives its number of lines;
// a last line with no newline adds nothing.
int countLines (const std::string& text)
{
    return (int) std::count (text.begin(), text.end(), '\n');
}
}

TEST (LuaProgram, SyntaxErrorGivesExactlyOneErrorAndRunsNothing)
{
    RecordingContext context;
    scrivola::LuaProgram program;
    ASSERT_TRUE (runToEnd (program, "print('ran')\nlocal x = = 1\n", context));

    EXPECT_EQ (program.getErrorCount(), 1);
    EXPECT_EQ (countLines (program.getErrors()), 1);
    EXPECT_NE (program.getErrors().find ("[string \"print('ran')...\"]:2:"), std::string::npos) << program.getErrors();
    EXPECT_EQ (context.getOutput(), "");
    // The context gets exactly the text the program keeps as its errors, with nothing added or
    // left out.
    EXPECT_EQ (context.getErrors(), program.getErrors());
}

TEST (LuaProgram, PrintThenErrorLeavesOnlyTheErrorShownLast)
{
    RecordingContext context;
    scrivola::LuaProgram program;
    ASSERT_TRUE (runToEnd (program, "print('partial')\nerror('broken')\n", context));

    // Two calls in this order show that text printed before a runtime error is handed over before
    // the error report, each kind arriving in a single call.
    const auto calls = context.getCalls();
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[0].kind, "output");
    EXPECT_EQ (calls[0].text, "partial\n");
    EXPECT_EQ (calls[1].kind, "errors");
    EXPECT_EQ (calls[1].text, "[string \"print('partial')...\"]:2: broken\n");
}

TEST (LuaProgram, ErrorValuesThatAreNotStringsAreReported)
{
    // Error values that are neither strings nor numbers become a note naming their type; 42
    // becomes its text; and a __tostring that itself raises an error falls back to the type note
    // instead of reporting the second error.
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "error({})", "(error object is a table value)\n" },
        { "error()", "(error object is a nil value)\n" },
        { "error(true)", "(error object is a boolean value)\n" },
        { "error(42)", "42\n" },
        { "error(setmetatable({}, { __tostring = function() error('no') end }))", "(error object is a table value)\n" },
    };

    for (const auto& [code, expected] : cases)
    {
        RecordingContext context;
        scrivola::LuaProgram program;
        ASSERT_TRUE (runToEnd (program, code, context)) << code;
        EXPECT_EQ (program.getErrors(), expected) << code;
    }
}

TEST (LuaProgram, SecondStartDuringWaitStopsTheScriptAtOnceAndStartsNothing)
{
    RecordingContext context;
    scrivola::LuaProgram program;
    program.code = "print('started')\nwait(5)\nprint('not reached')\n";
    program.start (&context);
    ASSERT_TRUE (context.waitForOutput ("started"));

    // The clock starts just before the second start, which must return an empty string within 200
    // ms although the script sits in wait(5), so the wait is cut short rather than run out.
    const auto requested = Clock::now();
    EXPECT_EQ (program.start (&context), "");
    EXPECT_LT (millisecondsSince (requested), 200);

    EXPECT_FALSE (program.isWorking());
    EXPECT_NE (context.getErrors().find (":2: User interrupt\n"), std::string::npos) << context.getErrors();
    EXPECT_EQ (context.getOutput(), "started\n");

    // The next start runs the script afresh.
    program.code = "print('again')";
    // After the interrupted run, a plain start runs the new code from its beginning.
    program.start (&context);
    ASSERT_TRUE (program.waitForEnd (5000));
    EXPECT_EQ (context.getOutput(), "again\n");
}

TEST (LuaProgram, LoopsWithoutScriptCallsAreStopped)
{
    // Each script spins without calling the host, in places a single hook could miss: a tail call,
    // coroutines wrapped, created, nested or resumed later, a pcall that catches each interrupt
    // and loops again, a key handler, and a resume function taken from the caller's frame through
    // the debug library.
    const std::vector<std::string> loops = {
        "while true do end",
        "local function spin() return spin() end spin()",                      // a tail call loop
        "coroutine.wrap(function() while true do end end)()",                  // inside a coroutine
        "local co = coroutine.create(function() while true do end end)\n"
        "while true do coroutine.resume(co) end",
        "while true do pcall(function() while true do end end) end",          // catches each interrupt
        "onKey('a', function() while true do end end)\nwhile true do end",    // inside a key handler
        // The resume found in the caller's frame is the host's: Lua's own is out of reach.
        "local main = coroutine.running()\n"
        "coroutine.wrap(function() rawResume = debug.getinfo(main, 0, 'f').func end)()\n"
        "rawResume(coroutine.create(function() while true do end end))",
        "coroutine.wrap(function() coroutine.wrap(function() while true do end end)() end)()", // nested
        "local co = coroutine.wrap(function() while true do coroutine.yield() end end)\n"
        "while true do co() end",                                              // back and forth
        "local co = coroutine.create(function() while true do end end)\n"
        "local waiting = coroutine.wrap(function() coroutine.yield() coroutine.resume(co) end)\n"
        "waiting() waiting()",                                                 // resumed later
    };

    for (const auto& code : loops)
    {
        RecordingContext context;
        scrivola::LuaProgram program;
        program.code = code;
        program.start (&context);
        // The onKey script only spins inside its handler once a key arrives; the first sleep lets
        // the script register the handler before 'A' is queued.
        if (code.find ("onKey") != std::string::npos)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            program.addKey ('A');
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        // After 50 ms every loop must still be running, so it is the stop request below, and
        // nothing else, that ends it.
        ASSERT_TRUE (program.isWorking()) << code;

        // A single request must end the script within 2 s and leave exactly one User interrupt
        // error, even where a pcall catches the interrupt and the loop goes on.
        program.requestStop();
        EXPECT_TRUE (program.waitForEnd (2000)) << code;
        EXPECT_NE (program.getErrors().find ("User interrupt"), std::string::npos) << code << ": " << program.getErrors();
        EXPECT_EQ (program.getErrorCount(), 1) << code << ": " << program.getErrors();
    }
}

TEST (LuaProgram, KeysReachTheirHandlersBetweenInstructions)
{
    // The loop that waits for the keys, wherever it runs.
    const std::vector<std::string> loops = {
        "while hits < 2 do end",
        "coroutine.wrap(function() while hits < 2 do end end)()",
        "coroutine.resume(coroutine.create(function() while hits < 2 do end end))",
        "local co = coroutine.wrap(function() while true do coroutine.yield() end end)\n"
        "while hits < 2 do co() end",
    };

    // Each loop busy-waits on the global hits without calling the host, so the handler can only
    // run between instructions, here also inside coroutines.
    for (const auto& loop : loops)
    {
        RecordingContext context;
        scrivola::LuaProgram program;
        program.code = "hits = 0\n"
                       "onKey('a', function() hits = hits + 1 end)\n"
                       "print('ready')\n" + loop + "\n"
                       "print('two keys')\n";
        program.start (&context);
        ASSERT_TRUE (context.waitForOutput ("ready")) << loop;

        // Two 'A' presses bring hits to 2, which ends the loop and prints 'two keys'; the
        // upper-case key reaches the handler registered for 'a'.
        program.addKey ('A');
        program.addKey ('B'); // no handler: taken from the queue without effect
        program.addKey ('A');
        EXPECT_TRUE (program.waitForEnd (5000)) << loop;
        EXPECT_EQ (context.getOutput(), "ready\ntwo keys\n") << loop;
        EXPECT_EQ (program.getErrorCount(), 0) << loop << ": " << program.getErrors();
    }
}

TEST (LuaProgram, KeysQueuedBeforeTheStartAreDropped)
{
    RecordingContext context;
    scrivola::LuaProgram program;
    // This key is queued before start, so it is not delivered to the handler the script registers
    // later, and only 'done' prints.
    program.addKey ('A');
    ASSERT_TRUE (runToEnd (program, "onKey('a', function() print('key') end)\nwait(0.1)\nprint('done')", context));
    EXPECT_EQ (context.getOutput(), "done\n");
}

// An error in a key handler ends the script as an error anywhere else would, with the
// handler's line; a pcall around the code the key interrupted does not catch it.
TEST (LuaProgram, ErrorsInKeyHandlersEndTheScript)
{
    struct Case { std::string handler, waiting, errors; };
    const std::string failing = "error('in handler')";
    const std::string busy = "local t = os.clock() while os.clock() - t < 3 do end";
    const Case cases[] = {
        { failing, "wait(3)", ":1: in handler\n" },
        { failing, busy, ":1: in handler\n" },
        { failing, "print(pcall(function() " + busy + " end))", ":1: in handler\n" },
        { failing, "coroutine.wrap(function() " + busy + " end)()", ":1: in handler\n" },
        { failing, "forever()", ":1: in handler\n" },
        { "os.exit(2)", busy, "the script ended with os.exit(2)\n" },
    };

    for (const auto& test : cases)
    {
        RecordingContext context;
        scrivola::LuaProgram program;
        program.code = "onKey('a', function() " + test.handler + " end)\n"
                       "print('ready')\n" + test.waiting + "\n"
                       "print('went on')\n";
        program.start (&context);
        ASSERT_TRUE (context.waitForOutput ("ready")) << test.waiting;
        program.addKey ('A');

        // Well before the script would end by itself.
        EXPECT_TRUE (program.waitForEnd (2000)) << test.waiting;
        EXPECT_EQ (context.getOutput(), "ready\n") << test.waiting;
        EXPECT_EQ (program.getErrorCount(), 1) << test.waiting << ": " << program.getErrors();
        const auto errors = program.getErrors();
        // Only the end of the report is compared; min keeps substr's start at zero when the report
        // is shorter than the expected ending.
        EXPECT_EQ (errors.substr (errors.size() - std::min (errors.size(), test.errors.size())), test.errors)
            << test.waiting;
        // Stops and waits for the worker before the program leaves scope, in case an earlier
        // expectation failed while it was still working.
        program.stopAndWait (5000);
    }
}

TEST (LuaProgram, DestroyingTheHostWhileAScriptWaitsEndsTheWorkerPromptly)
{
    RecordingContext context;
    auto program = std::make_unique<scrivola::LuaProgram>();
    program->code = "print('waiting') wait(10)";
    program->start (&context);
    ASSERT_TRUE (context.waitForOutput ("waiting"));

    const auto requested = Clock::now();
    // reset destroys the host while the script is in wait(10); destruction must return within 200
    // ms, so the wait has to end promptly rather than run its 10 seconds.
    program.reset();
    EXPECT_LT (millisecondsSince (requested), 200);
}

TEST (LuaProgram, ManyPrintsReachTheContextInFewCallsAndAllArrive)
{
    RecordingContext context;
    scrivola::LuaProgram program;
    ASSERT_TRUE (runToEnd (program, "for i = 1, 20000 do print(i) end", context, 20000));

    std::string expected;
    for (int i = 1; i <= 20000; ++i)
        expected += std::to_string (i) + "\n";
    // All 20000 numbers must arrive in order, yet in fewer than 200 calls to the context, so
    // printed text is gathered into batches.
    EXPECT_EQ (context.getOutput(), expected);
    EXPECT_LT (context.getCalls().size(), 200u);
}

TEST (LuaProgram, TextPrintedJustBeforeALongComputationStillArrives)
{
    RecordingContext context;
    scrivola::LuaProgram program;
    // The prints are followed by a loop that never calls the host, so 'one' and 'two' must reach
    // the context while the script is still running, before the stop below.
    program.code = "print('one') print('two')\nwhile true do end";
    program.start (&context);
    EXPECT_TRUE (context.waitForOutput ("one\ntwo\n"));
    program.requestStop();
    ASSERT_TRUE (program.waitForEnd (2000));
}

TEST (LuaProgram, LimitsEndRunawayScriptsWithAMessage)
{
    // Each case passes a limit: a 1 GiB string; 10000 lines of 1000 bytes, 10000000 bytes against
    // the 4194304-byte output cap; one print of four 300 MiB strings; 2 MiB for grammar against
    // 1048576; 20000001 bytes for LSystem; a finalizer; a write through the file metatable's
    // __index; the missing debug.sethook; and a binary chunk.
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "local s = string.rep('x', 1 << 30)", "not enough memory" },
        { "local line = string.rep('x', 1000) for i = 1, 10000 do print(line) end",
          "the output has reached its limit of 4194304 bytes" },
        { "local s = string.rep('x', 300 << 20) print(s, s, s, s)", "the output has reached its limit of 4194304 bytes" },
        { "grammar(string.rep('a', 2 << 20))", "text longer than 1048576 bytes" },
        { "LSystem('a=b;', string.rep('a', 20000001))", "text longer than 20000000 bytes" },
        // Finalizers run where no stop request reaches them.
        { "setmetatable({}, {__gc = function() while true do end end})", "finalizers (__gc) are not available" },
        { "io.stdout.__index.__gc = function() while true do end end", "attempt to index a nil value (field '__index')" },
        { "debug.sethook()", "attempt to call a nil value (field 'sethook')" },
        // Bytecode is not checked by Lua.
        { "assert(load(string.dump(function() end)))", "attempt to load a binary chunk" },
    };

    for (const auto& [code, message] : cases)
    {
        RecordingContext context;
        scrivola::LuaProgram program;
        // Copying hundreds of megabytes takes several times as long under a sanitizer.
        ASSERT_TRUE (runToEnd (program, code, context, builtWithSanitizer ? 60000 : 20000)) << code;
        // The message need only appear somewhere in the errors, since memory and size reports may
        // carry more text.
        EXPECT_NE (program.getErrors().find (message), std::string::npos) << code << ": " << program.getErrors();
    }
}

// Large blocks shrink by a copy (LuaProgram::allocate): what Lua keeps in them survives.
TEST (LuaProgram, LargeBlocksKeepTheirContentWhenLuaShrinksThem)
{
    // The first sum is 1 + ... + 20000 = 20000 × 20001 / 2 = 200010000, followed by #t = 20000
    // with no separator in the captured output: 20001000020000. The second keeps every thousandth
    // of 200000 strings, 200 in all, and each must equal its rebuilt text after two collections.
    const std::vector<std::pair<std::string, std::string>> cases = {
        // A table's array part of 64Ki entries, rehashed into a smaller one.
        { "local t = {} for i = 1, 65536 do t[i] = i end\n"
          "for i = 20001, 65536 do t[i] = nil end t.x = 1 collectgarbage()\n"
          "local sum = 0 for i = 1, 20000 do sum = sum + t[i] end print(sum, #t)",
          "20001000020000\n" },
        // The string table grows past 64Ki strings, then halves at collections.
        { "local kept = {} for i = 1, 200000 do local s = 'w' .. i if i % 1000 == 0 then kept[#kept + 1] = s end end\n"
          "collectgarbage() collectgarbage()\n"
          "local same = 0 for i, s in ipairs(kept) do if s == 'w' .. (i * 1000) then same = same + 1 end end print(same)",
          "200\n" },
    };

    for (const auto& [code, output] : cases)
        EXPECT_EQ (runInHost (code), output) << code;
}

// os.exit ends the script, never the program: status 0 as its last line would, any other
// status with an error, even when a pcall or a coroutine tries to go on.
TEST (LuaProgram, OsExitEndsOnlyTheScript)
{
    struct Case { std::string code, output, error; };
    // Status 0, or true, ends quietly like a normal end; false is reported as status 1; neither
    // pcall nor a coroutine can catch the exit, so code after it never prints.
    const Case cases[] = {
        { "print('a') os.exit() print('b')", "a\n", "" },
        { "print('a') os.exit(true)", "a\n", "" },
        { "os.exit(3)", "", "the script ended with os.exit(3)\n" },
        { "os.exit(false)", "", "the script ended with os.exit(1)\n" },
        { "pcall(os.exit, 4) print('after')", "", "the script ended with os.exit(4)\n" },
        { "while true do pcall(os.exit, 5) end", "", "the script ended with os.exit(5)\n" },
        { "coroutine.resume(coroutine.create(function() os.exit(6) end)) print('after')", "",
          "the script ended with os.exit(6)\n" },
    };

    for (const auto& c : cases)
    {
        RecordingContext context;
        scrivola::LuaProgram program;
        ASSERT_TRUE (runToEnd (program, c.code, context)) << c.code;
        EXPECT_EQ (context.getOutput(), c.output) << c.code;
        EXPECT_EQ (program.getErrors(), c.error) << c.code;
    }
}

TEST (LuaProgram, ReplaceInvalidUtf8KeepsValidTextAndMarksEachBadByte)
{
    // Each invalid byte becomes U+FFFD, EF BF BD. Cases: a lone FF; a two-byte lead with nothing
    // after it; and each of the three bytes of an encoded surrogate, which are rejected one by
    // one. A four-byte sequence cut short must at least come out as valid UTF-8.
    EXPECT_EQ (scrivola::replaceInvalidUtf8 ("plain \xC3\xA9"), "plain \xC3\xA9");
    EXPECT_EQ (scrivola::replaceInvalidUtf8 ("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ (scrivola::replaceInvalidUtf8 ("\xC3"), "\xEF\xBF\xBD");
    EXPECT_EQ (scrivola::replaceInvalidUtf8 ("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"); // a surrogate
    EXPECT_TRUE (scrivola::isValidUtf8 (scrivola::replaceInvalidUtf8 ("\xF0\x9F\x98")));
}
