// The text turtle: draws a text as its own glyphs along a turtle path, fitted
// into an area, and exports the drawing as a PNG image.
// Covered by tests/modes/TurtleTest.cpp.
#pragma once

#include "core/RandomSequence.h"
#include "engines/lsystem/PngWriter.h"
#include "platform/TextLayout.h"
#include "platform/VectorDrawing.h"

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace scrivola
{

class Runner;

/** A result drawer. */
class GraphicsDisplay
{
public:
    virtual ~GraphicsDisplay() = default;

    /** Draws text fitted into width x height; reads the runner's parameters. */
    virtual void draw (Runner* runner, juce::Graphics& g, int width, int height,
                       const std::wstring& text, double milliseconds) = 0;
};

/** One saved turtle state. */
struct TurtleState
{
    float x = 0, y = 0, heading = 0, size = 0;
};

/** Walks a text character by character: "+" and "-" turn by the runner's "angle"
    (degrees, with the random relative deviation "angleDeviation"), "|" turns
    half round, "<" and ">" shrink and grow, "[" and "]" save and restore the
    state, and every other user-perceived character (grapheme cluster) is drawn as
    its glyphs turned to the heading, after which the turtle steps forward by the
    glyph size.

    The letters are shaped as the text without its commands, so joining scripts
    take the forms they have in the word; between two commands, the clusters follow
    one another in the line's visual order, so right-to-left text reads as written.

    Each drawing takes two passes: one measures the path, the second draws it
    scaled and centred so that it fills the area in its tighter direction. Both
    passes make the same random draws, so a deviating path is fitted as drawn.

    A turtle may draw on any thread, one drawing at a time; on a juce::Thread
    asked to exit, a drawing ends early. */
class TextTurtleGraphics : public GraphicsDisplay
{
public:
    void draw (Runner* runner, juce::Graphics& g, int width, int height,
               const std::wstring& text, double milliseconds) override;

    /** How a drawing of text fitted into an area would look: its number of glyphs
        and the height in pixels of its largest one (0 where nothing would be drawn). */
    struct Legibility
    {
        std::size_t glyphs = 0;
        float largestGlyphPixels = 0;
    };
    Legibility measureLegibility (Runner* runner, int width, int height, const std::wstring& text);

    /** Renders text as the export image: ten pixels per turtle unit, no side above
        maxImageSide, on white. Fails when the drawing has no finite size. */
    juce::Result renderImage (Runner* runner, const std::wstring& text, juce::Image& image);

    /** Renders text and writes it as a PNG file. An existing file is replaced only
        once the new image has been written completely. */
    juce::Result writeImage (Runner* runner, const std::wstring& text, const std::string& path, const PngText& texts = {});

    /** Draws text as the export image does, same size and layout, and writes it as an
        SVG or PDF file; an existing file is replaced only once the new one is complete. */
    juce::Result writeVector (Runner* runner, const std::wstring& text, const std::string& path,
                              VectorFormat format, GlyphStyle glyphs);

    //==============================================================================
    // The two steps of a pass, public so that the path can be followed step by step.

    /** Starts a pass: reads the parameters, sets black and the font, puts the turtle
        at the centre of width x height heading right, and resets the bounds. */
    void beginPass (Runner* runner, juce::Graphics& g, int width, int height,
                    float offsetX, float offsetY, float scale);

    /** Turns, resizes, saves, restores or steps for one character; draws it, shaped
        on its own, when drawing. */
    void interpretCharacter (juce::Graphics& g, wchar_t character, bool drawing);

    /** Position, heading (radians, clockwise from the x axis) and glyph size, in turtle units. */
    TurtleState getState() const { return { x, y, heading, size }; }

    /** Box of the path walked so far in this pass, in turtle units. */
    juce::Rectangle<float> getBounds() const { return { minX, minY, maxX - minX, maxY - minY }; }

    /** Where a point in turtle units lands in the area of the current pass. */
    juce::Point<float> toArea (juce::Point<float> turtlePoint) const;

    /** Glyph height and step at the start of a pass, in turtle units. */
    static constexpr float startSize = 250.0f;
    /** "<" never shrinks the glyphs below this size. */
    static constexpr float minimumSize = 5.0f;
    /** Factor of "<"; ">" divides by it. */
    static constexpr float shrinkFactor = 0.6f;
    /** Export resolution. */
    static constexpr float pixelsPerUnit = 10.0f;
    /** Longest side of an exported image; larger drawings are scaled down. */
    static constexpr float maxImageSide = 10000.0f;

    /** Called now and then while the glyphs are drawn, with the part drawn (0 to 1),
        and with 1 once they all are; may be empty. */
    std::function<void (double drawn)> onProgress;

    /** Asked now and then while a drawing is made, and before an export's file takes
        its place: true ends the drawing, and the export then writes nothing and fails
        with exportCancelled. May be empty. */
    std::function<bool()> shouldStop;

    /** The failure of an export that shouldStop ended. */
    static constexpr const char* exportCancelled = "the export was cancelled";

    /** The draws of the turns' deviation; each drawing goes on from where the last one left them. */
    RandomSequence random;

private:
    /** The glyphs of one cluster in ems, about the middle of its advance on the baseline. */
    using Cluster = std::vector<GlyphToDraw>;

    /** What each character of a text does: a command, a step drawing a cluster, or
        nothing (a character inside a cluster). */
    struct Steps
    {
        static constexpr int command = -1, inside = -2;
        std::wstring text;
        std::vector<int> clusterAt; // per character: a command, inside, or the cluster its step draws
        std::vector<Cluster> clusters;
        float emPerHeight = 1;
    };
    const Steps& stepsFor (const std::wstring& text);
    void step (juce::Graphics& g, const Cluster* cluster, bool drawing);
    void drawCluster (juce::Graphics& g, const Cluster& cluster);

    void measure (Runner* runner, juce::Graphics& g, int width, int height, const std::wstring& text);
    /** The scale that fits the measured path into width x height; 0 where it has no fit. */
    float fitScale (int width, int height) const;
    juce::Result measureExport (Runner* runner, const std::wstring& text, int& exportWidth, int& exportHeight);
    void walk (juce::Graphics& g, const std::wstring& text, bool drawing);
    void turn (float angle);

    Steps steps; // of the last text walked
    std::vector<TurtleState> stack;
    float size = startSize;
    float turnAngle = 0, turnDeviation = 0;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool stopped = false;       // the last walk ended early
    std::size_t glyphCount = 0; // glyphs walked in this pass
    float largestSize = 0;      // of a glyph walked in this pass
    float x = 0, y = 0, heading = 0;
    float offsetX = 0, offsetY = 0, scale = 1;
};

} // namespace scrivola
