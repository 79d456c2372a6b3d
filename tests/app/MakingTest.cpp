// Exports that carry their making: the record, the PNG's text chunks, the
// command line's inspect, and opening an export in the app.
#include "CliRunner.h"
#include "GuiTestUtilities.h"

#include "app/MainContentComponent.h"
#include "engines/lsystem/PngWriter.h"
#include "modes/LSystemRunner.h"
#include "modes/Making.h"
#include "modes/ProgramRunner.h"
#include "platform/RegularFile.h"
#include "ui/ResultsView.h"

#include <gtest/gtest.h>

namespace
{
// Fills every field the tests compare: code with bytes beyond ASCII and a line feed, the drawn
// text, and the angle, deviation and seed. exportDrawing dereferences angle and deviation, so both
// must be set.
scrivola::Making lsystemMaking()
{
    scrivola::Making making;
    making.mode = "lsystem";
    making.code = "# Bl\xc3\xbc" "ten \xe2\x80\x94 flowers\nF = F[+F]F;\n";
    making.text = "F[+F]F[+F[+F]F]F";
    making.angle = 22.5;
    making.deviation = 0.25;
    making.seed = 4242;
    return making;
}

// Round trip: describeMaking turns a making into named text entries, readMaking parses them back,
// and checkMaking vets the fields. The result must equal the original field for field.
TEST (Making, ReadsBackWhatItDescribes)
{
    const auto making = lsystemMaking();
    const auto read = scrivola::readMaking (scrivola::describeMaking (making));
    ASSERT_TRUE (read.has_value());
    const auto checked = scrivola::checkMaking (*read);
    // checkMaking gives an empty making and a problem string when it refuses a field; streaming
    // the problem makes a failure say which field.
    ASSERT_TRUE (checked.making.has_value()) << checked.problem;
    EXPECT_TRUE (*checked.making == making);

    // No entries at all, and entries another program wrote, both read as no making, so a foreign
    // PNG's text chunks are not taken for one.
    EXPECT_FALSE (scrivola::readMaking ({}).has_value());
    EXPECT_FALSE (scrivola::readMaking ({ { "Software", "GIMP" }, { "Comment", "a photo" } }).has_value());
}

// Exports the text's drawing as the L-system runner does, with the making's rules and parameters.
bool exportDrawing (const scrivola::Making& making, const std::wstring& text, const juce::File& png)
{
    // The runner gets the making's code, both number parameters and the seed. The drawing
    // therefore comes from the same inputs an export from the L-system mode would use.
    scrivola::LSystemRunner runner;
    runner.code = making.code;
    runner.numberParameters["angle"] = *making.angle;
    runner.numberParameters["angleDeviation"] = *making.deviation;
    runner.seed = making.seed;
    // Only whether writePng succeeded is returned; any message it carries is dropped.
    return runner.writePng (text, png.getFullPathName().toStdString()).wasOk();
}

TEST (Making, AnExportedPngHoldsItsMakingAndTheCommandLineShowsIt)
{
    const juce::TemporaryFile png (".png");
    const auto expected = lsystemMaking();
    // 2000 repeats of an 11-character pattern make 22000 wide characters. That is large enough
    // that the size check below passes only if the stored text is compressed.
    std::wstring longText;
    for (int i = 0; i < 2000; ++i)
        longText += L"F[+F]F[-F]F";
    ASSERT_TRUE (exportDrawing (expected, longText, png.getFile()));

    // The raw text chunks are read separately from the making, so the first chunk's value can be
    // checked on its own.
    scrivola::RegularFile in (png.getFile().getFullPathName().toStdString());
    const auto texts = scrivola::readPngText (in).texts;
    const auto read = scrivola::readExportMaking (png.getFile().getFullPathName().toStdString()).making;
    ASSERT_TRUE (read.has_value());
    // The export stores the text it was given, not lsystemMaking's short text. The expected making
    // therefore takes the long text, converted from wide characters to UTF-8 through juce::String.
    auto withLongText = expected;
    withLongText.text = juce::String (longText.c_str()).toStdString();
    EXPECT_TRUE (*read == withLongText);
    // rfind with position 0 is a prefix test: it returns 0 only when the value starts with
    // "Scrivola ". It also relies on that entry coming first.
    EXPECT_EQ (texts.front().second.rfind ("Scrivola ", 0), 0u); // the Software entry

    // The text is stored compressed: the file is far smaller than the text.
    EXPECT_LT (png.getFile().getSize(), static_cast<juce::int64> (longText.size()));

    // inspect exits with status 0 and prints the fields in a fixed order: mode, angle, deviation,
    // seed, then the code after a "code:" line. Only that prefix is compared, so anything printed
    // after the code goes unchecked.
    const auto shown = runCli ({ "inspect", png.getFile().getFullPathName().toStdString() });
    ASSERT_EQ (shown.status, 0) << shown.err;
    EXPECT_EQ (shown.out.rfind ("mode: lsystem\nangle: 22.5\ndeviation: 0.25\nseed: 4242\ncode:\n" + expected.code, 0), 0u) << shown.out;
}

// A PNG whose only chunk is another program's Software entry makes inspect exit with status 1 and
// explain on stderr. A file that is no PNG at all shows up as isPng false.
TEST (Making, AForeignPngHoldsNone)
{
    const juce::TemporaryFile png (".png");
    {
        // The inner scope closes the stream, so the file is complete before inspect reads it.
        juce::FileOutputStream out (png.getFile());
        ASSERT_TRUE (scrivola::writePng (juce::Image (juce::Image::RGB, 4, 4, true), out, { { "Software", "a paint program" } }));
    }
    const auto shown = runCli ({ "inspect", png.getFile().getFullPathName().toStdString() });
    EXPECT_EQ (shown.status, 1);
    EXPECT_NE (shown.err.find ("holds no Scrivola making"), std::string::npos) << shown.err;

    const juce::TemporaryFile notPng (".png");
    notPng.getFile().replaceWithText ("not an image");
    scrivola::RegularFile notPngIn (notPng.getFile().getFullPathName().toStdString());
    EXPECT_FALSE (scrivola::readPngText (notPngIn).isPng);
}

// Opening through readFile must switch to the L-system mode and put back the code, results, both
// sliders and the seed, locked.
TEST (Making, OpeningAnExportInTheAppPutsItsMakingBack)
{
    const juce::TemporaryFile png (".png");
    const auto expected = lsystemMaking();
    // The making's UTF-8 text is widened through juce::String, because the exporter takes wide
    // characters.
    ASSERT_TRUE (exportDrawing (expected, juce::String (expected.text).toWideCharPointer(), png.getFile()));

    MainContentComponent component;
    component.setSize (800, 700);
    component.readFile (png.getFile());
    EXPECT_EQ (component.runner->getMode(), scrivola::lsystemMode);
    // The code is compared after UTF-8 decoding, so the non-ASCII bytes must survive the export
    // and the restore intact.
    EXPECT_EQ (component.getDocument().getCode().getAllContent(), juce::String::fromUTF8 (expected.code.c_str()));
    EXPECT_EQ (component.resultsEditor->getText(), juce::String (expected.text));
    EXPECT_DOUBLE_EQ (component.angleSlider->getValue(), 22.5);
    EXPECT_DOUBLE_EQ (component.deviationSlider->getValue(), 0.25);
    EXPECT_TRUE (component.getDocument().isSeedLocked());
    EXPECT_EQ (component.getDocument().getSeed(), 4242u);
    // Sets the seed back to 0, unlocked, once the restored 4242 has been checked.
    component.setSeed (0, false);

    // A file without a making changes nothing.
    const juce::TemporaryFile plain (".png");
    {
        juce::FileOutputStream out (plain.getFile());
        ASSERT_TRUE (scrivola::writePng (juce::Image (juce::Image::RGB, 4, 4, true), out));
    }
    // Switching to Markov first lets a wrongful restore show as a mode change.
    component.setMode (scrivola::markovMode);
    const auto code = component.getDocument().getCode().getAllContent();
    // restoreExport returns false for a PNG with no making, and neither the mode nor the code may
    // change.
    EXPECT_FALSE (component.restoreExport (plain.getFile()));
    EXPECT_EQ (component.runner->getMode(), scrivola::markovMode);
    EXPECT_EQ (component.getDocument().getCode().getAllContent(), code);
    // The refusal is a modal box that appears only once messages are dispatched. The test closes
    // it so no modal component outlives the test.
    dispatchMessages();
    auto* box = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (box, nullptr); // the message that nothing was restored
    box->exitModalState (0);
    dispatchMessages();
}
} // namespace

