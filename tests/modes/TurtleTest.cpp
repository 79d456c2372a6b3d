// The text turtle: the path, the fit into the area, the glyphs, the PNG export.
#include "core/TextConversion.h"
#include "engines/lsystem/LSystem.h"
#include "engines/lsystem/PngWriter.h"
#include "engines/lsystem/TextTurtleGraphics.h"
#include "modes/LSystemRunner.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdlib>

using scrivola::TextTurtleGraphics;
using scrivola::TurtleState;

namespace
{

// Expected headings are in radians, so a quarter turn is pi / 2 and the half turn of "|" is pi.
constexpr float pi = juce::MathConstants<float>::pi;

// Pairs an LSystemRunner with the text turtle reached through it. The runner is what beginPass and
// draw receive, so the angle and deviation set on it are the ones those passes see.
struct Turtle
{
    // The angle is in degrees: the path cases at 90 expect headings of pi / 2. The defaults, 60
    // with no deviation, give the unvaried turns that most tests rely on.
    explicit Turtle (double angle = 60, double deviation = 0)
    {
        runner.numberParameters["angle"] = angle;
        runner.numberParameters["angleDeviation"] = deviation;
    }

    /** Walks the text without drawing in a width x height area; returns the state
        before each glyph, where that glyph would be drawn. */
    std::vector<TurtleState> walk (const std::wstring& text, int width = 1000, int height = 1000)
    {
        // A one-pixel image, there only to supply the Graphics that beginPass and
        // interpretCharacter take; the false passed below marks the walk as one that draws
        // nothing.
        juce::Image scratch (juce::Image::RGB, 1, 1, true);
        juce::Graphics g (scratch);
        // Puts the turtle back at its start. In a 1000 x 1000 area that is the centre, heading 0,
        // size 250, as every path case's first glyph shows.
        turtle().beginPass (&runner, g, width, height, 0, 0, 1);

        std::vector<TurtleState> glyphs;
        for (const auto c : text)
        {
            // The listed characters are commands and get no glyph. Every other character, blanks
            // and newlines included, records the state before it is interpreted, which is where
            // that glyph would stand.
            if (std::wstring (L"+-|<>[]").find (c) == std::wstring::npos)
                glyphs.push_back (turtle().getState());
            turtle().interpretCharacter (g, c, false);
        }
        return glyphs;
    }

    /** The text drawn on white. */
    juce::Image draw (const std::wstring& text, int width = 1000, int height = 1000)
    {
        // Cleared to white so that inkBounds sees only what the turtle draws.
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        turtle().draw (&runner, g, width, height, text, 0);
        return image;
    }

    // Returns the runner's own graphics object, so getState and getBounds after walk or draw
    // report that last pass.
    TextTurtleGraphics& turtle() { return runner.getGraphics(); }

    scrivola::LSystemRunner runner;
};

/** The smallest rectangle holding every pixel that is not white. */
juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // The bounds start inverted so that the first non-white pixel sets all four; right stays at -1
    // when no pixel differs.
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixels.getPixelColour (x, y) != juce::Colours::white)
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }

    // Right and bottom are exclusive, hence the + 1: a single ink pixel at (3, 4) gives the
    // rectangle (3, 4, 1, 1). No ink gives an empty rectangle, which the tests check with isEmpty.
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

void expectState (const TurtleState& actual, const TurtleState& expected, const std::string& what)
{
    // Positions and sizes are compared to a hundredth of a unit, headings to 1e-5 radians.
    EXPECT_NEAR (actual.x, expected.x, 0.01) << what;
    EXPECT_NEAR (actual.y, expected.y, 0.01) << what;
    EXPECT_NEAR (actual.heading, expected.heading, 1e-5) << what;
    EXPECT_NEAR (actual.size, expected.size, 0.01) << what;
}

// bounds holds the expected getBounds as x, y, width and height. The expected boxes reach each
// point the turtle visits, widened on every side by its size there. In "pop restores size and
// heading" the branch ends at (500, 650) with size 150, so the bottom is 650 + 150 = 800, that is
// y 250 plus height 550.
struct PathCase
{
    const char* name;
    std::wstring text;
    double angle;
    std::vector<TurtleState> glyphs;  // where each glyph is drawn
    TurtleState end;
    juce::Rectangle<float> bounds;
};

