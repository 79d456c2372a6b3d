// scrivola-cli lsystem: generations, text sources, errors, and the PNG.
#include "CliRunner.h"

#include "engines/lsystem/TextTurtleGraphics.h"
#include "modes/LSystemRunner.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace
{

const std::string& algaeRules()
{
    // The function-local static writes the file once, so every call returns the same path. Its
    // rules are a → ab and b → a.
    static const auto path = writeTempFile ("algae.txt", "a = ab;\nb = a;\n");
    return path;
}

struct GenerationCase
{
    std::vector<std::string> arguments;
    // stdinText is fed to the tool's standard input; expected is its exact standard output.
    std::string stdinText, expected;
};

TEST (LSystemCli, PrintsTheTextAfterTheGenerations)
{
    const auto algae = algaeRules();
    const auto axiom = writeTempFile ("axiom.txt", "ab");
    // One generation is the default: a → ab. Four give ab, aba, abaab, abaababa. The axiom file
    // "ab" after two gives aba, then abaab. With no --text, nothing is printed. "-" reads the
    // rules from standard input.
    const GenerationCase cases[] = {
        { { "lsystem", "--text", "a", algae }, "", "ab" },
        { { "lsystem", "--text", "a", "--generations", "4", algae }, "", "abaababa" },
        { { "lsystem", "--generations", "0", "--text", "a", algae }, "", "a" },
        { { "lsystem", "--text-file", axiom, "--generations", "2", algae }, "", "abaab" },
        { { "lsystem", algae }, "", "" },
        { { "lsystem", "--text", "b", "-" }, "b = \xc3\xa9\xc3\xa9;", "\xc3\xa9\xc3\xa9" },
    };

    for (const auto& c : cases)
    {
        const auto result = runCli (c.arguments, c.stdinText);
        EXPECT_EQ (result.status, 0) << c.arguments[2] << ": " << result.err;
        EXPECT_EQ (result.out, c.expected) << c.arguments[2];
        EXPECT_EQ (result.err, "") << c.arguments[2];
    }
}

TEST (LSystemCli, RuleErrorsEndWithStatusOneAndTheReport)
{
    const auto broken = writeTempFile ("broken.txt", "a = b;\nc d = e;\n");
    // The rules fail to parse, so not one of the three generations is run.
    const auto result = runCli ({ "lsystem", "--text", "a", "--generations", "3", broken });

    EXPECT_EQ (result.status, 1);
    EXPECT_EQ (result.err, "ERROR at line number 2: '=' expected\n");
    EXPECT_EQ (result.out, "");
}

TEST (LSystemCli, RunawayGrowthEndsWithStatusOne)
{
    // Each generation multiplies the text by ten: the eighth passes the limit.
    const auto tenfold = writeTempFile ("tenfold.txt", "a = aaaaaaaaaa;");
    // Nine generations are asked for, but the run stops when the limit is passed, and no partial
    // text is printed.
    const auto result = runCli ({ "lsystem", "--text", "a", "--generations", "9", tenfold });

    EXPECT_EQ (result.status, 1);
    EXPECT_NE (result.err.find ("ERROR: the next generation would be longer than"), std::string::npos) << result.err;
    EXPECT_EQ (result.out, "");
}

TEST (LSystemCli, UsageErrors)
{
    const auto algae = algaeRules();
    // Each list is a bad option or combination: a missing rules file, clashing text sources, a
    // non-numeric or negative count, a non-finite number, an option missing its value, an unknown
    // value, invalid UTF-8, an unreadable text file, and two rules files.
    const std::vector<std::vector<std::string>> cases = {
        { "lsystem" },
        { "lsystem", "--text", "a", "--text-file", algae, algae },
        { "lsystem", "--generations", "-1", algae },
        { "lsystem", "--generations", "x", algae },
        { "lsystem", "--angle", "nan", algae },
        { "lsystem", "--deviation", "inf", algae },
        { "lsystem", "--png", algae },
        { "lsystem", "--svg", algae },
        { "lsystem", "--text", "a", "--svg", "x.svg", "--glyphs", "shapes", algae },
        { "lsystem", "--text", "\xff", algae },
        { "lsystem", "--text-file", "/no/such/file", algae },
        { "lsystem", algae, algae },
    };

    for (const auto& arguments : cases)
    {
        const auto result = runCli (arguments);
        EXPECT_EQ (result.status, 2) << arguments[1];
        // rfind with position 0 matches only at the start, so this checks that the message begins
        // with the prefix.
        EXPECT_EQ (result.err.rfind ("scrivola-cli: ", 0), 0u) << arguments[1] << " -> " << result.err;
        EXPECT_EQ (result.out, "") << arguments[1];
    }
}

TEST (LSystemCli, WritesTheSamePngAsTheShowWindowsExport)
{
    const auto koch = writeTempFile ("koch.txt", "F = F+F--F+F;");
    const juce::TemporaryFile cliPng (".png"), appPng (".png");

    const auto result = runCli ({ "lsystem", "--text", "F", "--angle", "90", "--png",
                                  cliPng.getFile().getFullPathName().toStdString(), koch });
    ASSERT_EQ (result.status, 0) << result.err;
    EXPECT_EQ (result.out, "F+F--F+F");

    // The show window's export, with the same rules: the same pixels and the same making.
    scrivola::LSystemRunner runner;
    runner.code = "F = F+F--F+F;";
    runner.numberParameters["angle"] = 90;
    ASSERT_TRUE (runner.writePng (L"F+F--F+F", appPng.getFile().getFullPathName().toStdString()).wasOk());

    juce::MemoryBlock cliBytes, appBytes;
    cliPng.getFile().loadFileAsData (cliBytes);
    appPng.getFile().loadFileAsData (appBytes);
    EXPECT_GT (cliBytes.getSize(), 0u);
    EXPECT_EQ (cliBytes, appBytes);
}

TEST (LSystemCli, WritesSvgAndPdfBesideThePng)
{
    const auto koch = writeTempFile ("koch.txt", "F = F+F--F+F;");
    const juce::TemporaryFile svg (".svg"), pdf (".pdf"), outlines (".svg");
    const auto path = [] (const juce::TemporaryFile& file) { return file.getFile().getFullPathName().toStdString(); };

    auto result = runCli ({ "lsystem", "--text", "F", "--angle", "90", "--svg", path (svg), "--pdf", path (pdf), koch });
    ASSERT_EQ (result.status, 0) << result.err;
    EXPECT_EQ (result.out, "F+F--F+F");
    // The SVG must begin with an XML declaration line.
    EXPECT_EQ (svg.getFile().loadFileAsString().initialSectionNotContaining ("\n"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // Each ">F</text>" becomes "@" and all else is dropped; "F+F--F+F" holds four F characters, so
    // four text elements are expected.
    EXPECT_EQ (svg.getFile().loadFileAsString().replace (">F</text>", "@").retainCharacters ("@").length(), 4);
    EXPECT_TRUE (pdf.getFile().loadFileAsString().startsWith ("%PDF-"));

    // In outlines mode the glyphs are drawn as <use> references rather than as <text> elements.
    result = runCli ({ "lsystem", "--text", "F", "--svg", path (outlines), "--glyphs", "outlines", koch });
    ASSERT_EQ (result.status, 0) << result.err;
    EXPECT_TRUE (outlines.getFile().loadFileAsString().contains ("<use "));
    EXPECT_FALSE (outlines.getFile().loadFileAsString().contains ("<text"));
}

TEST (LSystemCli, AnUnwritablePngIsAnErrorWithNothingPrinted)
{
    const auto folder = juce::File::createTempFile ("folder");
    ASSERT_TRUE (folder.createDirectory());
    const auto folderPath = folder.getFullPathName().toStdString();

    // A folder or a device is never replaced: the rename into place would take it.
    for (const std::string target : { "/no/such/folder/x.png", "/dev/null", folderPath.c_str() })
    {
        const auto result = runCli ({ "lsystem", "--text", "a", "--png", target, algaeRules() });

        EXPECT_EQ (result.status, 1) << target;
        // The message must begin with "cannot write " and the target path.
        EXPECT_EQ (result.err.rfind ("cannot write " + target, 0), 0u) << result.err;
        EXPECT_EQ (result.out, "");
    }
    // The folder target must still be a directory after the failed write.
    EXPECT_TRUE (folder.isDirectory());
    folder.deleteRecursively();
}

TEST (LSystemCli, GenerationsEndOnceTheTextStopsChanging)
{
    // 2147483647 is the largest int. With a → c, "ab" becomes "cb" in one generation and no rule
    // matches c or b afterwards, so the run can end only because it stops once a generation
    // changes nothing.
    const auto result = runCli ({ "lsystem", "--text", "ab", "--generations", "2147483647", writeTempFile ("rules", "a=c;") });
    EXPECT_EQ (result.status, 0);
    EXPECT_EQ (result.out, "cb");
}

} // namespace