namespace
{
// A movie export carries only the mode, the script and the seed. inspect therefore prints no angle
// or deviation, and its whole output can be compared.
TEST (Making, AnExportedMovieHoldsItsScriptAndSeed)
{
    const juce::TemporaryFile movie (".mov");
    const std::string script = "-- Gr\xc3\xbc\xc3\x9f" "e\nscreen(160, 120) show('hello', 0.2)\n";
    scrivola::ProgramRunner runner;
    runner.code = script;
    runner.seed = 99;
    runner.exportTo (movie.getFile().getFullPathName().toStdString());
    // exportTo's result is not checked here; a non-empty file is the sign that it wrote.
    ASSERT_GT (movie.getFile().getSize(), 0);

    const auto making = scrivola::readExportMaking (movie.getFile().getFullPathName().toStdString()).making;
    ASSERT_TRUE (making.has_value());
    EXPECT_EQ (making->mode, "program");
    EXPECT_EQ (making->code, script);
    // The seed field is optional, so 99 is wrapped to compare against it.
    EXPECT_EQ (making->seed, std::optional<unsigned int> (99));

    const auto shown = runCli ({ "inspect", movie.getFile().getFullPathName().toStdString() });
    ASSERT_EQ (shown.status, 0) << shown.err;
    EXPECT_EQ (shown.out, "mode: program\nseed: 99\ncode:\n" + script);

    MainContentComponent component;
    component.setSize (800, 700);
    // restoreExport is called directly here and returns true for a movie holding a making.
    ASSERT_TRUE (component.restoreExport (movie.getFile()));
    EXPECT_EQ (component.runner->getMode(), scrivola::programMode);
    EXPECT_EQ (component.getDocument().getCode().getAllContent(), juce::String::fromUTF8 (script.c_str()));
    EXPECT_EQ (component.getDocument().getSeed(), 99u);
    component.setSeed (0, false);
}
} // namespace
