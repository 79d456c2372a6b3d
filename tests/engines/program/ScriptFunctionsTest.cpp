// The script functions: results, errors, settings and keys.
#include "ProgramTestSupport.h"
#include "core/SpeechVoices.h"
#include "core/TextConversion.h"

#include <gtest/gtest.h>

#include <lualib.h>

namespace
{
// A table of these drives ResultsAndErrors; expectScript runs each in a fresh program and context.
struct ScriptCase
{
    std::string code;
    std::string output; // the whole printed text at the end
    std::string error;  // the error lines, after the script position; "" when none
};

/** The error text without the "[string ...]:N: " position of each line. */
std::string withoutPositions (const std::string& errors)
{
    std::string result;
    size_t start = 0;
    // Walks the text line by line; each line, even a last one without a newline, comes back ending
    // in "\n", and an empty input gives "". For example "[string "wait(10.5)"]:1: cannot wait..."
    // becomes "cannot wait...".
    while (start < errors.size())
    {
        const size_t end = errors.find ('\n', start);
        std::string line = errors.substr (start, end - start);
        if (line.rfind ("[string ", 0) == 0)
        {
            const size_t close = line.find ("\"]:");
            // ": " is searched after the closing quote and bracket, which skips the ":1" line
            // number. Only the first position of a line goes, so a message carrying a position of
            // its own, as in the coroutine.wrap case, keeps that one.
            const size_t colon = line.find (": ", close);
            if (close != std::string::npos && colon != std::string::npos)
                line = line.substr (colon + 2);
        }
        result += line + "\n";
        start = end == std::string::npos ? errors.size() : end + 1;
    }
    return result;
}

void expectScript (const ScriptCase& test)
{
    RecordingContext context;
    scrivola::LuaProgram program;
    // A failing ASSERT_TRUE here leaves only expectScript, so the calling loop moves on to the
    // next case.
    ASSERT_TRUE (runToEnd (program, test.code, context)) << test.code;
    EXPECT_EQ (context.getOutput(), test.output) << test.code;
    // An expected error gets a trailing newline added, to match what withoutPositions returns.
    EXPECT_EQ (withoutPositions (program.getErrors()), test.error.empty() ? "" : test.error + "\n") << test.code;
}

bool sameColour (const scrivola::SceneColour& a, const scrivola::SceneColour& b)
{
    // Exact float comparison, so an expected channel such as 53.0f / 255.0f must equal the stored
    // value bit for bit.
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}
}

