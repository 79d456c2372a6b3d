// The text scene: aging, drawing order, placement, and text that really draws.
#include "engines/program/Scene.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
const scrivola::SceneColour white { 1, 1, 1, 1 };
const scrivola::SceneColour red { 1, 0, 0, 1 };
const scrivola::SceneColour blue { 0, 0, 1, 1 };
const juce::String fullBlock = juce::String::fromUTF8 ("\xE2\x96\x88"); // fills its whole cell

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

juce::Image drawOnScreen (int width = 200, int height = 100)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    scrivola::drawScene (g, image.getBounds());
    return image;
}

/** Number of pixels in the area whose colour is close to the given one. */
int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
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
    void SetUp() override { scrivola::resetScene (white); }
    void TearDown() override { scrivola::resetScene (white); }
};
}

TEST_F (SceneTest, ANodeLivingTwentiethsOfASecondSurvivesOneTimerStepButNotTwo)
{
    scrivola::addNode (makeNode ("short", 0, 0, red, 30.0f, 0.05f));
    scrivola::updateScene (1.0f / 30.0f);
    EXPECT_EQ (scrivola::getSceneSize(), 1);
    scrivola::updateScene (1.0f / 30.0f);
    EXPECT_EQ (scrivola::getSceneSize(), 0);
}

TEST_F (SceneTest, WhileAMovieOwnsTheClockOnlyMovieFramesAgeTheScene)
{
    scrivola::addNode (makeNode ("short", 0, 0, red, 30.0f, 0.05f));
    scrivola::setMovieOwnsSceneClock (true);
    scrivola::updateScene (1.0f);
    EXPECT_EQ (scrivola::getSceneSize(), 1);
    scrivola::updateSceneForMovie (1.0f);
    EXPECT_EQ (scrivola::getSceneSize(), 0);
    scrivola::setMovieOwnsSceneClock (false);
}

TEST_F (SceneTest, RemovingAnUnknownNumberChangesNothing)
{
    const int first = scrivola::addNode (makeNode ("a", 0, 0, red));
    const int second = scrivola::addNode (makeNode ("b", 0, 0, red));
    EXPECT_GT (second, first);
    scrivola::removeNode (second + 1000);
    EXPECT_EQ (scrivola::getSceneSize(), 2);
    scrivola::removeNode (first);
    EXPECT_EQ (scrivola::getSceneSize(), 1);
}

TEST_F (SceneTest, AnEmptySceneDrawsOnlyItsBackground)
{
    scrivola::setSceneBackground ({ 0, 1, 0, 1 });
    const auto image = drawOnScreen();
    EXPECT_EQ (countPixels (image, image.getBounds(), juce::Colours::lime), image.getWidth() * image.getHeight());
}

TEST_F (SceneTest, TextReallyDrawsAtItsPoint)
{
    scrivola::addNode (makeNode ("hi", 0, 0, { 0, 0, 0, 1 }, 40.0f));
    const auto image = drawOnScreen();

    // The baseline runs through the centre; the letters stand above it.
    EXPECT_GT (countPixels (image, { 80, 20, 40, 30 }, juce::Colours::black), 50);
    EXPECT_EQ (countPixels (image, { 0, 0, 60, 100 }, juce::Colours::black), 0);
    EXPECT_EQ (countPixels (image, { 140, 0, 60, 100 }, juce::Colours::black), 0);
}

TEST_F (SceneTest, LaterNodesAreDrawnOnTop)
{
    scrivola::addNode (makeNode (fullBlock, 0, 0, red));
    scrivola::addNode (makeNode (fullBlock, 0, 0, blue));
    const auto image = drawOnScreen();
    EXPECT_EQ (countPixels (image, { 95, 35, 10, 10 }, juce::Colours::blue), 100);
    EXPECT_EQ (countPixels (image, image.getBounds(), juce::Colours::red), 0);
}

TEST_F (SceneTest, CornersOfTheDrawingArea)
{
    // (-1, -1): the baseline centre at the top-left corner, so only the part below the
    // baseline shows there; (1, 1): the text stands left of and above the bottom-right corner.
    scrivola::addNode (makeNode (fullBlock, -1, -1, red, 40.0f));
    scrivola::addNode (makeNode (fullBlock, 1, 1, blue, 40.0f));
    const auto image = drawOnScreen();

    EXPECT_GT (countPixels (image, { 0, 0, 5, 3 }, juce::Colours::red), 10);
    EXPECT_EQ (countPixels (image, { 0, 20, 40, 20 }, juce::Colours::red), 0);
    EXPECT_EQ (countPixels (image, { 195, 90, 5, 10 }, juce::Colours::blue), 50);
    EXPECT_EQ (countPixels (image, { 100, 0, 100, 50 }, juce::Colours::blue), 0);
}

