/*
 * Tests the Tracery grammar engine: reading JSON grammars, expanding their rules with modifiers
 * and push and pop actions, reporting errors together with the chain of symbols where they arose,
 * and the bounds that stop endless or huge expansions. The helpers compile a grammar and collect
 * the distinct texts of repeated draws. Each call to generate starts again from the grammar as
 * written, so pushes and error counts from one call do not carry into the next. Tables of cases
 * pair JSON code with the text it must give and, for faulty grammars, with the errors and the
 * report that follow.
 */
#include "engines/grammar/Tracery.h"

#include "engines/grammar/Grammar.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <set>

using scrivola::TraceryGrammar;

namespace
{
// Uses EXPECT rather than ASSERT because a gtest ASSERT cannot end the test from inside a function
// that returns a value. The possibly null grammar is passed back, and callers that go on to use it
// check it again.
std::unique_ptr<TraceryGrammar> compiled (const std::wstring& json)
{
    auto grammar = TraceryGrammar::fromCode (json);
    EXPECT_NE (grammar, nullptr) << "not read as a Tracery grammar";
    return grammar;
}

// Tests of randomness compare these sets with every text the grammar can make. With 300 draws over
// six equally likely texts, each text is missed with chance (5/6)^300, about e^-55.
std::set<std::wstring> textsOverManyDraws (TraceryGrammar& grammar, int draws)
{
    std::set<std::wstring> texts;
    for (int i = 0; i < draws; ++i)
    {
        texts.insert (grammar.generate());
        // Errors are checked after every draw, since each generate replaces the errors of the one
        // before.
        EXPECT_EQ (grammar.errors, L"");
    }
    return texts;
}

// The field what names the case in failure messages; text is the exact output expected.
struct TextCase
{
    const wchar_t* what;
    const wchar_t* json;
    const wchar_t* text;
};

// Grammars whose texts do not depend on the draws.
const TextCase textCases[] = {
    { L"plain text", LR"({"origin": "hello"})", L"hello" },
    { L"references", LR"({"origin": "#a# and #b#", "a": "x", "b": ["y"]})", L"x and y" },
    { L"nesting", LR"({"origin": "<#a#>", "a": "<#b#>", "b": "x"})", L"<<x>>" },
    { L"empty array", LR"({"origin": "a#e#b", "e": []})", L"ab" },
    { L"s: -s", LR"({"scrivola:modifiers": "english", "origin": "#w.s#", "w": "bus"})", L"buses" },
    { L"s: -ch", LR"({"scrivola:modifiers": "english", "origin": "#w.s#", "w": "church"})", L"churches" },
    { L"s: -x", LR"({"scrivola:modifiers": "english", "origin": "#w.s#", "w": "box"})", L"boxes" },
    { L"s: consonant y", LR"({"scrivola:modifiers": "english", "origin": "#w.s#", "w": "city"})", L"cities" },
    { L"s: vowel y", LR"({"scrivola:modifiers": "english", "origin": "#w.s#", "w": "key"})", L"keys" },
    { L"s: other", LR"({"scrivola:modifiers": "english", "origin": "#w.s#", "w": "cat"})", L"cats" },
    { L"a: vowel", LR"({"scrivola:modifiers": "english", "origin": "#w.a#", "w": "apple"})", L"an apple" },
    { L"a: consonant", LR"({"scrivola:modifiers": "english", "origin": "#w.a#", "w": "dog"})", L"a dog" },
    { L"a: uni", LR"({"scrivola:modifiers": "english", "origin": "#w.a#", "w": "unicorn"})", L"a unicorn" },
    { L"a: use", LR"({"scrivola:modifiers": "english", "origin": "#w.a#", "w": "User"})", L"a User" },
    { L"a: eu", LR"({"scrivola:modifiers": "english", "origin": "#w.a#", "w": "European"})", L"a European" },
    { L"a: one", LR"({"scrivola:modifiers": "english", "origin": "#w.a#", "w": "one-eyed cat"})", L"a one-eyed cat" },
    { L"a: u other", LR"({"scrivola:modifiers": "english", "origin": "#w.a#", "w": "umbrella"})", L"an umbrella" },
    { L"ed: -e", LR"({"scrivola:modifiers": "english", "origin": "#w.ed#", "w": "bake"})", L"baked" },
    { L"ed: consonant y", LR"({"scrivola:modifiers": "english", "origin": "#w.ed#", "w": "cry"})", L"cried" },
    { L"ed: vowel y", LR"({"scrivola:modifiers": "english", "origin": "#w.ed#", "w": "play"})", L"played" },
    { L"ed: first word", LR"({"scrivola:modifiers": "english", "origin": "#w.ed#", "w": "walk home"})", L"walked home" },
    { L"capitalize", LR"({"scrivola:modifiers": "english", "origin": "#w.capitalize#", "w": "élan vital"})", L"Élan vital" },
    { L"capitalizeAll", LR"({"scrivola:modifiers": "english", "origin": "#w.capitalizeAll#", "w": "the old  mill"})", L"The Old  Mill" },
    { L"inQuotes", LR"({"scrivola:modifiers": "english", "origin": "#w.inQuotes#", "w": "hi"})", L"\"hi\"" },
    { L"comma: added", LR"({"scrivola:modifiers": "english", "origin": "#w.comma#", "w": "well"})", L"well," },
    { L"comma: after punctuation", LR"({"scrivola:modifiers": "english", "origin": "#w.comma#", "w": "well!"})", L"well!" },
    { L"comma: English, not after a semicolon", LR"({"scrivola:modifiers": "english", "origin": "#w.comma#", "w": "well;"})", L"well;" },
    { L"comma: Tracery's, after a semicolon", LR"({"origin": "#w.comma#", "w": "well;"})", L"well;," },
    { L"inQuotes: Tracery's", LR"({"origin": "#w.inQuotes#", "w": "hi"})", L"\"hi\"" },
    { L"English rules asked for by name", LR"({"scrivola:modifiers": "english", "origin": "#w.a# #w.s#", "w": "user"})", L"a user users" },
    { L"Tracery's rules asked for by name", LR"({"scrivola:modifiers": "tracery", "origin": "#w.a# #w.s#", "w": "user"})", L"an user users" },
    { L"firstS", LR"({"origin": "#w.firstS#", "w": "cup of tea"})", L"cups of tea" },
    { L"replace", LR"({"origin": "#w.replace(an,i)#", "w": "banana"})", L"biia" },
    { L"chained", LR"({"origin": "#w.s.capitalize# and #w.a.capitalizeAll#", "w": "city"})", L"Cities and A City" },
    { L"push", LR"({"origin": "[hero:Ada]#hero# met #hero#"})", L"Ada met Ada" },
    { L"push expands once", LR"({"origin": "[hero:#name#]#hero#, #hero#", "name": "Ada"})", L"Ada, Ada" },
    { L"push in a rule lasts", LR"({"origin": "#intro# #hero#", "intro": "[hero:#name#]Meet #hero#.", "name": "Ada"})", L"Meet Ada. Ada" },
    { L"tag action is undone", LR"({"origin": "#[hero:Bo]story# #hero#", "story": "#hero# left", "hero": "Ada"})", L"Bo left Ada" },
    { L"POP", LR"({"origin": "[x:one]#x# [x:two]#x# [x:POP]#x# [x:POP]#x#", "x": "base"})", L"one two one base" },
    { L"run action", LR"({"origin": "[#setHero#]#hero#", "setHero": "[hero:Ada]ignored"})", L"Ada" },
    { L"escapes", LR"({"origin": "\\#no tag\\# \\[no action\\] a\\\\b"})", L"#no tag# [no action] a\\b" },
    { L"commas in a tag inside a push", LR"({"origin": "[x:#w.replace(a,o)#]#x#", "w": "cat"})", L"cot" },
    { L"missing symbol", LR"({"origin": "the #hero# left"})", L"the ((hero)) left" },
};

// The field text is what generate still returns despite the fault; errors is the exact error text,
// one line for each error.
struct ErrorCase
{
    const wchar_t* json;
    const wchar_t* text;
    const wchar_t* errors;
};

// A missing symbol appears in the text as ((name)), and an unclosed # or [ stays as literal text.
// The path after "at" lists the symbols being expanded, outermost first. The last case has no
// origin, which is the start symbol used when none is given.
const ErrorCase errorCases[] = {
    { LR"({"origin": "a #story#", "story": "the #hero# left"})", L"a the ((hero)) left",
      L"ERROR at origin > story, in rule \"the #hero# left\": symbol \"hero\" not found\n" },
    { LR"({"origin": "#w.shout#!", "w": "hi"})", L"hi!",
      L"ERROR at origin, in rule \"#w.shout#!\": unknown modifier \"shout\"\n" },
    { LR"({"origin": "#w.replace(a)#", "w": "hi"})", L"hi",
      L"ERROR at origin, in rule \"#w.replace(a)#\": replace needs two parameters, as in replace(old,new)\n" },
    { LR"({"origin": "[x:POP]ok"})", L"ok",
      L"ERROR at origin, in rule \"[x:POP]ok\": [x:POP] with nothing pushed to pop\n" },
    { LR"({"origin": "a #b"})", L"a #b",
      L"ERROR at origin, in rule \"a #b\": a # without its closing #\n" },
    { LR"({"origin": "[x:y"})", L"[x:y",
      L"ERROR at origin, in rule \"[x:y\": a [ without its closing ]\n" },
    { LR"({"start": "x"})", L"((origin))",
      L"ERROR at the start: symbol \"origin\" not found\n" },
};
}

// The ASSERT ends the whole test at the first grammar that is not read; later cases do not run.
TEST (Tracery, GivesTheTextsThatDoNotDependOnTheDraws)
{
    for (const auto& c : textCases)
    {
        const auto grammar = compiled (c.json);
        ASSERT_NE (grammar, nullptr) << c.what;
        EXPECT_EQ (grammar->generate(), c.text) << c.what;
    }
}

// tests/data/tracery-modifiers/modifiers.json holds what Tracery's JavaScript library
// makes of each word under each modifier (written by make-table.js beside it).
TEST (Tracery, ModifiersGiveWhatTracerysOwnLibraryGives)
{
    // Each row of the table holds a word and, under "results", what each modifier listed in
    // "modifiers" makes of it.
    const auto tablePath = juce::File (SCRIVOLA_TEST_DATA).getChildFile ("tracery-modifiers/modifiers.json");
    const auto table = juce::JSON::parse (tablePath.loadFileAsString());
    ASSERT_TRUE (table.isObject()) << tablePath.getFullPathName();

    const auto* rows = table["table"].getArray();
    ASSERT_NE (rows, nullptr);
    // Requiring more than 50 rows keeps an empty or cut-short table from passing with nothing
    // checked.
    ASSERT_GT (rows->size(), 50);

    // No "scrivola:modifiers" key is set, so the default rules apply. The text cases show that the
    // default is Tracery's own: "well;" becomes "well;," there, as it does under Tracery's rules.
    for (const auto& modifier : *table["modifiers"].getArray())
    {
        for (const auto& row : *rows)
        {
            // The word goes in through JSON, so that quotes, tabs and backslashes stay as they are.
            juce::DynamicObject::Ptr json = new juce::DynamicObject();
            json->setProperty ("origin", "#w." + modifier.toString() + "#");
            json->setProperty ("w", row["word"]);
            // JSON::toString escapes the word, so that "origin" becomes, for example, "#w.s#" and
            // w is any word from the table.
            const auto code = juce::JSON::toString (juce::var (json.get()));

            const auto grammar = compiled (code.toWideCharPointer());
            ASSERT_NE (grammar, nullptr);
            // The results are keyed by modifier name, looked up here through its UTF-8 form.
            EXPECT_EQ (grammar->generate(), std::wstring (row["results"][modifier.toString().toRawUTF8()].toString().toWideCharPointer()))
                << modifier.toString() << " of \"" << row["word"].toString() << "\"";
            EXPECT_EQ (grammar->errors, L"");
        }
    }
}

TEST (Tracery, ReportsMissingSymbolsAndFaultyRulesWhereTheyStand)
{
    for (const auto& c : errorCases)
    {
        const auto grammar = compiled (c.json);
        ASSERT_NE (grammar, nullptr) << c.json;
        const auto text = grammar->generate();
        EXPECT_EQ (text, c.text) << c.json;
        EXPECT_EQ (grammar->errors, c.errors) << c.json;
        // reportFor appends a "text made:" line to the errors. For example, "hi!" gives the
        // unknown-modifier line followed by "text made: hi!".
        EXPECT_EQ (grammar->reportFor (text), std::wstring (c.errors) + L"text made: " + c.text + L"\n") << c.json;
    }

    // An unknown choice of modifier rules makes no text at all.
    const auto unknownRules = compiled (LR"({"scrivola:modifiers": "french", "origin": "x"})");
    // Here the report is the error alone, with no "text made" line, since no text was made.
    ASSERT_NE (unknownRules, nullptr);
    const auto text = unknownRules->generate();
    EXPECT_EQ (text, L"");
    EXPECT_EQ (unknownRules->reportFor (text), L"ERROR at the start: \"scrivola:modifiers\" is \"tracery\" or \"english\", not \"french\"\n");
}

TEST (Tracery, RandomChoicesGiveEveryTextTheGrammarCanMakeAndNoOther)
{
    // Two choices for a and three for b make the six texts below, and none other.
    const auto choices = compiled (LR"({"origin": "#a##b#", "a": ["x", "y"], "b": ["1", "2", "3"]})");
    EXPECT_EQ (textsOverManyDraws (*choices, 300), (std::set<std::wstring> { L"x1", L"x2", L"x3", L"y1", L"y2", L"y3" }));

    // A pushed list is drawn from on each use; the base rule returns once it is popped.
    const auto pushed = compiled (LR"({"origin": "[c:red,#dark#]#c# #c#[c:POP] #c#", "dark": ["black", "grey"], "c": "none"})");
    // #dark# is drawn once, when the list is pushed.
    const std::set<std::wstring> expected { L"red red none", L"red black none", L"black red none", L"black black none",
                                            L"red grey none", L"grey red none", L"grey grey none" };
    // The pushed list is "red" plus one draw of #dark#, and each #c# draws from it on its own. If
    // black is drawn, the two picks give four texts, and grey gives four more. "red red none" is
    // common to both, which leaves seven. After the POP, #c# is the base rule "none".
    EXPECT_EQ (textsOverManyDraws (*pushed, 400), expected);
}

TEST (Tracery, EveryTextStartsFromTheGrammarAsWritten)
{
    // The push comes after the last tag and is never read. It must not carry into the next
    // generate either.
    const auto grammar = compiled (LR"({"origin": "#x#[x:pushed]", "x": "base"})");
    EXPECT_EQ (grammar->generate(), L"base");
    EXPECT_EQ (grammar->generate(), L"base");
    // generate takes the start symbol as an argument; an unknown one gives ((nope)) and one error,
    // and the next call resets errorCount to 0.
    EXPECT_EQ (grammar->generate (L"x"), L"base");
    EXPECT_EQ (grammar->generate (L"nope"), L"((nope))");
    EXPECT_EQ (grammar->errorCount, 1);
    EXPECT_EQ (grammar->generate(), L"base");
    EXPECT_EQ (grammar->errorCount, 0);
}

TEST (Tracery, EndlessGrammarsStopWithOneClearError)
{
    // A rule that refers to itself nests without end. The path is cut with … after four symbols at
    // each end, and generation stops at depth 501.
    const auto selfReference = compiled (LR"({"origin": "a#origin#"})");
    const auto text = selfReference->generate();
    EXPECT_EQ (selfReference->errors,
               L"ERROR at origin > origin > origin > origin > … > origin > origin > origin > origin, in rule \"a#origin#\": "
               L"expansion nested 501 deep: the grammar keeps expanding without end; generation stopped\n");
    EXPECT_EQ (selfReference->reportFor (text), selfReference->errors);

    const auto branching = compiled (LR"({"origin": "#origin##origin#"})");
    // Both branches nest without end, yet only one error is counted, since generation stops at the
    // first.
    branching->generate();
    EXPECT_EQ (branching->errorCount, 1);

    // Ten symbols of ten tags each, nine deep: far more expansions than the bound.
    std::wstring wide = L"{\"origin\": \"#s0#\"";
    // Each symbol s0 to s8 holds ten tags of the next level, so s9 is reached 10^9 times. Its push
    // of x exceeds the bound of 100000 pushed definitions long before that.
    for (int level = 0; level < 9; ++level)
    {
        std::wstring tags;
        for (int i = 0; i < 10; ++i)
            tags += L"#s" + std::to_wstring (level + 1) + L"#";
        wide += L", \"s" + std::to_wstring (level) + L"\": \"" + tags + L"\"";
    }
    wide += L", \"s9\": \"[x:y]\"}";
    const auto work = compiled (wide);
    work->generate();
    EXPECT_EQ (work->errorCount, 1);
    EXPECT_NE (work->errors.find (L"generation stopped: actions pushed more than 100000 definitions"), std::wstring::npos) << work->errors;

    // Without the pushes, the same grammar reaches the bound on expansions; Stop ends it sooner.
    wide.replace (wide.find (L"[x:y]"), 5, L"z");
    const auto expansions = compiled (wide);
    expansions->generate();
    EXPECT_NE (expansions->errors.find (L"generation stopped after 10000000 expansions"), std::wstring::npos) << expansions->errors;

    // Each replacement makes its text forty times longer: the fifth would pass the length bound.
    const std::wstring forty (40, L'x');
    // s0 is "x" and each s_k replaces each x in s_(k-1) with forty of them, giving 40^k
    // characters. 40^4 = 2560000 is within the bound of 10000000, and 40^5 = 102400000 passes it.
    std::wstring replacing = L"{\"s0\": \"x\"";
    for (int level = 1; level <= 6; ++level)
        replacing += L", \"s" + std::to_wstring (level) + L"\": \"#s" + std::to_wstring (level - 1) + L".replace(x," + forty + L")#\"";
    replacing += L"}";
    const auto replacements = compiled (replacing);
    replacements->generate (L"s6");
    EXPECT_EQ (replacements->errorCount, 1);
    EXPECT_NE (replacements->errors.find (L"generation stopped: the text grew longer than 10000000 characters"), std::wstring::npos)
        << replacements->errors;

    int asked = 0;
    // shouldStop returns true on its third call. The count staying at 3 shows that generation asks
    // no more once told to stop.
    expansions->shouldStop = [&asked] { return ++asked == 3; };
    expansions->generate();
    EXPECT_NE (expansions->errors.find (L"generation stopped: the run was stopped"), std::wstring::npos) << expansions->errors;
    EXPECT_EQ (asked, 3);
}

TEST (Tracery, RefusesGrammarsOfTooManySymbolsWithoutReadingThem)
{
    std::wstring json = L"{\"origin\": \"x\"";
    // Together with origin this makes maxTracerySymbols + 1 symbols, one more than is read, so the
    // grammar is refused and generate gives no text.
    for (std::size_t i = 0; i < scrivola::maxTracerySymbols; ++i)
        json += L", \"s" + std::to_wstring (i) + L"\": \"y\"";
    const auto refused = compiled (json + L"}");
    EXPECT_EQ (refused->generate(), L"");
    EXPECT_EQ (refused->errors, L"ERROR at the start: the grammar has more than 10000 symbols, more than Scrivola reads\n");
}

TEST (Tracery, ReadsOnlyJsonObjectsOfRulesAsTraceryGrammars)
{
    // Code is accepted when it is a JSON object, possibly empty or with blanks around it, whose
    // values are strings or arrays of strings.
    for (const auto* tracery : { LR"({"origin": "a"})", L"  \n{\"a\": [\"b\", \"c\"]}\n", L"{}" })
        EXPECT_TRUE (scrivola::isTraceryCode (tracery)) << tracery;

    // Refused here: Scrivola code, even with JSON in a comment; number, object and nested-array
    // values; text after the object; a top-level array; an unclosed object; and the empty string.
    for (const auto* other : { L"START = a;", L"# {\"a\": \"b\"}\nSTART = a;", LR"({"a": 1})", LR"({"a": ["b", 2]})",
                               LR"({"a": {"b": "c"}})", LR"({"a": [["b"]]})", LR"({"a": "b"} START = x;)", LR"(["a"])",
                               LR"({"a": "b")", L"{ START = a; }", L"" })
        EXPECT_FALSE (scrivola::isTraceryCode (other)) << other;
}

TEST (Tracery, GrammarRunsTraceryCodeAndRefusesAStartForScrivolaCode)
{
    scrivola::RandomSequence random;
    // Tracery code runs from the start symbol given, here "other", whose rule capitalizes x into
    // "X".
    const auto tracery = scrivola::generateFromGrammar (LR"({"origin": "o", "other": "#x.capitalize#", "x": "x"})", random, L"other");
    EXPECT_FALSE (tracery.hasErrors);
    EXPECT_EQ (tracery.text, L"X");

    const auto scrivolaCode = scrivola::generateFromGrammar (L"START = a;", random, L"START");
    EXPECT_TRUE (scrivolaCode.hasErrors);
    EXPECT_EQ (scrivolaCode.text, L"ERROR at line number 1: " + scrivola::startNeedsTracery + L"\n");
}