TEST (ScriptFunctions, ResultsAndErrors)
{
    // print joins its values without a separator and stops at an embedded NUL; waits over 10
    // seconds fail with the value shown, while negative, zero and NaN waits pass silently; scene
    // text is limited to 1,000,000 bytes, with exactly that many accepted, and speech to 100,000;
    // addText numbers follow each other; removeText ignores values it does not know; an error
    // caught by pcall has no position; and grammar starts afresh on each call with the same code.
    const std::vector<ScriptCase> cases = {
        { "print(1, 2)", "12\n", "" },
        { "print()", "\n", "" },
        { "print('a', 1.5, 2.0, nil, true)", "a1.52.0niltrue\n", "" },
        { "print('before\\0after')", "before\n", "" },
        { "wait(10.5)", "", "cannot wait for more than 10.0 seconds (was: 10.5)" },
        { "show('x', 11)", "", "cannot wait for more than 10.0 seconds (was: 11.0)" },
        { "showAndSpeak('x', 10.25)", "", "cannot wait for more than 10.0 seconds (was: 10.25)" },
        { "wait(-1) wait(0) wait(0/0) print('ok')", "ok\n", "" },
        { "color('Red')", "", "color 'Red' unknown" },
        { "screen(20000, 10)", "", "the show window can be at most 16384 pixels each way (was: 20000.0 x 10.0)" },
        { "screen(0/0, 10)", "", "the show window can be at most 16384 pixels each way (was: -nan x 10.0)" },
        { "background('mauve')", "", "color 'mauve' unknown" },
        { "color()", "", "bad argument #1 to 'color' (string expected, got no value)" },
        { "onKey('a', 5)", "", "parameter 2 must be a function" },
        { "onKey('a')", "", "parameter 2 must be a function" },
        { "show(nil, 1)", "", "bad argument #1 to 'show' (string expected, got nil)" },
        // A scene's text and a spoken text are bounded before they are laid out or spoken.
        { "show(('x'):rep(1000001), 0)", "", "bad argument #1 to 'show' (text longer than 1000000 bytes)" },
        { "addText(('x'):rep(1000001))", "", "bad argument #1 to 'addText' (text longer than 1000000 bytes)" },
        { "speak(('x'):rep(100001))", "", "bad argument #1 to 'speak' (text longer than 100000 bytes)" },
        { "showAndSpeak(('x'):rep(100001), 0)", "", "bad argument #1 to 'showAndSpeak' (text longer than 100000 bytes)" },
        { "show(('x'):rep(1000000), 0) print('shown')", "shown\n", "" },
        { "local a = addText('a') local b = addText('b') print(b - a)", "1\n", "" },
        { "removeText(123456789) removeText(1.5) removeText('x') print('ok')", "ok\n", "" },
        { "print(pcall(wait, 11))", "falsecannot wait for more than 10.0 seconds (was: 11.0)\n", "" },
        { "waitForKey() print('no key queued')", "no key queued\n", "" },
        { "print(type(coroutine.wrap(function() end)))", "function\n", "" },
        { "coroutine.wrap(function() error('inner') end)()", "",
          "[string \"coroutine.wrap(function() error('inner') end)...\"]:1: inner" },
        { "print(coroutine.resume(coroutine.create(function(a, b) coroutine.yield(a + b) end), 1, 2))", "true3\n", "" },
        { "coroutine.resume(42)", "", "bad argument #1 to 'resume' (coroutine expected)" },
        { "print(grammar('START = hello + world;'))", "helloworld\n", "" },
        { "print(grammar('START = A B; A = one; B = two;'))", "one two\n", "" },
        { "grammar('NOSTART = a;')", "", "grammar error: 'ERROR at line number 1: no START symbol found\n'" },
        // A grammar called again with the same code starts afresh: cycles, variables, errors.
        { "for i = 1, 3 do print(grammar('START = W W; W {order} = a | b | c;')) end", "a b\na b\na b\n", "" },
        { "for i = 1, 2 do print(pcall(grammar, 'START = {N ++} N;')) end",
          "falsegrammar error: 'ERROR at line number 1: variable \"N\" undefined\n'\n"
          "falsegrammar error: 'ERROR at line number 1: variable \"N\" undefined\n'\n", "" },
        { "print(grammar('START = a;'), grammar('START = b;'), grammar('START = a;'))", "aba\n", "" },
        { "local rules = 'a = ab; b = a;' print(LSystem(rules, LSystem(rules, 'a')))", "aba\n", "" },
        // One source sentence, or one character, leaves the chain nothing to choose.
        { "print(markov('The cat sat.', {sentences = 2}))", "The cat sat. The cat sat.\n", "" },
        { "print(markov('Oh no. Oh yes! Ah well.', {prefix = 1, length = 2, start = 'Ah'}))", "Ah well\n", "" },
        { "print(markov({'A b.', 'C d.'}, {prefix = 1, sentences = 1, weights = {1, 1000}}) ~= nil)", "true\n", "" },
        { "print(markov('aaaa', {unit = 'characters', prefix = 1, length = 5}))", "aaaaa\n", "" },
        { "markov('Oh no.', {start = 'no'})", "", "markov: no sentence of the source starts with \"no\"" },
        { "markov('Oh no.', {prefix = 11})", "", "markov: prefix must be a whole number from 1 to 10" },
        { "markov('Oh no.', {unit = 'letters'})", "", "markov: unit must be \"words\" or \"characters\"" },
        { "markov({'a', 'b'}, {unit = 'characters'})", "", "markov: several sources need the unit \"words\"" },
        { "markov({'a.', 'b.'}, {weights = {1, 0}})", "", "markov: each weight must be a whole number from 1 to 1000" },
        { "print(LSystem('', 'unchanged'))", "unchanged\n", "" },
        { "LSystem('a b c', 'a')", "", "LSystem error: 'ERROR at line number 1: '=' expected\n'" },
        { "grammar([[START = a;\nB = ;;]])", "",
          "grammar error: 'ERROR at line number 2: unexpected delimiter ;\n'" },
    };

    for (const auto& test : cases)
        expectScript (test);
}

