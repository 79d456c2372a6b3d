// scrivola-cli --seeds A-B and --sheet: each seed's outcome is what --seed of that
// seed gives, in every mode, and a sheet tells inspect how it was made.
#include "CliRunner.h"

#include "engines/lsystem/PngWriter.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <set>

namespace
{
// One mode to run: its argument list, the code that withCode writes to a file in place of the
// placeholder, and the text passed as runCli's second argument, which only the methods case uses.
struct ModeCase
{
    std::string mode;
    std::vector<std::string> arguments; // "CODE" stands for a file of the code
    std::string code, input;
};

// The methods case works on this text, and the sheet test expects inspect to show it back under
// "text:".
const std::string textForCommands = "The sea is calm tonight. The tide is full, the moon lies fair upon the straits.";

// Three cases take their code from the CLI's own examples command, so building the list runs the
// CLI three times; a failing example is recorded by EXPECT_EQ but its output is still returned.
std::vector<ModeCase> modeCases()
{
    const auto example = [] (const std::string& mode, int index)
    {
        const auto code = runCli ({ "examples", mode, std::to_string (index) });
        EXPECT_EQ (code.status, 0) << code.err;
        return code.out;
    };
    // The lsystem case fixes angle and deviation so that the sheet test can find them in inspect's
    // output. The program case prints three grammar picks so that its output differs from seed to
    // seed.
    return {
        { "markov", { "markov", "--length", "300", "CODE" }, example ("markov", 0), {} },
        { "methods", { "methods", "shuffle", "rip" }, {}, textForCommands },
        { "lsystem", { "lsystem", "--text", "----tree", "--generations", "2", "--angle", "22.5", "--deviation", "0.3", "CODE" },
          example ("lsystem", 1), {} },
        { "grammar", { "grammar", "CODE" }, example ("grammar", 0), {} },
        { "program", { "program", "CODE" }, "screen(320, 200)\nshow(grammar('START = sun | rain | snow | fog;'), 0)\n"
                                            "for i = 1, 3 do print(grammar('START = a | b | c | d | e | f | g;')) end\n", {} },
    };
}

// Takes the arguments by value and replaces each "CODE" element with the path of a temporary file,
// named after the mode, that holds the case's code; other arguments are kept as they are.
std::vector<std::string> withCode (std::vector<std::string> arguments, const ModeCase& testCase)
{
    for (auto& argument : arguments)
        if (argument == "CODE")
            argument = writeTempFile (testCase.mode + "-code.txt", testCase.code);
    return arguments;
}

// Joins two argument lists, so that global options such as --seed can be put in front of a mode's
// arguments; front is taken by value, which leaves the caller's vector unchanged.
std::vector<std::string> operator+ (std::vector<std::string> front, const std::vector<std::string>& back)
{
    front.insert (front.end(), back.begin(), back.end());
    return front;
}
}

// For each mode, runs seeds 3, 4 and 5 one at a time, then checks that --seeds 3-5 prints exactly
// those outputs, in seed order, each followed by one extra newline.
TEST (SeedsCli, EachSeedsOutputIsWhatItsOwnSeedGives)
{
    for (const auto& testCase : modeCases())
    {
        SCOPED_TRACE (testCase.mode);
        const auto arguments = withCode (testCase.arguments, testCase);

        std::string expected;
        std::set<std::string> outcomes;
        for (const auto seed : { "3", "4", "5" })
        {
            const auto single = runCli (std::vector<std::string> { "--seed", seed } + arguments, testCase.input);
            ASSERT_EQ (single.status, 0) << single.err;
            // For example, outputs "x\n" for seed 3 and "y\n" for seed 4 build "x\n\ny\n\n" so
            // far.
            expected += single.out + "\n";
            outcomes.insert (single.out);
        }
        // Rewriting is deterministic (the seed turns only the drawing); elsewhere three seeds
        // giving one outcome would leave the comparison below unable to see a lost seed.
        if (testCase.mode != "lsystem")
        {
            EXPECT_GT (outcomes.size(), 1u);
        }

        // The range is given as a global option ahead of the same mode arguments and input that
        // the single runs used.
        const auto all = runCli (std::vector<std::string> { "--seeds", "3-5" } + arguments, testCase.input);
        ASSERT_EQ (all.status, 0) << all.err;
        EXPECT_EQ (all.out, expected);
    }
}

// A grammar with errors makes the run over the range end with status 1 and report ERROR on
// standard error.
TEST (SeedsCli, ARunWithErrorsEndsTheRangeWithStatusOne)
{
    const auto file = writeTempFile ("broken-grammar.txt", "START = ;;;\n");
    const auto result = runCli ({ "--seeds", "1-3", "grammar", file });
    EXPECT_EQ (result.status, 1);
    EXPECT_NE (result.err.find ("ERROR"), std::string::npos) << result.err;
}

