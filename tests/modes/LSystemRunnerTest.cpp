// The L-system runner: one generation per Run, errors, drawing, examples.
#include "core/TextConversion.h"
#include "engines/lsystem/LSystem.h"
#include "modes/Examples.h"
#include "modes/LSystemRunner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>

namespace
{

// Mirrors one Run as the app makes it. hasErrors is cleared first because the checks read it after
// each Run. The L-system runner needs no context, so nullptr is passed.
std::string runOnce (scrivola::LSystemRunner& runner, const std::string& code, const std::string& input)
{
    runner.hasErrors = false;
    runner.code = code;
    runner.inputText = input;
    return runner.run (nullptr);
}

TEST (LSystemRunner, RewritesTheTextByOneGenerationPerRun)
{
    scrivola::LSystemRunner runner;
    const std::string rules = "a = ab;\nb = a;";

    // With a = ab and b = a, every symbol is replaced at once: "a" gives "ab", and "ab" gives "ab"
    // + "a" = "aba". Each Run starts from inputText, not from the previous result.
    EXPECT_EQ (runOnce (runner, rules, "a"), "ab");
    EXPECT_EQ (runOnce (runner, rules, "ab"), "aba");
    EXPECT_FALSE (runner.hasErrors);

    // A symbol without a rule, like t, is copied. é, two bytes, is matched as one character, and
    // its successor adds a four-byte emoji, so "té" becomes "té😀".
    EXPECT_EQ (runOnce (runner, u8"\u00e9 = \u00e9\U0001F600;", u8"t\u00e9"), u8"t\u00e9\U0001F600");
    // An empty text has nothing to rewrite and yields an empty result without an error.
    EXPECT_EQ (runOnce (runner, rules, ""), "");
    EXPECT_FALSE (runner.hasErrors);
}

/** FNV-1a of the bytes: a fixed, portable digest for texts too long to keep in the test. */
std::uint64_t digest (const std::string& bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    // Each byte is XORed in before the multiply, which is the FNV-1a order. Casting through
    // unsigned char keeps bytes above 0x7f from being sign-extended into the hash.
    for (const auto byte : bytes)
        hash = (hash ^ static_cast<unsigned char> (byte)) * 0x100000001b3u;
    return hash;
}

// Applies the rules the given number of times, each result becoming the next input. It flags an
// error after any generation, together with the text that generation produced.
std::string runGenerations (scrivola::LSystemRunner& runner, const std::string& code, std::string text, int generations)
{
    for (int generation = 0; generation < generations; ++generation)
    {
        text = runOnce (runner, code, text);
        EXPECT_FALSE (runner.hasErrors) << text;
    }
    return text;
}

TEST (LSystemRunner, ExamplesKeepTheTextsTheyHaveAlwaysMade)
{
    // Four Runs of each example from its axiom: their length in bytes and their digest,
    // as an earlier rewriter made them.
    struct Known { const char* title; size_t bytes; std::uint64_t digest; };
    // The rows must follow the order of getExamples, since they are matched by index and checked
    // by title below.
    const Known known[] = {
        { "Snowflake of words", 4096, 0xf93c428f268fad05u },   { "Tree of words", 968, 0xe3cddec8664e0db1u },
        { "Budding branch", 1047, 0x0ca2ba06e322a07cu },       { "Fir", 455, 0xafa29921c363b1edu },
        { "Seaweed", 11120, 0xd30a448db5fc0a0du },             { "Sierpinski arrowhead", 161, 0x0ea2bfb3d97b0317u },
        { "Dragon curve", 31, 0xb40232b69cdfcb9au },           { "Flowsnake", 5601, 0x68380f09a5bf913cu },
        { "Ivy curl", 108, 0xa30b524c99c71759u },              { "Crystal", 4999, 0x038404d93231c5c4u },
        { "Pentigree", 14254, 0x978e3f627688e6e1u },           { "Island", 30427, 0x76a6e8fb0e2d32c0u },
        { "Shell", 45, 0x20a54272e4db5d43u },
    };
    scrivola::loadExamples();
    scrivola::LSystemRunner runner;
    const auto examples = runner.getExamples();
    // An added or removed example fails here, before any text is compared.
    ASSERT_EQ (examples.size(), std::size (known));

    for (size_t i = 0; i < examples.size(); ++i)
    {
        const auto& example = examples[i];
        ASSERT_EQ (example.title, known[i].title);
        std::wstring axiom;
        // rfind at position 0 only checks for a leading "axiom:". substr(6) drops those six
        // characters and trim removes the spaces. An example without such a line grows from an
        // empty axiom.
        for (const auto& line : example.parameters)
            if (line.rfind (L"axiom:", 0) == 0)
                axiom = scrivola::trim (line.substr (6));

        const auto text = runGenerations (runner, scrivola::toUtf8 (example.code), scrivola::toUtf8 (axiom), 4);
        EXPECT_EQ (text.size(), known[i].bytes) << known[i].title;
        EXPECT_EQ (digest (text), known[i].digest) << known[i].title;
    }
}

TEST (LSystemRunner, GrowingSystemsKeepTheTextsTheyHaveAlwaysMade)
{
    scrivola::LSystemRunner runner;

    // Each F becomes nine characters, five of them F, so after n Runs the length is 1 + 8 × (1 + 5
    // + … + 5^(n−1)). For six Runs that is 1 + 8 × 3906 = 31249.
    const auto koch = runGenerations (runner, "F = F+F-F-F+F;", "F", 6);
    EXPECT_EQ (koch.size(), 31249u);
    EXPECT_EQ (digest (koch), 0xeacb1988be950689u);

    // The lengths run 1, 2, 3, 5, 8, …, each the sum of the two before, so twenty Runs from "a"
    // give 17711.
    const auto algae = runGenerations (runner, "a = ab;\nb = a;", "a", 20);
    EXPECT_EQ (algae.size(), 17711u);
    EXPECT_EQ (digest (algae), 0x1ebb4f673f196025u);

    // Characters of two and three bytes, and predecessors long enough that all are
    // matched at once; the two long ones almost match the text's tail.
    const std::string tail = u8"\u00fc" + std::string (69, 'a');
    const std::string rules = u8"\u03b1\u03b2 = \u03b2\u03b1\u2603;\n\u03b1 = \u03b1\u03b2;\n\u03b2 = \u03b3\u00fc;\n"
                              u8"\u2603 = \u2602;\n" + tail + "a = never;\n" + tail + "b = never;\n";
    // The first Run gives αβ☂γü + tail, because α is followed by ☃ and so is rewritten alone. The
    // second turns the pair αβ into βα☃, so the two-character predecessor wins over α. From then
    // on each two Runs add one γü and one ☂, and the tail, never matched by the long predecessors,
    // is copied.
    EXPECT_EQ (runGenerations (runner, rules, u8"\u03b1\u2603\u03b2" + tail, 8),
               u8"\u03b3\u00fc\u03b3\u00fc\u03b3\u00fc\u03b2\u03b1\u2603\u2602\u2602\u2602\u2602\u03b3\u00fc" + tail);
}

TEST (LSystemRunner, RefusesATextThatIsNotUtf8)
{
    scrivola::LSystemRunner runner;
    runner.code = "a = b;";
    runner.inputText = "a\xff";
    // A byte that cannot start a UTF-8 character makes run throw, rather than report the problem
    // through hasErrors.
    EXPECT_THROW (runner.run (nullptr), std::range_error);
}

TEST (LSystemRunner, ReportsRuleErrorsInsteadOfTheText)
{
    scrivola::LSystemRunner runner;
    EXPECT_EQ (runOnce (runner, "a = b;\nx y = z;\nq = \\q;", "abc"), "ERROR at line number 2: '=' expected\n");
    EXPECT_TRUE (runner.hasErrors);

    // In the C++ source "\\q" is a backslash followed by q, which the rule parser rejects as an
    // escape.
    EXPECT_EQ (runOnce (runner, "q = \\q;", "abc"), "ERROR at line number 1: wrong escape sequence '\\q'\n");
    EXPECT_TRUE (runner.hasErrors);
}

TEST (LSystemRunner, ReportsRunawayGrowthAsAnErrorAndKeepsTheInput)
{
    scrivola::LSystemRunner runner;
    // Every a becomes ten, so the next text would have 10 × (max / 10 + 1) characters. That
    // exceeds max because integer division drops at most nine. For a max of 1000, the
    // 101-character input would grow to 1010.
    const std::string input (scrivola::LSystem::maxTextLength / 10 + 1, 'a');

    const auto result = runOnce (runner, "a = aaaaaaaaaa;", input);

    EXPECT_TRUE (runner.hasErrors);
    EXPECT_EQ (result, "ERROR: the next generation would be longer than " + std::to_string (scrivola::LSystem::maxTextLength)
                           + " characters, so it was not made\n");
    // The text the Run replaces is still there for the result history's Undo.
    EXPECT_EQ (runner.inputText, input);
}

juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    // Stays empty until the first non-white pixel, which starts a 1 × 1 rectangle. Each later ink
    // pixel widens it by union.
    juce::Rectangle<int> bounds;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != juce::Colours::white)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                          : bounds.getUnion ({ x, y, 1, 1 });
    return bounds;
}

