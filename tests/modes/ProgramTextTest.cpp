/*
 * Checks makeProgramText, which turns a mode's code and text into a Lua script that starts with a
 * fixed header. The first test compares the exact script each mode builds. The second runs each
 * converted script in a fresh Lua state, where grammar, LSystem and show only record the strings
 * they are given. It then checks that those strings equal the code and text the script was made
 * from. The texts include runs of brackets that could close a Lua long string, backslashes,
 * quotes, an empty text and the code of every loaded example.
 */
#include "core/ProgramText.h"

#include "core/Runner.h"
#include "core/TextConversion.h"
#include "modes/Examples.h"

#include <gtest/gtest.h>

#include <lauxlib.h>
#include <lualib.h>

#include <vector>

namespace
{
// Each expected script is this header followed by the case's own part, so the header must match
// makeProgramText's byte for byte.
const std::wstring header = L"-- copy this to Program mode to execute there\nscreen(1920, 1080)\ncolor(\"black\")\n"
                            L"background(\"white\")\nsize(30)\ncenter()\n";

/** Runs a converted script with stand-ins for the script functions and returns the texts
    handed to grammar, LSystem and show, in order; a load or run error fails the test. */
std::vector<std::wstring> textsHandedOver (const std::wstring& script)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs (L);
    // keep stores every string argument in the global seen, in call order, and returns an empty
    // string so showAndSpeak(results, 5) gets a value. The header's calls become no-ops so the
    // script can run past them.
    const char* standIns = "seen = {}\n"
                           "local function keep(...) for _, t in ipairs({...}) do if type(t) == 'string' then seen[#seen + 1] = t end end return '' end\n"
                           "grammar, LSystem, show = keep, keep, keep\n"
                           "function screen() end color, background, size, center, showAndSpeak = screen, screen, screen, screen, screen\n";
    EXPECT_EQ (luaL_dostring (L, standIns), LUA_OK);

    const auto bytes = scrivola::toUtf8 (script);
    std::vector<std::wstring> texts;
    // The chunk is named "converted" so errors point at it; on either failure the message is left
    // on top of the stack for the report below.
    if (luaL_loadbuffer (L, bytes.data(), bytes.size(), "converted") != LUA_OK || lua_pcall (L, 0, 0, 0) != LUA_OK)
    {
        ADD_FAILURE() << lua_tostring (L, -1) << "\n" << bytes;
    }
    else
    {
        lua_getglobal (L, "seen");
        // Reads seen[1], seen[2] and onward until a slot is not a string, which ends the loop at
        // nil past the last entry. The pop in the increment removes each string after it has been
        // copied.
        for (lua_Integer i = 1; lua_rawgeti (L, -1, i) == LUA_TSTRING; ++i, lua_pop (L, 1))
            texts.push_back (scrivola::toWide (lua_tostring (L, -1)));
    }
    lua_close (L);
    return texts;
}
}

TEST (ProgramText, EachModeBuildsItsScript)
{
    struct Case { int mode; std::wstring code, text, expectedAfterHeader; };
    // Mode 4 gives one show per line and one show for an empty text. Modes 2 and 3 give the header
    // alone. Grammar mode ignores the text. Code holding "]]" is wrapped in [=[ ... ]=] so the
    // long string is not closed early.
    const Case cases[] = {
        { 0, L"START = a;\n", L"ignored", L"local results = grammar [[\nSTART = a;\n]]\nshowAndSpeak(results, 5)" },
        { 1, L"F = FF;\n", L"F+F", L"local results = LSystem([[\nF = FF;\n]], [[\nF+F]])\nshowAndSpeak(results, 5)" },
        { 4, L"", L"say \"hi\"\nbye", L"show([[say \"hi\"]], 1)\nshow([[bye]], 1)\n" },
        { 4, L"", L"", L"show([[]], 1)\n" },
        { 0, L"START = \"]]\";", L"", L"local results = grammar [=[\nSTART = \"]]\";]=]\nshowAndSpeak(results, 5)" },
        { 2, L"source", L"text", L"" },
        { 3, L"print(1)", L"text", L"" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (scrivola::makeProgramText (c.code, c.text, c.mode), header + c.expectedAfterHeader) << "mode " << c.mode;
}

// Every converted example, and texts made to break the quoting, load in Lua and hand the
// engines exactly the code and text they were made from.
TEST (ProgramText, ConvertedScriptsLoadAndKeepTheirTexts)
{
    scrivola::loadExamples();
    std::vector<std::wstring> texts = {
        L"]]", L"a]", L"x]=", L"]=]]==]", L"back\\slash \\n", L"\"quoted\"", L"[[open", L"\nstarts with a line feed", L"",
    };
    for (const auto& examples : { scrivola::getGrammarExamples(), scrivola::getLSystemExamples(),
                                  scrivola::getMarkovExamples(), scrivola::getProgramExamples() })
        for (const auto& example : examples)
            texts.push_back (example.code);
    // Guards that the examples really loaded, since the hand-made texts alone number nine.
    ASSERT_GT (texts.size(), 20u);

    for (const auto& text : texts)
    {
        EXPECT_EQ (textsHandedOver (scrivola::makeProgramText (text, {}, scrivola::grammarMode)),
                   std::vector<std::wstring> { text });
        // Appending "]" keeps the two LSystem arguments apart and adds a text that ends in a
        // bracket right before the closing bracket.
        EXPECT_EQ (textsHandedOver (scrivola::makeProgramText (text, text + L"]", scrivola::lsystemMode)),
                   (std::vector<std::wstring> { text, text + L"]" }));
    }

    // Methods: one show per line, whatever ends the lines.
    EXPECT_EQ (textsHandedOver (scrivola::makeProgramText ({}, L"a\\b\r\nc]]\rd\n", scrivola::methodsMode)),
               (std::vector<std::wstring> { L"a\\b", L"c]]", L"d", L"" }));
}