// A positive turn makes y grow, so "F+F at 90" ends at (750, 750) and "F-F" ends at (750, 250).
// "]" on an empty stack changes nothing, and "|" turns by pi even with the angle at 60.
TEST (Turtle, WalksThePathOfTheText)
{
    // The turtle starts at the centre of the 1000 x 1000 area, heading right, glyph size 250.
    const PathCase cases[] = {
        { "empty", L"", 60, {}, { 500, 500, 0, 250 }, { 250, 250, 500, 500 } },
        { "F", L"F", 60, { { 500, 500, 0, 250 } }, { 750, 500, 0, 250 }, { 250, 250, 750, 500 } },
        { "F+F at 90", L"F+F", 90, { { 500, 500, 0, 250 }, { 750, 500, pi / 2, 250 } },
          { 750, 750, pi / 2, 250 }, { 250, 250, 750, 750 } },
        { "F-F at 90", L"F-F", 90, { { 500, 500, 0, 250 }, { 750, 500, -pi / 2, 250 } },
          { 750, 250, -pi / 2, 250 }, { 250, 0, 750, 750 } },
        { "[F]F", L"[F]F", 60, { { 500, 500, 0, 250 }, { 500, 500, 0, 250 } }, { 750, 500, 0, 250 }, { 250, 250, 750, 500 } },
        { "half turn", L"F|F", 60, { { 500, 500, 0, 250 }, { 750, 500, pi, 250 } }, { 500, 500, pi, 250 }, { 250, 250, 750, 500 } },
        { "angle 0 turns nothing", L"+-F", 0, { { 500, 500, 0, 250 } }, { 750, 500, 0, 250 }, { 250, 250, 750, 500 } },
        { "pop on empty stack", L"]F", 60, { { 500, 500, 0, 250 } }, { 750, 500, 0, 250 }, { 250, 250, 750, 500 } },
        { "blanks step too", L" \n", 60, { { 500, 500, 0, 250 }, { 750, 500, 0, 250 } }, { 1000, 500, 0, 250 }, { 250, 250, 1000, 500 } },
        { "smaller step", L"<F>F", 60, { { 500, 500, 0, 150 }, { 650, 500, 0, 250 } }, { 900, 500, 0, 250 }, { 250, 250, 900, 500 } },
        { "pop restores size and heading", L"[<+F]F", 90, { { 500, 500, pi / 2, 150 }, { 500, 500, 0, 250 } },
          { 750, 500, 0, 250 }, { 250, 250, 750, 550 } },
    };

    for (const auto& c : cases)
    {
        // A fresh Turtle for each case, so no state or stack carries over between cases.
        Turtle turtle (c.angle);
        const auto glyphs = turtle.walk (c.text);

        // ASSERT, because the loop below indexes both vectors by the same position.
        ASSERT_EQ (glyphs.size(), c.glyphs.size()) << c.name;
        for (size_t i = 0; i < glyphs.size(); ++i)
            expectState (glyphs[i], c.glyphs[i], std::string (c.name) + " glyph " + std::to_string (i));

        // The end state includes the step of the last glyph: after F from the centre, x is 750.
        expectState (turtle.turtle().getState(), c.end, std::string (c.name) + " end");
        const auto bounds = turtle.turtle().getBounds();
        EXPECT_NEAR (bounds.getX(), c.bounds.getX(), 0.01) << c.name;
        EXPECT_NEAR (bounds.getY(), c.bounds.getY(), 0.01) << c.name;
        EXPECT_NEAR (bounds.getRight(), c.bounds.getRight(), 0.01) << c.name;
        EXPECT_NEAR (bounds.getBottom(), c.bounds.getBottom(), 0.01) << c.name;
    }
}

