// Text in eleven scripts, laid out, drawn by the scene and by the text turtle:
// the glyphs are HarfBuzz's own shaping of the same text and font, in the fonts
// that fontconfig finds for each script, and an OCR engine reads a movie frame back.
#include "engines/lsystem/TextTurtleGraphics.h"
#include "engines/program/Scene.h"
#include "modes/LSystemRunner.h"
#include "platform/TextLayout.h"
#include "platform/VectorDrawing.h"

#include "ScriptSamples.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace scriptsamples;

/** A glyph as drawn: its font's file and its index there. */
using Glyph = std::pair<std::string, int>;

std::string fileOf (const juce::Typeface::Ptr& typeface)
{
    const auto* shaped = dynamic_cast<const scrivola::ShapedTypeface*> (typeface.get());
    return shaped != nullptr ? shaped->getFile() : std::string ("(not shaped)");
}

/** HarfBuzz's glyph indices for the part of the text in the font, with the rest as context. */
std::vector<int> harfBuzzGlyphs (const std::string& fontFile, int faceIndex, const std::string& text, int start, int end)
{
    const auto output = run ({ "hb-shape", "--no-positions", "--no-clusters", "--no-glyph-names",
                               "--face-index=" + juce::String (faceIndex),
                               "--text-before=" + juce::String::fromUTF8 (text.data(), start),
                               "--text-after=" + juce::String::fromUTF8 (text.data() + end, (int) text.size() - end),
                               fontFile, juce::String::fromUTF8 (text.data() + start, end - start) });
    std::vector<int> glyphs;
    for (const auto& number : juce::StringArray::fromTokens (juce::String (output).retainCharacters ("0123456789|"), "|", ""))
        glyphs.push_back (number.getIntValue());
    return glyphs;
}

/** The line's glyphs in drawing order, those of whitespace left out as drawing leaves them out. */
std::vector<Glyph> visibleGlyphs (const scrivola::ShapedLine& line)
{
    std::vector<Glyph> glyphs;
    for (const auto& shapedRun : line.runs)
        for (const auto& glyph : shapedRun.glyphs)
            if (! juce::CharacterFunctions::isWhitespace (juce::CharPointer_UTF8 (line.text.data() + glyph.cluster).getAndAdvance()))
                glyphs.push_back ({ fileOf (shapedRun.typeface), (int) glyph.index });
    return glyphs;
}

std::vector<Glyph> recordedGlyphs (const scrivola::VectorDrawing& drawing)
{
    std::vector<Glyph> glyphs;
    for (const auto& glyph : drawing.getGlyphs())
        glyphs.push_back ({ fileOf (glyph.typeface), glyph.index });
    return glyphs;
}

scrivola::TextNode makeNode (const juce::String& text, float size)
{
    scrivola::TextNode node;
    node.text = text;
    node.size = size;
    node.colour = { 0, 0, 0, 1 };
    node.lifetime = 10;
    return node;
}

class Scripts : public ::testing::TestWithParam<Script>
{
};

}

TEST_P (Scripts, LaidOutAsHarfBuzzShapesTheTextInFontsThatHaveItsGlyphs)
{
    const auto line = scrivola::layOutLine (textOf (GetParam()));
    ASSERT_FALSE (line->runs.empty());
    for (const auto& shapedRun : line->runs)
    {
        const auto* typeface = dynamic_cast<const scrivola::ShapedTypeface*> (shapedRun.typeface.get());
        ASSERT_NE (typeface, nullptr);
        std::vector<int> glyphs;
        for (const auto& glyph : shapedRun.glyphs)
        {
            EXPECT_NE (glyph.index, 0u) << "a missing glyph in " << typeface->getFile();
            glyphs.push_back ((int) glyph.index);
        }
        EXPECT_EQ (glyphs, harfBuzzGlyphs (typeface->getFile(), typeface->getFaceIndex(), line->text,
                                           shapedRun.textStart, shapedRun.textEnd))
            << typeface->getFile();
    }
}

TEST_P (Scripts, MovieFramesDrawTheShapedGlyphs)
{
    scrivola::VectorDrawing drawing (1600, 400);
    makeNode (textOf (GetParam()), 80).drawFrame (drawing.getGraphics(), 1600, 400);
    EXPECT_EQ (recordedGlyphs (drawing), visibleGlyphs (*scrivola::layOutLine (textOf (GetParam()))));
}