TEST_F (SceneTest, MovieFramesCentreTheTextOnItsPointInBothDirections)
{
    scrivola::addNode (makeNode ("hi", 0, 0, { 0, 0, 0, 1 }, 40.0f));
    juce::Image frame (juce::Image::RGB, 200, 100, false);
    scrivola::drawSceneFrame (frame);

    const int above = countPixels (frame, { 60, 0, 80, 50 }, juce::Colours::black);
    const int below = countPixels (frame, { 60, 50, 80, 50 }, juce::Colours::black);
    EXPECT_GT (above, 30);
    EXPECT_GT (below, 30);
    EXPECT_LT (std::abs (above - below), (above + below) / 4);
    EXPECT_EQ (countPixels (frame, { 0, 0, 60, 100 }, juce::Colours::black), 0);
}

TEST_F (SceneTest, RotationTurnsClockwiseOnScreenAndCounterclockwiseInMovieFrames)
{
    // A long bar turned by 45 degrees: on screen its right end goes down.
    const juce::String bar = juce::String::repeatedString (fullBlock, 10);
    auto node = makeNode (bar, 0, 0, { 0, 0, 0, 1 }, 30.0f);
    node->rotation = 45.0f;
    scrivola::addNode (node);

    const auto screen = drawOnScreen (200, 200);
    EXPECT_GT (countPixels (screen, { 130, 130, 20, 20 }, juce::Colours::black), 100);
    EXPECT_EQ (countPixels (screen, { 130, 50, 20, 20 }, juce::Colours::black), 0);

    juce::Image frame (juce::Image::RGB, 200, 200, false);
    scrivola::drawSceneFrame (frame);
    EXPECT_GT (countPixels (frame, { 130, 50, 20, 20 }, juce::Colours::black), 100);
    EXPECT_EQ (countPixels (frame, { 130, 130, 20, 20 }, juce::Colours::black), 0);
}

TEST_F (SceneTest, ScreenColoursWrapAboveOneWhileFrameColoursAreClamped)
{
    const scrivola::SceneColour bright { 1.5f, 0.5f, 2.0f, 1 };
    EXPECT_EQ (bright.toScreenColour(), juce::Colour ((juce::uint8) 126, (juce::uint8) 127, (juce::uint8) 254, 1.0f));
    EXPECT_EQ (bright.toFrameColour(), juce::Colour::fromFloatRGBA (1.0f, 0.5f, 1.0f, 1.0f));
}

TEST_F (SceneTest, NodesWithUnusableNumbersAreLeftOutAndTheRestStillDraws)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const auto& [x, y] : std::vector<std::pair<float, float>> { { nan, 0 }, { 0, inf }, { 1e30f, -1e30f }, { 2e5f, 0 } })
        scrivola::addNode (makeNode ("far", x, y, red));

    auto turned = makeNode ("turned", 0, 0, red);
    turned->rotation = inf;
    scrivola::addNode (turned);
    auto unsized = makeNode ("unsized", 0, 0, red, nan);
    scrivola::addNode (unsized);
    scrivola::addNode (makeNode ("HH", 0, 0, { 0, 0, 0, 1 }, 40.0f));

    const auto image = drawOnScreen();
    EXPECT_EQ (countPixels (image, image.getBounds(), juce::Colours::red), 0);
    EXPECT_GT (countPixels (image, { 60, 10, 80, 45 }, juce::Colours::black), 50);

    juce::Image frame (juce::Image::RGB, 200, 100, false);
    scrivola::drawSceneFrame (frame);
    EXPECT_EQ (countPixels (frame, frame.getBounds(), juce::Colours::red), 0);
    EXPECT_GT (countPixels (frame, { 60, 20, 80, 60 }, juce::Colours::black), 50);
}

// Channels keep the low byte of value × 255; values beyond the range of int, or NaN, are
// clamped first instead of being converted (undefined behaviour).
TEST (SceneColour, ScreenColourKeepsTheLowByteAndClampsHugeValues)
{
    const auto inRange = scrivola::SceneColour { 0.5f, 1.5f, -1.0f, 1 }.toScreenColour();
    EXPECT_EQ (inRange.getRed(), 127);
    EXPECT_EQ (inRange.getGreen(), 382 & 0xff);
    EXPECT_EQ (inRange.getBlue(), -255 & 0xff);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto huge = scrivola::SceneColour { nan, 1.0e9f, -1.0e30f, 1 }.toScreenColour();
    EXPECT_EQ (huge.getRed(), 0);
    EXPECT_EQ (huge.getGreen(), 0x80); // 2147483520, the largest float below 2^31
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
    scrivola::write (out, sent);

    std::string bytes (static_cast<const char*> (out.getData()), out.getDataSize());
    const auto at = bytes.find ("ABCD");
    ASSERT_NE (at, std::string::npos);
    bytes.replace (at, 4, "\xFF\xED\xA0\x80");

    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    scrivola::SceneSnapshot received;
    ASSERT_TRUE (scrivola::read (in, received));
    ASSERT_EQ (received.nodes.size(), 1u);
    EXPECT_EQ (received.nodes[0].text.toStdString(), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}