TEST (Turtle, ShrinksToAMinimumAndGrowsWithoutBound)
{
    Turtle turtle;
    // An empty walk runs beginPass, leaving the size at its start value of 250 before the
    // shrinking begins.
    turtle.walk (L"");

    // Each "<" multiplies the size by 0.6: 250 to 150 to 90 and so on. After 6.9984 the next step,
    // about 4.2, would fall below the floor of 5, where the size then stays.
    const float expected[] = { 150, 90, 54, 32.4f, 19.44f, 11.664f, 6.9984f, 5, 5, 5 };
    juce::Image scratch (juce::Image::RGB, 1, 1, true);
    juce::Graphics g (scratch);

    for (const auto size : expected)
    {
        turtle.turtle().interpretCharacter (g, L'<', false);
        EXPECT_NEAR (turtle.turtle().getState().size, size, 1e-3);
    }

    turtle.turtle().interpretCharacter (g, L'>', false);
    // ">" divides by 0.6 with no ceiling, so from 5 it gives 8.333.
    EXPECT_NEAR (turtle.turtle().getState().size, 5 / 0.6, 1e-3);
}

TEST (Turtle, TurnsDeviateRandomlyWithinTheGivenFraction)
{
    constexpr double deviation = 0.25;
    constexpr int turns = 200;
    const std::wstring text (turns, L'+');

    // Runs 200 turns of 90° from a given seed and collects the heading after each turn.
    const auto headings = [&] (unsigned seed)
    {
        Turtle turtle (90, deviation);
        // Reseeded before the pass, so two calls with the same seed must give identical sequences,
        // as the last check requires.
        turtle.turtle().random.reseed (seed);
        juce::Image scratch (juce::Image::RGB, 1, 1, true);
        juce::Graphics g (scratch);
        turtle.turtle().beginPass (&turtle.runner, g, 100, 100, 0, 0, 1);

        std::vector<float> result;
        for (const auto c : text)
        {
            turtle.turtle().interpretCharacter (g, c, false);
            result.push_back (turtle.turtle().getState().heading);
        }
        return result;
    };

    const auto first = headings (7);
    // previous starts at the start heading 0. smallest starts at 10 radians, above any possible
    // step, and largest at 0.
    float previous = 0, smallest = 10, largest = 0;
    for (const auto heading : first)
    {
        // A step is the difference of successive headings. This relies on headings adding up
        // without being wrapped into a range: a wrap would show as a negative step and fail the
        // lower bound.
        const auto step = heading - previous;
        smallest = std::min (smallest, step);
        largest = std::max (largest, step);
        previous = heading;
    }

    // With the turn of pi / 2 varied by a quarter, each step must lie between about 1.178 and
    // 1.963 radians. The 1e-3 allows for float rounding in headings that climb to about 314
    // radians.
    EXPECT_GE (smallest, pi / 2 * (1 - deviation) - 1e-3);
    EXPECT_LT (largest, pi / 2 * (1 + deviation) + 1e-3);
    EXPECT_GT (largest - smallest, pi / 2 * deviation); // the turns really vary
    EXPECT_EQ (headings (7), first);                    // from the C library's generator
}

TEST (Turtle, FitsThePathIntoTheAreaCentred)
{
    // An empty text: the 500 x 500 start square fills the height of a wide area.
    Turtle empty;
    // The 500 x 500 square scales by 600 / 500 = 1.2 to 600 x 600 and is centred across 1000,
    // leaving (1000 - 600) / 2 = 200 on each side.
    empty.draw (L"", 1000, 600);
    const auto square = empty.turtle().getBounds();
    // toArea maps turtle coordinates into the area as the last draw fitted them.
    EXPECT_EQ (empty.turtle().toArea (square.getTopLeft()), juce::Point<float> (200, 0));
    EXPECT_EQ (empty.turtle().toArea (square.getBottomRight()), juce::Point<float> (800, 600));

    // F: a 750 x 500 box fills the width of a square area and is centred vertically.
    Turtle f;
    f.draw (L"F", 1000, 1000);
    const auto box = f.turtle().getBounds();
    const auto topLeft = f.turtle().toArea (box.getTopLeft());
    const auto bottomRight = f.turtle().toArea (box.getBottomRight());
    EXPECT_NEAR (topLeft.x, 0, 0.01);
    // The 750 x 500 box scales by 1000 / 750 to 1000 x 666.7, leaving (1000 - 666.7) / 2 = 166.7,
    // that is 1000 / 6, above and below.
    EXPECT_NEAR (topLeft.y, 1000 / 6.0, 0.01);
    EXPECT_NEAR (bottomRight.x, 1000, 0.01);
    EXPECT_NEAR (bottomRight.y, 5000 / 6.0, 0.01);
}