// Each malformed range or sheet must fail with status 2, print nothing on standard output, and
// print exactly its message. The bad ranges are reversed, a single number, letters, a negative
// start, and 4294967296, which is 2^32 and one past the largest 32-bit unsigned value. --sheet
// needs --seeds given before it and a .png or .pdf name, and 1-101 is one seed above the limit of
// 100. --seed and --seeds clash in either order, and inspect cannot take a range.
TEST (SeedsCli, BadRangesAndSheetsAreUsageErrors)
{
    const auto grammar = writeTempFile ("usage-grammar.txt", "START = a | b;\n");
    const struct
    {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        { { "--seeds", "5-3", "grammar", grammar }, "--seeds takes two seeds A-B, A not above B (was: 5-3)" },
        { { "--seeds", "7", "grammar", grammar }, "--seeds takes two seeds A-B, A not above B (was: 7)" },
        { { "--seeds", "a-b", "grammar", grammar }, "--seeds takes two seeds A-B, A not above B (was: a-b)" },
        { { "--seeds", "-1-2", "grammar", grammar }, "--seeds takes two seeds A-B, A not above B (was: -1-2)" },
        { { "--seeds", "1-4294967296", "grammar", grammar }, "--seeds takes two seeds A-B, A not above B (was: 1-4294967296)" },
        { { "--seeds" }, "--seeds needs a value" },
        { { "--sheet", "out.png", "grammar", grammar }, "--sheet writes the outcomes of --seeds A-B: give --seeds first" },
        { { "--seeds", "1-2", "--sheet", "out.txt", "grammar", grammar }, "--sheet writes a .png or a .pdf file (was: out.txt)" },
        { { "--seeds", "1-101", "--sheet", "out.png", "grammar", grammar }, "--sheet draws at most 100 seeds (was: 1-101)" },
        { { "--seeds", "1-2", "--seed", "3", "grammar", grammar }, "give either --seed or --seeds, not both" },
        { { "--seed", "3", "--seeds", "1-2", "grammar", grammar }, "give either --seed or --seeds, not both" },
        { { "--seeds", "1-2", "inspect", grammar }, "--seeds runs markov, methods, lsystem, grammar or program, not inspect" },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.message);
        const auto result = runCli (testCase.arguments);
        EXPECT_EQ (result.status, 2);
        // Every message carries the program's name as its prefix and ends with a newline.
        EXPECT_EQ (result.err, "scrivola-cli: " + testCase.message + "\n");
        EXPECT_EQ (result.out, "");
    }
}

// Writes a four-seed sheet as both PNG and PDF for every mode, then checks that inspect reads back
// the mode, the range and the code. Mode-specific fields are checked too: the text for methods,
// angle and deviation for lsystem.
TEST (SheetCli, APngAndAPdfSheetTellInspectTheirMaking)
{
    for (const auto& testCase : modeCases())
    {
        for (const auto extension : { ".png", ".pdf" })
        {
            SCOPED_TRACE (testCase.mode + extension);
            const juce::TemporaryFile sheet (extension);
            const auto path = sheet.getFile().getFullPathName().toStdString();
            const auto made = runCli (std::vector<std::string> { "--seeds", "10-13", "--sheet", path }
                                          + withCode (testCase.arguments, testCase),
                                      testCase.input);
            ASSERT_EQ (made.status, 0) << made.err;
            // The outcomes go into the sheet, so standard output stays empty.
            EXPECT_EQ (made.out, "");
            ASSERT_TRUE (sheet.getFile().existsAsFile());

            const auto inspected = runCli ({ "inspect", path });
            ASSERT_EQ (inspected.status, 0) << inspected.err;
            // rfind with start position 0 can only match at the beginning, so this checks that the
            // output starts with the mode line.
            EXPECT_EQ (inspected.out.rfind ("mode: " + testCase.mode + "\n", 0), 0u) << inspected.out;
            EXPECT_NE (inspected.out.find ("seeds: 10-13\n"), std::string::npos) << inspected.out;
            // Methods has no code file; its commands, one per line, stand as its code.
            const auto code = testCase.mode == "methods" ? std::string ("shuffle\nrip\n") : testCase.code;
            EXPECT_NE (inspected.out.find ("code:\n" + code), std::string::npos) << inspected.out;
            if (testCase.mode == "methods")
            {
                EXPECT_NE (inspected.out.find ("text:\n" + textForCommands), std::string::npos) << inspected.out;
            }
            if (testCase.mode == "lsystem")
            {
                EXPECT_NE (inspected.out.find ("angle: 22.5\ndeviation: 0.3\n"), std::string::npos) << inspected.out;
            }
        }
    }
}

