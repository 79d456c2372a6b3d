// The text scene: aging, drawing order, placement, and text that really draws.
#include "engines/program/Scene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace
{
const scrivola::SceneColour white { 1, 1, 1, 1 };
const scrivola::SceneColour red { 1, 0, 0, 1 };
const scrivola::SceneColour blue { 0, 0, 1, 1 };
// Used where a test counts every pixel of an area, so the count does not depend on letter shapes.
const juce::String fullBlock = juce::String::fromUTF8 ("\xE2\x96\x88"); // fills its whole cell

// Defaults of size 60 and a ten-second lifetime keep a node alive through any test that does not
// age the scene on purpose.
std::shared_ptr<scrivola::TextNode> makeNode (const juce::String& text, float x, float y, scrivola::SceneColour colour,
                                         float size = 60.0f, float lifetime = 10.0f)
{
    auto node = std::make_shared<scrivola::TextNode>();
    node->text = text;
    node->x = x;
    node->y = y;
    node->colour = colour;
    node->size = size;
    node->lifetime = lifetime;
    return node;
}


/** Number of pixels in the area whose colour is close to the given one. */
int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // A pixel counts when red, green and blue are each within 39 of the target; alpha is not
    // compared. Against black, (30, 30, 30) counts and (40, 0, 0) does not.
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (std::abs (pixel.getRed() - colour.getRed()) < 40 && std::abs (pixel.getGreen() - colour.getGreen()) < 40
                && std::abs (pixel.getBlue() - colour.getBlue()) < 40)
                ++count;
        }
    return count;
}

class SceneTest : public ::testing::Test
{
protected:
    // Each test starts from reset with a white background.
    void SetUp() override { scene.reset (white); }

    // The image is cleared and the scene draws into its full bounds, so position (0, 0) lands at
    // pixel (100, 50) in the default 200 by 100 image.
    juce::Image drawOnScreen (int width = 200, int height = 100)
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::Graphics g (image);
        scene.draw (g, image.getBounds());
        return image;
    }

    scrivola::Scene scene;
};
}

TEST_F (SceneTest, ANodeLivingTwentiethsOfASecondSurvivesOneTimerStepButNotTwo)
{
    // One step of 1/30 s is about 0.033, below the 0.05 lifetime; after two steps the age is about
    // 0.067 and the node must be gone.
    scene.add (makeNode ("short", 0, 0, red, 30.0f, 0.05f));
    scene.update (1.0f / 30.0f);
    EXPECT_EQ (scene.size(), 1);
    scene.update (1.0f / 30.0f);
    EXPECT_EQ (scene.size(), 0);
}

TEST_F (SceneTest, WhileAMovieOwnsTheClockOnlyMovieFramesAgeTheScene)
{
    scene.add (makeNode ("short", 0, 0, red, 30.0f, 0.05f));
    scene.setMovieOwnsClock (true);
    scene.update (1.0f);
    EXPECT_EQ (scene.size(), 1);
    // A one-second movie step is far past the 0.05 s lifetime, so this single call decides whether
    // movie frames age the scene.
    scene.updateForMovie (1.0f);
    EXPECT_EQ (scene.size(), 0);
    scene.setMovieOwnsClock (false);
}

TEST_F (SceneTest, RemovingAnUnknownNumberChangesNothing)
{
    const int first = scene.add (makeNode ("a", 0, 0, red));
    const int second = scene.add (makeNode ("b", 0, 0, red));
    EXPECT_GT (second, first);
    // Numbers grow with each add, so one 1000 above the last cannot name a live node.
    scene.remove (second + 1000);
    EXPECT_EQ (scene.size(), 2);
    scene.remove (first);
    EXPECT_EQ (scene.size(), 1);
}

TEST_F (SceneTest, AnEmptySceneDrawsOnlyItsBackground)
{
    // Pure green matches juce::Colours::lime, (0, 255, 0), so all 20,000 pixels must count.
    scene.setBackground ({ 0, 1, 0, 1 });
    const auto image = drawOnScreen();
    EXPECT_EQ (countPixels (image, image.getBounds(), juce::Colours::lime), image.getWidth() * image.getHeight());
}