/** True when the box of the path just drawn lies inside a width x height area. */
bool drawnPathFits (const TextTurtleGraphics& turtle, int width, int height)
{
    // Half a pixel allows for rounding in the mapping of the box's corners.
    constexpr float tolerance = 0.5f;
    const auto box = turtle.getBounds();
    const auto topLeft = turtle.toArea (box.getTopLeft());
    const auto bottomRight = turtle.toArea (box.getBottomRight());
    return topLeft.x >= -tolerance && topLeft.y >= -tolerance
           && bottomRight.x <= width + tolerance && bottomRight.y <= height + tolerance;
}

TEST (Turtle, FitsADeviatingPathAsItIsDrawn)
{
    // The snowflake of the examples, its turns deviating by a fifth.
    const auto snowflake = scrivola::LSystem::parse (L"snow = snow-snow++snow-snow;");
    // Sets the starting text; each iterate then rewrites every "snow" by the rule.
    snowflake->text = "snow++snow++snow";

    for (int generation = 1; generation <= 4; ++generation)
    {
        snowflake->iterate();
        const auto what = "generation " + std::to_string (generation);
        const auto text = scrivola::toWide (snowflake->text);

        // A deviation of 0.2 varies each turn, so the box checked is that of the turns taken in
        // this same draw.
        Turtle window (60, 0.2);
        window.draw (text, 600, 400);
        EXPECT_TRUE (drawnPathFits (window.turtle(), 600, 400)) << what << " in the window";

        if (generation % 2 == 1)
            continue; // an image of up to 10000 pixels a side takes a while
        Turtle exported (60, 0.2);
        juce::Image image;
        // renderImage chooses the image size itself, and the fit is checked against whatever size
        // it chose.
        ASSERT_TRUE (exported.turtle().renderImage (&exported.runner, text, image).wasOk()) << what;
        EXPECT_TRUE (drawnPathFits (exported.turtle(), image.getWidth(), image.getHeight())) << what << " in the image";
    }
}

TEST (Turtle, DrawsGlyphsUprightOnTheBaselineAndTurnedClockwise)
{
    // F stands on the baseline through the start, left of the centre: the start
    // lies a third of the way across the fitted 750 x 500 box.
    const auto upright = inkBounds (Turtle().draw (L"F"));
    ASSERT_FALSE (upright.isEmpty()) << "no glyph was drawn";
    // The start's y of 500 is the baseline, so the ink may reach at most a couple of pixels below
    // it.
    EXPECT_LE (upright.getBottom(), 502);
    EXPECT_GT (upright.getHeight(), 100);
    // The fitted box puts the start at (500 - 250) × 4/3 ≈ 333 across, and the glyph's ink is
    // expected to be centred there, well left of the middle.
    EXPECT_NEAR (upright.getCentreX(), 333, 15);
    EXPECT_LT (upright.getRight(), 500);

    // Turned a quarter turn clockwise, the glyph's top points right of the path,
    // which now runs downwards through the middle of the area.
    const auto turned = inkBounds (Turtle (90).draw (L"+F"));
    ASSERT_FALSE (turned.isEmpty()) << "no glyph was drawn";
    EXPECT_GE (turned.getX(), 498);
    EXPECT_GT (turned.getWidth(), 100);
    EXPECT_GT (turned.getHeight(), turned.getWidth() / 2);

    // [F]F draws both glyphs in one place.
    EXPECT_EQ (inkBounds (Turtle().draw (L"[F]F")), upright);
}

TEST (Turtle, DrawsNothingWhereThereIsNoRoomOrNoFiniteSize)
{
    // Two hundred ">" take the glyph size beyond the range of floats.
    const auto runaway = std::wstring (200, L'>') + L"FF";
    // 250 divided by 0.6 two hundred times is about 6 × 10^46, past the largest float, near 3.4 ×
    // 10^38. The second draw fails for lack of room: a zero-sized area.
    EXPECT_TRUE (inkBounds (Turtle().draw (runaway)).isEmpty());
    EXPECT_TRUE (inkBounds (Turtle().draw (L"F", 0, 0)).isEmpty());
}

struct ImageSizeCase
{
    const char* name;
    std::wstring text;
    double angle;
    int width, height;
};