// coroutine.resume, coroutine.wrap, io.write and file:write are the host's own, so that
// it sees every coroutine run and keeps print's order: they answer as Lua's own do, but
// for resume's "coroutine expected" (Lua says "thread expected"), in ResultsAndErrors.
TEST (ScriptFunctions, CoroutinesAndWritesAnswerAsPlainLua)
{
    // The cases cover values passed both ways through yield, resuming a running or dead coroutine,
    // string and non-string errors, and what write returns or raises on closed files and bad
    // arguments.
    const std::vector<std::string> cases = {
        "print(coroutine.resume(coroutine.create(function(a, b) local c = coroutine.yield(a + b) return c * 2 end), 1, 2))",
        "local co = coroutine.create(function(...) local x = coroutine.yield(select('#', ...)) return x, 'end' end)\n"
        "print(coroutine.resume(co, 1, nil, 3)) print(coroutine.resume(co, 'x')) print(coroutine.resume(co))\n"
        "print(coroutine.status(co))",
        "print(coroutine.resume(coroutine.running()))",
        "local co co = coroutine.create(function() return coroutine.resume(co) end) print(coroutine.resume(co))",
        "print(coroutine.resume(coroutine.create(function() error('inside') end)))",
        "print(coroutine.resume(coroutine.create(function() error(42) end)))",
        "local gen = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) end end) print(gen(), gen(), gen())",
        "print(pcall(coroutine.wrap(function() error('wrapped') end)))",
        "print(pcall(coroutine.wrap(function() error(42) end)))",
        "local f = coroutine.wrap(function() end) f() print(pcall(f))",
        "print(pcall(coroutine.wrap, 1))",
        "print(coroutine.wrap(function() return coroutine.isyieldable(), coroutine.running() ~= nil end)())",
        "print(coroutine.isyieldable(), select('#', coroutine.running()))",
        "local f = io.tmpfile() print(f:write(1, ' ', 2.5, ' ', 2^63, 'x') == f) f:seek('set') print(f:read('a'))",
        "local f = io.tmpfile() io.output(f) print(io.write('a', 3) == f, io.write() == f) f:seek('set') print(f:read('a'))",
        "local f = io.tmpfile() print(pcall(f.write, f, {}))",
        "local f = io.tmpfile() print(pcall(f.write, 'x'))",
        "local f = io.tmpfile() f:close() print(pcall(f.write, f, 'x'))",
        "print(pcall(io.write, {}))",
        "local f = io.tmpfile() io.output(f) f:close() print(pcall(io.write, 'x'))",
    };

    // runInState with luaL_openlibs gives plain Lua with the same print format and the same
    // "error: " report as runInHost, so equal strings mean equal results, error messages included.
    for (const auto& code : cases)
        EXPECT_EQ (runInHost (code), runInState (code, luaL_openlibs)) << code;
}

TEST (ScriptFunctions, ShowWithTooLongATimeLeavesItsTextInTheScene)
{
    RecordingContext context;
    scrivola::LuaProgram program;
    // The 11-second wait is refused, yet the scene keeps the text, so the node is added even when
    // the call fails.
    ASSERT_TRUE (runToEnd (program, "show('stays', 11)", context));
    EXPECT_EQ (program.getScene()->size(), 1);
}

TEST (ScriptFunctions, EachHostShowsItsScriptsTextInItsOwnScene)
{
    RecordingContext first, second;
    scrivola::LuaProgram one, two;
    // Two programs, each with its own context: one node in the first scene and two in the second,
    // with no mixing.
    ASSERT_TRUE (runToEnd (one, "show('one', 11)", first));
    ASSERT_TRUE (runToEnd (two, "addText('two') addText('three')", second));
    EXPECT_EQ (one.getScene()->size(), 1);
    EXPECT_EQ (two.getScene()->size(), 2);
}

