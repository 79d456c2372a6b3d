// The "L-System" mode: one generation of the code's rules per Run, drawn as a
// text turtle and exported as PNG. Covered by tests/modes/LSystemRunnerTest.cpp.
#pragma once

#include "core/Runner.h"
#include "platform/VectorDrawing.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>

namespace scrivola
{

class TextTurtleGraphics;

class LSystemRunner : public Runner
{
public:
    LSystemRunner();

    int getMode() override { return lsystemMode; }

    /** Rewrites inputText by one generation of the rules in code; returns the new
        text, or the error lines with hasErrors set. */
    std::string run (RunContext* context) override;

    std::vector<Example> getExamples() override;

    /** Draws the text with a turtle of its own on each call, so drawings may run on
        other threads, with the parameters and seed as they are when the function is
        made; the function refers to this runner. The last drawn text is what the
        export writes. */
    DrawFunction getDrawFunction() override;

    /** Finds drawings whose largest glyph would be smaller than minimumShownGlyphPixels,
        with the parameters and seed as they are when the check is made. */
    DrawingCheck getDrawingCheck() override;

    /** Glyphs smaller than this, in pixels, leave a window blank (below about a third
        of a pixel the toolkit draws nothing) or a faint smudge: the show window then
        offers the export instead. */
    static constexpr float minimumShownGlyphPixels = 1.0f;

    bool isAnimated() override { return false; }

    /** Saves the last drawn text as a PNG image, or as an SVG or PDF drawing when the
        path ends in .svg or .pdf, through the export presenter. */
    void exportTo (const std::string& path) override;

    /** How the next SVG or PDF export writes its glyphs; text unless set. */
    void setVectorGlyphStyle (GlyphStyle style) { vectorGlyphs = style; }
    GlyphStyle getVectorGlyphStyle() const { return vectorGlyphs; }

    /** Shows an image export to the user: calls writeImage, at once or later, and
        reports its result. The app shows an "Exporting" alert around it; without a
        presenter the image is written at once. */
    using ExportPresenter = std::function<void (std::function<juce::Result()> writeImage)>;
    void setExportPresenter (ExportPresenter presenter);

    std::string getExportWildcard() override { return "*.png;*.svg;*.pdf"; }

    /** Writes the drawing of text as a PNG that also holds its making: the rules,
        the text, the angle, the deviation and the seed if one is set. */
    juce::Result writePng (const std::wstring& text, const std::string& path);

    /** Writes the drawing of text as an SVG or PDF file, with the layout of the PNG. */
    juce::Result writeVector (const std::wstring& text, const std::string& path, VectorFormat format, GlyphStyle glyphs);

    /** Writes the drawing in the format the file name's extension names: .svg, .pdf, else PNG. */
    juce::Result writeDrawing (const std::wstring& text, const std::string& path, GlyphStyle glyphs);

    /** The turtle that exports for this runner. */
    TextTurtleGraphics& getGraphics() { return *graphics; }

private:
    /** A copy of the parameters as they are now, for a drawing on another thread. */
    std::shared_ptr<LSystemRunner> copyParameters() const;

    std::shared_ptr<TextTurtleGraphics> graphics;
    ExportPresenter exportPresenter;
    GlyphStyle vectorGlyphs = GlyphStyle::text;

    std::mutex lastDrawnTextLock;
    std::wstring lastDrawnText;
};

} // namespace scrivola