TEST (Turtle, ExportImagesHaveTenPixelsPerUnitAndNoSideAboveTenThousand)
{
    // Ten pixels per unit, so the 500 x 500 start square gives 5000 x 5000 and F's 750 x 500 box
    // gives 7500 x 5000. Longer lines are scaled down until their long side is 10000, and the
    // other side shrinks with them. At 30000 glyphs that other side would come to about 0.67
    // pixels, and one pixel is still kept.
    const ImageSizeCase cases[] = {
        { "empty", L"", 60, 5000, 5000 },
        { "F", L"F", 60, 7500, 5000 },
        { "long line", std::wstring (100, L'F'), 60, 10000, 196 },
        { "long upright line", L"+" + std::wstring (100, L'F'), 90, 196, 10000 },
        { "very long line keeps a pixel", std::wstring (30000, L'F'), 60, 10000, 1 },
    };

    for (const auto& c : cases)
    {
        Turtle turtle (c.angle);
        juce::Image image;
        ASSERT_TRUE (turtle.turtle().renderImage (&turtle.runner, c.text, image).wasOk()) << c.name;
        EXPECT_EQ (image.getWidth(), c.width) << c.name;
        EXPECT_EQ (image.getHeight(), c.height) << c.name;
    }

    Turtle turtle;
    juce::Image image;
    // The glyph size overflows as in the test above, and the export must fail with this message
    // instead of producing an image.
    const auto runaway = turtle.turtle().renderImage (&turtle.runner, std::wstring (200, L'>') + L"F", image);
    EXPECT_TRUE (runaway.failed());
    EXPECT_EQ (runaway.getErrorMessage(), "the drawing grows too large to be exported");
}

juce::MemoryBlock readBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

TEST (Turtle, PngHoldsEveryPixelExactly)
{
    // Every channel value in several combinations, and a width that is not a multiple of anything.
    juce::Image image (juce::Image::RGB, 257, 31, false);
    // Red runs through 0..255 with x and wraps back to 0 at x = 256. Green is x × y cut to a byte.
    // Blue falls from 255 by 8 per row, down to 15.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> (x), static_cast<juce::uint8> (x * y),
                                                  static_cast<juce::uint8> (255 - y * 8)));

    juce::MemoryOutputStream png;
    ASSERT_TRUE (scrivola::writePng (image, png));

    // The input stream reads png's buffer without copying it, so png must live until decoding is
    // done.
    juce::MemoryInputStream in (png.getData(), png.getDataSize(), false);
    const auto decoded = juce::PNGImageFormat().decodeImage (in);
    ASSERT_TRUE (decoded.isValid());
    ASSERT_EQ (decoded.getBounds(), image.getBounds());

    // ASSERT stops at the first mismatch instead of reporting thousands of them.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (decoded.getPixelAt (x, y), image.getPixelAt (x, y)) << x << ", " << y;
}

/** Takes a given number of bytes, then refuses every further write, as a full disk would. */
class FillingStream : public juce::OutputStream
{
public:
    // room counts down the bytes still allowed; taken counts up what was accepted and is reported
    // by getPosition.
    explicit FillingStream (size_t capacity) : room (capacity) {}

    bool write (const void*, size_t size) override
    {
        // A write that does not fit entirely is refused whole and takes none of the room.
        if (size > room)
            return false;
        room -= size;
        taken += static_cast<juce::int64> (size);
        return true;
    }

    void flush() override {}
    // Seeking is refused, so the stream accepts appending only.
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return taken; }

private:
    size_t room;
    juce::int64 taken = 0;
};

TEST (Turtle, PngReportsAStreamThatFillsUp)
{
    // Noise, so that the image data runs over several writes.
    juce::Image image (juce::Image::RGB, 300, 200, false);
    juce::Random random (7);
    // Seeded noise, so the PNG's size is the same on every run; each pixel is made opaque because
    // the image is RGB.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour (static_cast<juce::uint32> (random.nextInt())).withAlpha (1.0f));

    juce::MemoryOutputStream whole;
    // This unrestricted write gives the full size that the capacities below are derived from.
    ASSERT_TRUE (scrivola::writePng (image, whole));

    // Full before the signature, inside the header, inside the image data, one byte short of the end.
    for (const size_t capacity : { size_t (0), size_t (20), whole.getDataSize() / 2, whole.getDataSize() - 1 })
    {
        FillingStream full (capacity);
        // writePng must report the refused write through its result.
        EXPECT_FALSE (scrivola::writePng (image, full)) << "room for " << capacity << " bytes";
    }

    // Exactly the full size fits, so the same image writes the same number of bytes into both
    // streams.
    FillingStream roomy (whole.getDataSize());
    EXPECT_TRUE (scrivola::writePng (image, roomy));
}