TEST_F (SceneTest, TextReallyDrawsAtItsPoint)
{
    scene.add (makeNode ("hi", 0, 0, { 0, 0, 0, 1 }, 40.0f));
    const auto image = drawOnScreen();

    // The baseline runs through the centre; the letters stand above it.
    EXPECT_GT (countPixels (image, { 80, 20, 40, 30 }, juce::Colours::black), 50);
    // The left 60 and right 60 columns stay free: "hi" at size 40 fits within the middle 80
    // pixels.
    EXPECT_EQ (countPixels (image, { 0, 0, 60, 100 }, juce::Colours::black), 0);
    EXPECT_EQ (countPixels (image, { 140, 0, 60, 100 }, juce::Colours::black), 0);
}

TEST_F (SceneTest, LaterNodesAreDrawnOnTop)
{
    scene.add (makeNode (fullBlock, 0, 0, red));
    scene.add (makeNode (fullBlock, 0, 0, blue));
    const auto image = drawOnScreen();
    // All 100 pixels of the 10 by 10 square around the centre must be blue and no red may show
    // anywhere, so the blue block covers the red one exactly.
    EXPECT_EQ (countPixels (image, { 95, 35, 10, 10 }, juce::Colours::blue), 100);
    EXPECT_EQ (countPixels (image, image.getBounds(), juce::Colours::red), 0);
}

TEST_F (SceneTest, CornersOfTheDrawingArea)
{
    // (-1, -1): the baseline centre at the top-left corner, so only the part below the
    // baseline shows there; (1, 1): the text stands left of and above the bottom-right corner.
    scene.add (makeNode (fullBlock, -1, -1, red, 40.0f));
    scene.add (makeNode (fullBlock, 1, 1, blue, 40.0f));
    const auto image = drawOnScreen();

    // At (-1, -1) only a sliver below the baseline shows, so a few of the 15 corner pixels
    // suffice; nothing red may reach the strip from y 20 to 40.
    EXPECT_GT (countPixels (image, { 0, 0, 5, 3 }, juce::Colours::red), 10);
    EXPECT_EQ (countPixels (image, { 0, 20, 40, 20 }, juce::Colours::red), 0);
    // The bottom-right 5 by 10 patch must be fully blue, all 50 pixels, while the top-right
    // quarter holds none.
    EXPECT_EQ (countPixels (image, { 195, 90, 5, 10 }, juce::Colours::blue), 50);
    EXPECT_EQ (countPixels (image, { 100, 0, 100, 50 }, juce::Colours::blue), 0);
}

TEST_F (SceneTest, MovieFramesCentreTheTextOnItsPointInBothDirections)
{
    scene.add (makeNode ("hi", 0, 0, { 0, 0, 0, 1 }, 40.0f));
    juce::Image frame (juce::Image::RGB, 200, 100, false);
    scene.drawFrame (frame);

    const int above = countPixels (frame, { 60, 0, 80, 50 }, juce::Colours::black);
    const int below = countPixels (frame, { 60, 50, 80, 50 }, juce::Colours::black);
    EXPECT_GT (above, 30);
    EXPECT_GT (below, 30);
    // The halves, split at y 50, must differ by less than a quarter of their sum: 40 and 50 black
    // pixels pass (10 < 22), 20 and 60 fail (40 > 20).
    EXPECT_LT (std::abs (above - below), (above + below) / 4);
    EXPECT_EQ (countPixels (frame, { 0, 0, 60, 100 }, juce::Colours::black), 0);
}

TEST_F (SceneTest, RotationTurnsClockwiseOnScreenAndCounterclockwiseInMovieFrames)
{
    // A long bar turned by 45 degrees: on screen its right end goes down.
    const juce::String bar = juce::String::repeatedString (fullBlock, 10);
    // Ten full blocks at size 30 give a bar long enough to reach the 20-pixel sample squares,
    // whose centres lie about 57 pixels from the image centre along the diagonal.
    auto node = makeNode (bar, 0, 0, { 0, 0, 0, 1 }, 30.0f);
    node->rotation = 45.0f;
    scene.add (node);

    const auto screen = drawOnScreen (200, 200);
    // Clockwise on screen puts the bar's right part below and right of the centre, and none of it
    // above right.
    EXPECT_GT (countPixels (screen, { 130, 130, 20, 20 }, juce::Colours::black), 100);
    EXPECT_EQ (countPixels (screen, { 130, 50, 20, 20 }, juce::Colours::black), 0);

    juce::Image frame (juce::Image::RGB, 200, 200, false);
    scene.drawFrame (frame);
    // The same node in a movie frame turns the other way, into the upper-right square.
    EXPECT_GT (countPixels (frame, { 130, 50, 20, 20 }, juce::Colours::black), 100);
    EXPECT_EQ (countPixels (frame, { 130, 130, 20, 20 }, juce::Colours::black), 0);
}

