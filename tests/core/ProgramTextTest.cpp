/*
 * Checks that makeProgramText turns code and text into a script for each mode number. Every result
 * starts with the same fixed header, and the mode decides what follows it. The modes used are 0,
 * 1, 4, 2 and 3.
 */
#include "core/ProgramText.h"

#include <gtest/gtest.h>

namespace
{
// The expected output is always this header followed by the case's own part, so each case lists
// only what differs.
const std::wstring header = L"-- copy this to Program mode to execute there\nscreen(1920, 1080)\ncolor(\"black\")\n"
                            L"background(\"white\")\nsize(30)\ncenter()\n";
}

TEST (ProgramText, EachModeBuildsItsScript)
{
    struct Case { int mode; std::wstring code, text, expectedAfterHeader; };
    // Mode 0 ignores the text. Mode 4 turns each line into a show call, escaping its quotes, and
    // empty text still gives one empty show call. Modes 2 and 3 give the header alone.
    const Case cases[] = {
        { 0, L"START = a;\n", L"ignored", L"local results = grammar [[\nSTART = a;\n]]\nshowAndSpeak(results, 5)" },
        { 1, L"F = FF;\n", L"F+F", L"local results = LSystem([[\nF = FF;\n]], [[\nF+F]])\nshowAndSpeak(results, 5)" },
        { 4, L"", L"say \"hi\"\nbye", L"show(\"say \\\"hi\\\"\", 1)\nshow(\"bye\", 1)\n" },
        { 4, L"", L"", L"show(\"\", 1)\n" },
        { 2, L"source", L"text", L"" },
        { 3, L"print(1)", L"text", L"" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (scrivola::makeProgramText (c.code, c.text, c.mode), header + c.expectedAfterHeader) << "mode " << c.mode;
}