TEST (Turtle, WritesAnEmptyTextAsAWhitePng)
{
    const juce::TemporaryFile file (".png");
    Turtle turtle;
    ASSERT_TRUE (turtle.turtle().writeImage (&turtle.runner, L"", file.getFile().getFullPathName().toStdString()).wasOk());

    const auto image = juce::ImageFileFormat::loadFrom (file.getFile());
    ASSERT_TRUE (image.isValid());
    // An empty text exports the 5000 x 5000 start square, and no pixel in it differs from white.
    EXPECT_EQ (image.getWidth(), 5000);
    EXPECT_EQ (image.getHeight(), 5000);
    EXPECT_TRUE (inkBounds (image).isEmpty());
}

TEST (Turtle, ReplacesAnExistingFileWithTheNewImage)
{
    const juce::TemporaryFile fresh (".png"), existing (".png");
    // Three megabytes of zeros; any of it left after the new image would make the file's bytes
    // differ from the fresh export.
    const juce::MemoryBlock junk (3'000'000, true);
    ASSERT_TRUE (existing.getFile().replaceWithData (junk.getData(), junk.getSize()));

    Turtle turtle;
    ASSERT_TRUE (turtle.turtle().writeImage (&turtle.runner, L"F", fresh.getFile().getFullPathName().toStdString()).wasOk());
    ASSERT_TRUE (turtle.turtle().writeImage (&turtle.runner, L"F", existing.getFile().getFullPathName().toStdString()).wasOk());

    EXPECT_EQ (readBytes (existing.getFile()), readBytes (fresh.getFile()));
    // The replaced file also decodes to an image that has ink in it.
    EXPECT_FALSE (inkBounds (juce::ImageFileFormat::loadFrom (existing.getFile())).isEmpty());
}

TEST (Turtle, ReportsAnImageThatCannotBeWritten)
{
    // A temporary name turned into a folder for the cases below; the folder is removed with its
    // contents at the end.
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    Turtle turtle;

    const auto missingFolder = folder.getFile().getChildFile ("missing").getChildFile ("x.png");
    const auto unopened = turtle.turtle().writeImage (&turtle.runner, L"F", missingFolder.getFullPathName().toStdString());
    EXPECT_TRUE (unopened.failed());
    // The message starts with the full path of the file that could not be written.
    EXPECT_TRUE (unopened.getErrorMessage().startsWith ("cannot write " + missingFolder.getFullPathName()));

    // A folder in the way is left as it was.
    const auto inTheWay = folder.getFile().getChildFile ("taken.png");
    // A directory with a file inside stands where the image would go.
    ASSERT_TRUE (inTheWay.createDirectory());
    ASSERT_TRUE (inTheWay.getChildFile ("keep").replaceWithText ("kept"));
    // Writing over that directory must fail and leave its contents as they were.
    EXPECT_TRUE (turtle.turtle().writeImage (&turtle.runner, L"F", inTheWay.getFullPathName().toStdString()).failed());
    EXPECT_EQ (inTheWay.getChildFile ("keep").loadFileAsString(), "kept");
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "the temporary file was left behind";

    // A drawing that cannot be rendered leaves an existing file as it was.
    const auto existing = folder.getFile().getChildFile ("old.png");
    ASSERT_TRUE (existing.replaceWithText ("old"));
    // Two hundred ">" make a drawing that cannot be rendered, so the write fails and the old file
    // keeps its text.
    EXPECT_TRUE (turtle.turtle().writeImage (&turtle.runner, std::wstring (200, L'>') + L"F", existing.getFullPathName().toStdString()).failed());
    EXPECT_EQ (existing.loadFileAsString(), "old");
    // The folder now holds just taken.png and old.png, so neither failure left a temporary file
    // behind.
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);

    // Removes the folder together with everything written into it.
    folder.getFile().deleteRecursively();
}

} // namespace