TEST_F (SceneTest, ScreenColoursWrapAboveOneWhileFrameColoursAreClamped)
{
    const scrivola::SceneColour bright { 1.5f, 0.5f, 2.0f, 1 };
    // Screen channels keep the low byte of value times 255: 1.5 gives 382, low byte 126; 0.5 gives
    // 127; 2.0 gives 510, low byte 254. Frame channels clamp 1.5 and 2.0 to 1.
    EXPECT_EQ (bright.toScreenColour(), juce::Colour ((juce::uint8) 126, (juce::uint8) 127, (juce::uint8) 254, 1.0f));
    EXPECT_EQ (bright.toFrameColour(), juce::Colour::fromFloatRGBA (1.0f, 0.5f, 1.0f, 1.0f));
}

TEST_F (SceneTest, NodesWithUnusableNumbersAreLeftOutAndTheRestStillDraws)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // NaN and infinity are unusable outright; 1e30 and 2e5 are finite but far outside the -1 to 1
    // span of the drawing area.
    for (const auto& [x, y] : std::vector<std::pair<float, float>> { { nan, 0 }, { 0, inf }, { 1e30f, -1e30f }, { 2e5f, 0 } })
        scene.add (makeNode ("far", x, y, red));

    auto turned = makeNode ("turned", 0, 0, red);
    turned->rotation = inf;
    scene.add (turned);
    auto unsized = makeNode ("unsized", 0, 0, red, nan);
    scene.add (unsized);
    // One well-formed black node must still draw, so the bad nodes are skipped one by one rather
    // than ending the whole draw.
    scene.add (makeNode ("HH", 0, 0, { 0, 0, 0, 1 }, 40.0f));

    const auto image = drawOnScreen();
    EXPECT_EQ (countPixels (image, image.getBounds(), juce::Colours::red), 0);
    EXPECT_GT (countPixels (image, { 60, 10, 80, 45 }, juce::Colours::black), 50);

    juce::Image frame (juce::Image::RGB, 200, 100, false);
    scene.drawFrame (frame);
    EXPECT_EQ (countPixels (frame, frame.getBounds(), juce::Colours::red), 0);
    EXPECT_GT (countPixels (frame, { 60, 20, 80, 60 }, juce::Colours::black), 50);
}

// The show window paints a snapshot while an export of the frame shown draws the same
// one on its own thread: text that no other test lays out makes both threads lay it out,
// find its fonts and fill the glyph caches at once.
TEST (SceneSnapshot, TwoThreadsDrawingOneSnapshotAtOnceEachDrawItWhole)
{
    scrivola::SceneSnapshot snapshot;
    snapshot.hasBackground = true;
    snapshot.background = white;
    for (int i = 0; i < 6; ++i)
    {
        // Each node differs in text, position, size and rotation, and i is appended so no two
        // texts are equal.
        auto node = *makeNode (juce::String::fromUTF8 ("F\xC3\xA4" "den \xD8\xB6\xD9\x88\xD8\xA1 \xE5\x85\x89 ") + juce::String (i),
                               -0.6f + 0.25f * (float) i, -0.7f + 0.28f * (float) i, { 0, 0, 0, 1 }, 18.0f + 3.0f * (float) i);
        node.rotation = 15.0f * (float) i;
        snapshot.nodes.push_back (node);
    }

    const auto draw = [&snapshot]
    {
        juce::Image image (juce::Image::RGB, 320, 240, true);
        juce::Graphics g (image);
        snapshot.draw (g, image.getBounds());
        return image;
    };

    // Both threads spin until go is set, so their draws start as close together as possible.
    std::atomic<bool> go { false };
    juce::Image first, second;
    std::thread a ([&] { while (! go) std::this_thread::yield(); first = draw(); });
    std::thread b ([&] { while (! go) std::this_thread::yield(); second = draw(); });
    go = true;
    a.join();
    b.join();

    // The reference is drawn afterwards on this thread alone; it must hold over 300 black pixels,
    // so an all-white result cannot pass.
    const auto alone = draw();
    EXPECT_GT (countPixels (alone, alone.getBounds(), juce::Colours::black), 300);
    // ASSERT_EQ stops at the first differing pixel and reports its x and y, instead of up to
    // 76,800 failures per image.
    for (const auto* image : { &first, &second })
        for (int y = 0; y < alone.getHeight(); ++y)
            for (int x = 0; x < alone.getWidth(); ++x)
                ASSERT_EQ (image->getPixelAt (x, y), alone.getPixelAt (x, y)) << x << ", " << y;
}