TEST (ScriptFunctions, DrawingSettings)
{
    struct SettingsCase
    {
        std::string code;
        scrivola::SceneColour textColour, backgroundColour;
    };

    const scrivola::SceneColour black { 0, 0, 0, 1 }, white { 1, 1, 1, 1 };
    // Text starts black and background white, as the cases that set only one show; a lone string
    // number sets only red; values outside 0 to 1, such as 2 and -1, are kept unclamped; named
    // colours store channels as byte values over 255.
    const std::vector<SettingsCase> cases = {
        { "color(1, 0, 0)", { 1, 0, 0, 1 }, white },
        { "color('0.5')", { 0.5f, 0, 0, 1 }, white },
        { "color(0.1, 0.2, 0.3, 0.4)", { 0.1f, 0.2f, 0.3f, 0.4f }, white },
        { "color(2, -1, 0)", { 2, -1, 0, 1 }, white },
        { "color('orange')", { 1, 0.6f, 53.0f / 255.0f, 1 }, white },
        { "background('brown')", black, { 0.6f, 76.0f / 255.0f, 0, 1 } },
        { "background(0, 0, 1, 0.5) color('lightgrey')", { 0.75f, 0.75f, 0.75f, 1 }, { 0, 0, 1, 0.5f } },
    };

    for (const auto& test : cases)
    {
        RecordingContext context;
        scrivola::LuaProgram program;
        ASSERT_TRUE (runToEnd (program, test.code, context)) << test.code;
        EXPECT_EQ (program.getErrorCount(), 0) << test.code << program.getErrors();
        EXPECT_TRUE (sameColour (program.settings.textColour, test.textColour)) << test.code;
        EXPECT_TRUE (sameColour (program.settings.backgroundColour, test.backgroundColour)) << test.code;
    }

    RecordingContext context;
    scrivola::LuaProgram program;
    // The program is reused below, so the second run shows that settings return to their defaults
    // at each start instead of carrying over.
    ASSERT_TRUE (runToEnd (program, "position(-1, 0.5) rotation(45) size(12) left()", context));
    EXPECT_EQ (program.settings.positionX, -1.0f);
    EXPECT_EQ (program.settings.positionY, 0.5f);
    EXPECT_EQ (program.settings.rotation, 45.0f);
    EXPECT_EQ (program.settings.textSize, 12.0f);
    EXPECT_EQ (program.settings.alignment, scrivola::TextAlignment::left);

    ASSERT_TRUE (runToEnd (program, "right()", context));
    EXPECT_EQ (program.settings.alignment, scrivola::TextAlignment::right);
    EXPECT_EQ (program.settings.textSize, 30.0f); // each run starts from the reset values

    // Twenty runs sample the random settings: positions in [-1, 1) on both axes and rotation in
    // [0, 360).
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE (runToEnd (program, "randomPosition() randomRotation()", context));
        EXPECT_GE (program.settings.positionX, -1.0f);
        EXPECT_LT (program.settings.positionX, 1.0f);
        EXPECT_GE (program.settings.positionY, -1.0f);
        EXPECT_LT (program.settings.positionY, 1.0f);
        EXPECT_GE (program.settings.rotation, 0.0f);
        EXPECT_LT (program.settings.rotation, 360.0f);
    }
}

TEST (ScriptFunctions, ScreenAndSpeakReachTheContext)
{
    RecordingContext context;
    scrivola::LuaProgram program;
    // Fractional sizes reach the context unrounded, formatted by juce::String as "1920.5 x
    // 1080.7".
    ASSERT_TRUE (runToEnd (program, "screen(1920.5, 1080.7) speak('hello') showAndSpeak('there', 0)", context));

    const auto calls = context.getCalls();
    // Exactly three calls: showAndSpeak adds only a speak call, and nothing adds an output call.
    ASSERT_EQ (calls.size(), 3u);
    EXPECT_EQ (calls[0].kind, "size");
    EXPECT_EQ (calls[0].text, "1920.5 x 1080.7");
    EXPECT_EQ (calls[1].kind, "speak");
    EXPECT_EQ (calls[1].text, "hello");
    EXPECT_EQ (calls[2].text, "there");
}

TEST (ScriptFunctions, VoiceNamesTheVoiceOfLaterSpeeches)
{
    RecordingContext context;
    scrivola::LuaProgram program;
    ASSERT_TRUE (runToEnd (program, "speak('a') voice('fa') speak('b') showAndSpeak('c', 0) voice('') speak('d')", context));

    const auto calls = context.getCalls();
    ASSERT_EQ (calls.size(), 4u);
    EXPECT_EQ (calls[0].text, "a");
    // splitVoice separates the voice name from the spoken text; after voice('') the text arrives
    // bare.
    EXPECT_EQ (scrivola::splitVoice (calls[1].text), std::make_pair (std::string ("fa"), std::string_view ("b")));
    EXPECT_EQ (scrivola::splitVoice (calls[2].text), std::make_pair (std::string ("fa"), std::string_view ("c")));
    EXPECT_EQ (calls[3].text, "d");

    // espeak-ng is a dependency of the build: its voices are there to check against.
    expectScript ({ "voice('klingon') print('not reached')", "", "voice: no voice \"klingon\"; voices are named by language, such as \"en\", \"hi\", \"fa\" or \"cmn\"" });
    expectScript ({ "voice('cmn') voice('yue') voice('he') print('ok')", "ok\n", "" });
}