juce::Image drawThrough (scrivola::Runner& runner, const std::wstring& text)
{
    // A fresh 300 × 200 RGB image cleared to white, so any pixel that is not white is ink from the
    // draw function.
    juce::Image image (juce::Image::RGB, 300, 200, false);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    runner.getDrawFunction() (g, image.getWidth(), image.getHeight(), text, 0);
    return image;
}

TEST (LSystemRunner, DrawFunctionDrawsTheTurtleWithTheRunnersAngle)
{
    scrivola::LSystemRunner runner;
    const auto straight = inkBounds (drawThrough (runner, L"FF+FF")); // no angle written: turns are no-ops
    runner.numberParameters["angle"] = 90;
    const auto turned = inkBounds (drawThrough (runner, L"FF+FF"));

    ASSERT_FALSE (straight.isEmpty());
    ASSERT_FALSE (turned.isEmpty());
    // Without an angle, FF+FF draws one horizontal run, far wider than tall. At 90 degrees the
    // second FF goes off at a right angle, so the bounds gain height and lose that ratio.
    EXPECT_GT (straight.getWidth(), 2 * straight.getHeight());
    EXPECT_LT (turned.getWidth(), 2 * turned.getHeight());
}

TEST (LSystemRunner, ExamplesGrowFromTheirAxioms)
{
    scrivola::loadExamples();
    scrivola::LSystemRunner runner;
    const auto examples = runner.getExamples();
    ASSERT_GE (examples.size(), 10u);

    for (const auto& example : examples)
    {
        std::map<std::wstring, std::wstring> parameters;
        // Each parameter line must hold a colon. The trimmed text before it is the name and the
        // text after it is the value; a name given twice keeps its last value.
        for (const auto& line : example.parameters)
        {
            const auto colon = line.find (L':');
            ASSERT_NE (colon, std::wstring::npos) << example.title;
            parameters[scrivola::trim (line.substr (0, colon))] = scrivola::trim (line.substr (colon + 1));
        }

        // operator[] yields an empty string for a missing name, which the assertions below then
        // reject.
        const auto axiom = parameters[L"axiom"];
        const auto angle = parameters[L"angle"];
        ASSERT_FALSE (axiom.empty()) << example.title;
        ASSERT_FALSE (angle.empty()) << example.title;
        EXPECT_GT (std::stod (angle), 0.0) << example.title;

        // A few Runs make a picture of a good many glyphs that still draws quickly.
        auto text = scrivola::toUtf8 (axiom);
        for (int run = 0; run < 4; ++run)
        {
            const auto next = runOnce (runner, scrivola::toUtf8 (example.code), text);
            ASSERT_FALSE (runner.hasErrors) << example.title << ": " << next;
            // Every Run must lengthen the text, so an example whose rules stop growing fails here.
            EXPECT_GT (next.size(), text.size()) << example.title << " run " << run;
            text = next;
        }
        // Counted in characters after toWide, not in UTF-8 bytes.
        EXPECT_LT (scrivola::toWide (text).size(), 100'000u) << example.title;
    }
}

} // namespace