TEST (SheetCli, ASheetDrawsEveryCellWithItsOutcome)
{
    // Four cells of a grammar that prints a long word: the page holds four inked cells.
    const auto grammar = writeTempFile ("sheet-ink.txt", "START = wwwwwwwwwwwwwwww | mmmmmmmmmmmmmmmm;\n");
    const juce::TemporaryFile sheet (".png");
    const auto path = sheet.getFile().getFullPathName().toStdString();
    const auto made = runCli ({ "--seeds", "1-4", "--sheet", path, "grammar", grammar });
    ASSERT_EQ (made.status, 0) << made.err;

    const auto image = juce::ImageFileFormat::loadFrom (sheet.getFile());
    ASSERT_TRUE (image.isValid());
    // A two-by-two grid: width 16 + 2 × (480 + 16) = 1008 pixels.
    EXPECT_EQ (image.getWidth(), 16 + 2 * (480 + 16));
    // Height 16 + 2 × (28 + 360 + 16) = 824 pixels.
    EXPECT_EQ (image.getHeight(), 16 + 2 * (28 + 360 + 16));
    for (int cell = 0; cell < 4; ++cell)
    {
        // The column is cell % 2 and the row is cell / 2, and the sampled area starts 28 pixels
        // below the cell's top. For example, cell 3 gives left 16 + 496 = 512 and top 16 + 404 +
        // 28 = 448.
        const int left = 16 + (cell % 2) * (480 + 16), top = 16 + (cell / 2) * (28 + 360 + 16) + 28;
        int dark = 0;
        // Scans a band from 4 to 40 pixels down and from 4 to 300 pixels across; more than 50
        // pixels darker than half brightness count as text drawn in that cell.
        for (int y = top + 4; y < top + 40; ++y)
            for (int x = left + 4; x < left + 300; ++x)
                dark += image.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;
        EXPECT_GT (dark, 50) << "cell " << cell;
    }
}

// Writes the PNG keywords directly with writePng, past the CLI's own checks, so that inspect meets
// invalid fields. Each one must fail with status 1 and the message "path: message".
TEST (SheetCli, InspectNamesASheetFieldThatBreaksItsRules)
{
    const struct
    {
        std::string mode, seeds, message;
    } cases[] = {
        { "grammar", "9-3", "the seeds field takes two seeds A-B, A not above B (was: 9-3)" },
        { "grammar", "", "the seeds field takes two seeds A-B, A not above B (was: )" },
        { "poem", "1-2", "the mode field takes markov, methods, lsystem, grammar or program (was: poem)" },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.message);
        juce::MemoryOutputStream png;
        ASSERT_TRUE (scrivola::writePng (juce::Image (juce::Image::RGB, 2, 2, true), png,
                                         { { "Scrivola mode", testCase.mode }, { "Scrivola code", "START = a;\n" },
                                           { "Scrivola seeds", testCase.seeds } }));
        // The PNG bytes in the memory stream are copied into a string so that writeTempFile can
        // save them.
        const auto path = writeTempFile ("hostile-sheet.png", std::string (static_cast<const char*> (png.getData()), png.getDataSize()));
        const auto result = runCli ({ "inspect", path });
        EXPECT_EQ (result.status, 1);
        EXPECT_EQ (result.err, path + ": " + testCase.message + "\n");
    }

    // Without seeds, a making of a mode that only a sheet shows is refused as before.
    juce::MemoryOutputStream png;
    ASSERT_TRUE (scrivola::writePng (juce::Image (juce::Image::RGB, 2, 2, true), png,
                                     { { "Scrivola mode", "grammar" }, { "Scrivola code", "START = a;\n" } }));
    const auto path = writeTempFile ("grammar-without-seeds.png", std::string (static_cast<const char*> (png.getData()), png.getDataSize()));
    // Without a seeds field, the grammar mode is refused, and the message lists only lsystem and
    // program.
    EXPECT_EQ (runCli ({ "inspect", path }).err, path + ": the mode field takes lsystem or program (was: grammar)\n");
}

// Both a plain drawing's PDF and a sheet whose keywords are damaged must make inspect fail with
// status 1 and the same "holds no Scrivola making" message.
TEST (SheetCli, APdfWithoutAMakingIsNoSheet)
{
    // A drawing's PDF holds no making; a sheet's damaged keywords are no making either.
    const auto rules = writeTempFile ("pdf-rules.txt", "F = F+F;\n");
    const juce::TemporaryFile drawing (".pdf");
    const auto path = drawing.getFile().getFullPathName().toStdString();
    ASSERT_EQ (runCli ({ "lsystem", "--text", "F", "--pdf", path, rules }).status, 0);
    const auto plain = runCli ({ "inspect", path });
    EXPECT_EQ (plain.status, 1);
    EXPECT_NE (plain.err.find ("holds no Scrivola making"), std::string::npos) << plain.err;

    // A minimal hand-written PDF whose Keywords entry has the making prefix followed by text that
    // is not valid base64.
    const auto damaged = writeTempFile ("damaged.pdf", "%PDF-1.5\n1 0 obj\n<< /Keywords (Scrivola-making:@@@notbase64) >>\nendobj\n");
    const auto broken = runCli ({ "inspect", damaged });
    EXPECT_EQ (broken.status, 1);
    EXPECT_NE (broken.err.find ("holds no Scrivola making"), std::string::npos) << broken.err;
}