// Each script host has a scene of its own: what one script shows, another does not.
TEST_F (SceneTest, ScenesAreIndependentOfEachOther)
{
    // A second scene with its own green background and blue node; drawing the fixture's scene must
    // show neither colour, (0, 255, 0) being that background.
    scrivola::Scene other;
    other.reset ({ 0, 1, 0, 1 });
    other.add (makeNode (fullBlock, 0, 0, blue));
    scene.add (makeNode (fullBlock, 0, 0, red));
    scene.add (makeNode (fullBlock, 0.5f, 0, red));

    EXPECT_EQ (scene.size(), 2);
    EXPECT_EQ (other.size(), 1);
    const auto image = drawOnScreen();
    EXPECT_EQ (countPixels (image, image.getBounds(), juce::Colours::blue), 0);
    EXPECT_EQ (countPixels (image, image.getBounds(), juce::Colour (0, 255, 0)), 0);
}

// Channels keep the low byte of value × 255; values beyond the range of int, or NaN, are
// clamped first instead of being converted (undefined behaviour).
TEST (SceneColour, ScreenColourKeepsTheLowByteAndClampsHugeValues)
{
    // 0.5 × 255 = 127.5 gives 127; 1.5 gives 382, kept as 126; -1 gives -255, kept as 1.
    const auto inRange = scrivola::SceneColour { 0.5f, 1.5f, -1.0f, 1 }.toScreenColour();
    EXPECT_EQ (inRange.getRed(), 127);
    EXPECT_EQ (inRange.getGreen(), 382 & 0xff);
    EXPECT_EQ (inRange.getBlue(), -255 & 0xff);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto huge = scrivola::SceneColour { nan, 1.0e9f, -1.0e30f, 1 }.toScreenColour();
    // NaN yields 0.
    EXPECT_EQ (huge.getRed(), 0);
    EXPECT_EQ (huge.getGreen(), 0x80); // 2147483520, the largest float below 2^31
    // The expected 0x80 for -1e30 matches a clamp to -2147483520, which is 0x80000080 in two's
    // complement.
    EXPECT_EQ (huge.getBlue(), 0x80);
}

TEST (SceneSnapshotReading, ANodeTextThatIsNotUtf8ArrivesWithReplacementCharacters)
{
    // A worker's scene is read like any other message from it: a byte that is not UTF-8,
    // or an encoded surrogate (ED A0 80), becomes U+FFFD and never reaches the drawing.
    scrivola::SceneSnapshot sent;
    sent.nodes.resize (1);
    sent.nodes[0].text = "ABCD";
    juce::MemoryOutputStream out;
    // The four bytes of "ABCD" are later replaced in place by four others, so any length fields in
    // the stream stay correct and only the text's content changes.
    scrivola::write (out, sent);

    std::string bytes (static_cast<const char*> (out.getData()), out.getDataSize());
    const auto at = bytes.find ("ABCD");
    ASSERT_NE (at, std::string::npos);
    bytes.replace (at, 4, "\xFF\xED\xA0\x80");

    // false makes the stream read the bytes in place without a copy, so bytes must outlive in, as
    // both locals here do.
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    scrivola::SceneSnapshot received;
    // Reading still succeeds: the bad text is repaired, not rejected.
    ASSERT_TRUE (scrivola::read (in, received));
    ASSERT_EQ (received.nodes.size(), 1u);
    EXPECT_EQ (received.nodes[0].text.toStdString(), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}