TEST (ScriptFunctions, OnKeyCodes)
{
    // Each handler prints its name; the keys sent are the toolkit's codes.
    RecordingContext context;
    scrivola::LuaProgram program;
    program.code = "onKey('q', function() print('lower q') end)\n"
                   "onKey('Q', function() print('upper Q') end)\n"
                   "onKey(13, function() print('return') end)\n"
                   "onKey('1', function() print('one') end)\n"
                   "onKey('', function() print('empty') end)\n"
                   "print('ready')\n"
                   "forever()\n";
    program.start (&context);
    // Waiting for "ready" makes sure every onKey call has run before any key arrives; forever()
    // then keeps the script alive for the handlers.
    ASSERT_TRUE (context.waitForOutput ("ready"));

    // Keys are toolkit codes: 'Q' reaches only the upper-case handler, not 'q', and 0 reaches the
    // handler registered for the empty string.
    for (int key : { int ('Q'), 13, int ('1'), 0 })
        program.addKey (key);

    // The output holds all printed text so far, so the whole sequence, in the order the keys were
    // sent, is matched as one string.
    EXPECT_TRUE (context.waitForOutput ("ready\nupper Q\nreturn\none\nempty\n"));
    program.requestStop();
    ASSERT_TRUE (program.waitForEnd (2000));
    // Stopping a script held in forever() ends it with a "User interrupt" error.
    EXPECT_NE (program.getErrors().find ("User interrupt"), std::string::npos);
}

TEST (ScriptFunctions, NodeNumbersKeepGrowingAcrossRuns)
{
    RecordingContext first, second;
    scrivola::LuaProgram program;
    ASSERT_TRUE (runToEnd (program, "print(addText('a'))", first));
    ASSERT_TRUE (runToEnd (program, "print(addText('b'))", second));
    // Both runs print one number; the later one must be larger even though the scene was emptied
    // in between.
    EXPECT_GT (std::stoi (second.getOutput()), std::stoi (first.getOutput()));
    EXPECT_EQ (program.getScene()->size(), 1); // the second run started with an empty scene
}

TEST (ScriptFunctions, RemoveTextRemovesOnlyThatNode)
{
    RecordingContext context;
    scrivola::LuaProgram program;
    // Removing a twice is harmless: the second call finds nothing and b stays.
    ASSERT_TRUE (runToEnd (program, "local a = addText('a') addText('b') removeText(a) removeText(a)", context));
    EXPECT_EQ (program.getScene()->size(), 1);
    // clear() removes a and b, so only c remains.
    ASSERT_TRUE (runToEnd (program, "addText('a') addText('b') clear() addText('c')", context));
    EXPECT_EQ (program.getScene()->size(), 1);
}

TEST (ScriptFunctions, InvalidUtf8GivesAReplacementOrAnErrorAndTheHostSurvives)
{
    const std::string bad = "string.char(65, 255, 66)";
    // Each script hands text with the byte 255 to a different function; string.char builds it at
    // run time, so the source itself stays valid UTF-8.
    const std::vector<std::string> scripts = {
        "print(" + bad + ")",
        "show(" + bad + ", 0)",
        "showAndSpeak(" + bad + ", 0)",
        "addText(" + bad + ")",
        "speak(" + bad + ")",
        "color(" + bad + ")",
        "error(" + bad + ")",
        "grammar(" + bad + ")",
        "LSystem(" + bad + ", 'a')",
        "LSystem('a', " + bad + ")",
        "onKey(" + bad + ", function() end)",
    };

    for (const auto& code : scripts)
    {
        RecordingContext context;
        scrivola::LuaProgram program;
        ASSERT_TRUE (runToEnd (program, code, context)) << code;
        // Whether the function replaced the bad byte or failed, no invalid text may reach any
        // context call.
        for (const auto& call : context.getCalls())
            EXPECT_TRUE (scrivola::isValidUtf8 (call.text)) << code << ": " << call.kind;
    }

    RecordingContext context;
    scrivola::LuaProgram program;
    ASSERT_TRUE (runToEnd (program, "print(" + bad + ")", context));
    // print replaces the bad byte: A, the three bytes of the replacement character, B, then the
    // newline.
    EXPECT_EQ (context.getOutput(), "A\xEF\xBF\xBD" "B\n");
    ASSERT_TRUE (runToEnd (program, "grammar(" + bad + ")", context));
    // grammar instead rejects the text with an error naming its argument.
    EXPECT_NE (program.getErrors().find ("bad argument #1 to 'grammar' (text is not valid UTF-8)"), std::string::npos)
        << program.getErrors();
}