TEST_P (Scripts, TheTurtleDrawsEachClusterShapedAsInTheWordInVisualOrder)
{
    scrivola::LSystemRunner runner;
    runner.numberParameters["angle"] = 90;
    scrivola::VectorDrawing drawing (2000, 400);
    runner.getGraphics().draw (&runner, drawing.getGraphics(), 2000, 400, textOf (GetParam()).toWideCharPointer(), 0);
    EXPECT_EQ (recordedGlyphs (drawing), visibleGlyphs (*scrivola::layOutLine (textOf (GetParam()))));
}

TEST_P (Scripts, AnOcrEngineReadsAMovieFrameBack)
{
    scrivola::Scene scene;
    scene.reset ({ 1, 1, 1, 1 });
    scene.add (std::make_shared<scrivola::TextNode> (makeNode (textOf (GetParam()), 72)));
    juce::Image frame (juce::Image::RGB, 1400, 240, false);
    scene.drawFrame (frame);

    EXPECT_EQ (readBack (frame, GetParam().ocrLanguage), textOf (GetParam()).removeCharacters (" "));
}

INSTANTIATE_TEST_SUITE_P (Table, Scripts, ::testing::ValuesIn (scripts),
                          [] (const ::testing::TestParamInfo<Script>& info) { return std::string (info.param.name); });

TEST (TextLayout, LatinTextKeepsTheWidthsOfJuceOwnMonospacedFont)
{
    const juce::Font font (juce::Font::getDefaultMonospacedFontName(), 30.0f, juce::Font::plain);
    const auto text = juce::String ("Scrivola, 1 2 3!");
    EXPECT_NEAR (scrivola::layOutLine (text)->getWidth (30.0f), font.getStringWidthFloat (text), 0.01f);
}

TEST (TextLayout, ClustersAreUserPerceivedCharacters)
{
    // e with a combining acute, a flag of two regional indicators, then b.
    const auto line = scrivola::layOutLine (juce::String::fromUTF8 ("e\xCC\x81\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7" "b"));
    EXPECT_EQ (line->clusterStarts, (std::vector<int> { 0, 3, 11, 12 }));
}

TEST (TextLayout, ASnapshotDrawsTheSameOnTwoThreadsAtOnce)
{
    scrivola::SceneSnapshot snapshot;
    for (const auto& script : scripts)
    {
        auto node = makeNode (textOf (script), 24);
        node.y = -0.9f + 0.16f * (float) snapshot.nodes.size();
        snapshot.nodes.push_back (node);
    }

    const auto draw = [&snapshot]
    {
        juce::Image image (juce::Image::RGB, 600, 400, true);
        juce::Graphics g (image);
        for (int i = 0; i < 20; ++i)
            snapshot.draw (g, image.getBounds());
        return image;
    };
    juce::Image first, second;
    std::thread other ([&] { second = draw(); });
    first = draw();
    other.join();

    const auto reference = draw();
    for (const auto& image : { first, second })
        for (int y = 0; y < reference.getHeight(); y += 3)
            for (int x = 0; x < reference.getWidth(); x += 3)
                ASSERT_EQ (image.getPixelAt (x, y), reference.getPixelAt (x, y)) << x << ", " << y;
}

TEST_P (Scripts, APdfWithRealTextKeepsTheTextSearchable)
{
    // The PDF maps the lam-alef ligature to its two letters in logical order, but
    // pdftotext turns them round as it reorders right-to-left text.
    if (std::string (GetParam().name) == "Persian")
        GTEST_SKIP() << "pdftotext reverses the letters of a right-to-left ligature";
    scrivola::VectorDrawing drawing (1600, 400);
    makeNode (textOf (GetParam()), 80).drawFrame (drawing.getGraphics(), 1600, 400);
    const auto file = juce::File::createTempFile (".pdf");
    ASSERT_TRUE (drawing.write (file.getFullPathName().toStdString(), scrivola::VectorFormat::pdf, scrivola::GlyphStyle::text).wasOk());
    const auto text = run ({ "pdftotext", file.getFullPathName(), "-" });
    file.deleteFile();
    // pdftotext marks right-to-left text with an embedding and its end (U+202B, U+202C).
    const auto read = juce::String::fromUTF8 (text.c_str()).removeCharacters (juce::String::fromUTF8 (" \t\r\n\f\u202b\u202c"));
    EXPECT_EQ (read, textOf (GetParam()).removeCharacters (" "));
}
