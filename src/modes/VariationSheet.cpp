/*
 * Lays out a grid of seed variations, draws it and writes it to a file. sheetMakingOf records how
 * the sheet was made. turtleDrawing and sceneDrawing wrap an outcome as a closure that a cell
 * calls later. sheetColumns and sheetBounds size the grid, and drawSheet places each label and
 * outcome with the same arithmetic. drawSheet hands each outcome to drawCellOutcome, which either
 * calls the closure or wraps the text with wrapLines. writeSheet first checks that the making can
 * be stored, then draws once, into a PDF or into an image saved as a PNG, and both carry the
 * making.
 */
#include "modes/VariationSheet.h"

#include "core/FileReplacement.h"
#include "core/TextConversion.h"
#include "engines/lsystem/PngWriter.h"
#include "modes/LSystemRunner.h"
#include "platform/TextLayout.h"
#include "platform/VectorDrawing.h"

#include <algorithm>

namespace scrivola
{

namespace
{
    // lineSpacing is 4 more than textHeight, which leaves a gap between wrapped lines;
    // drawCellOutcome works out how many lines fit from lineSpacing.
    constexpr float textHeight = 15.0f, lineSpacing = 19.0f, labelHeight = 16.0f;

    // A cell shows a few lines: no line needs more characters than this to fill its width,
    // so a long paragraph is never laid out whole.
    constexpr int mostCharactersLookedAt = 400;

    /** The lines of the text wrapped to the width at textHeight, at most maxLines: each
        paragraph cut at its last space that fits, or within a word longer than the width. */
    std::vector<juce::String> wrapLines (const std::string& text, float width, int maxLines)
    {
        std::vector<juce::String> lines;
        // Each candidate is laid out at textHeight, the size drawCellOutcome draws at, so a line
        // that passes this test draws no wider than width.
        const auto fits = [width] (const juce::String& line) { return layOutLine (line)->getWidth (textHeight) <= width; };

        size_t start = 0;
        // Each pass takes one newline-separated paragraph; the <= lets an empty text, or one
        // ending in a newline, still yield a last empty paragraph.
        while ((int) lines.size() < maxLines && start <= text.size())
        {
            const auto end = std::min (text.find ('\n', start), text.size());
            // A UTF-8 character takes at most four bytes, so 1600 bytes always hold the 400
            // characters that are kept at most.
            auto bytes = std::min<size_t> (end - start, mostCharactersLookedAt * 4);
            // When the cut lands on a continuation byte (10xxxxxx), step back to a character's
            // first byte so that fromUTF8 never sees half a character.
            while (start + bytes < end && (static_cast<unsigned char> (text[start + bytes]) & 0xc0) == 0x80)
                --bytes; // not within a character
            auto paragraph = juce::String::fromUTF8 (text.data() + start, (int) bytes).substring (0, mostCharactersLookedAt);
            // Skips the newline; after the last paragraph this passes text.size() and ends the
            // loop.
            start = end + 1;

            // The loop runs at least once, so an empty paragraph fits and becomes an empty line,
            // which keeps blank lines in the text.
            do
            {
                if (fits (paragraph))
                {
                    lines.push_back (paragraph);
                    break;
                }
                // The longest start that fits, and at least one character.
                int fitting = 1;
                // This is a binary search between fitting, which is kept even when one character
                // is too wide, and high, since the whole paragraph did not fit. middle rounds up
                // so each step moves; for 10 characters it tries 5, then 7 or 3.
                for (int high = paragraph.length() - 1; fitting < high;)
                {
                    const int middle = (fitting + high + 1) / 2;
                    if (fits (paragraph.substring (0, middle)))
                        fitting = middle;
                    else
                        high = middle - 1;
                }
                // The search takes in the character just past the fitting prefix, so a space right
                // after it still counts as the cut; that space is dropped, not drawn.
                const int space = paragraph.substring (0, fitting + 1).lastIndexOfChar (' ');
                // With no space, or only one at index 0 (which would give an empty line), the cut
                // falls inside the word at fitting.
                const int cut = space > 0 ? space : fitting;
                lines.push_back (paragraph.substring (0, cut));
                // trimStart removes the space at the cut, so the next line does not start with it.
                paragraph = paragraph.substring (cut).trimStart();
            }
            while (paragraph.isNotEmpty() && (int) lines.size() < maxLines);
        }
        return lines;
    }

    void drawLine (juce::Graphics& g, const juce::String& line, float height, float x, float baseline)
    {
        layOutLine (line)->draw (g, height, x, baseline);
    }
}

Making sheetMakingOf (const RunRequest& request, SeedRange seeds)
{
    Making making;
    making.mode = modeName (request.mode);
    // For Methods the code stored is its command plus a newline. The text is stored only for
    // Methods and L-system, the angles only for L-system, and the other fields keep their
    // defaults.
    making.code = request.mode == Mode::methods ? request.methods.command + "\n" : request.code;
    if (request.mode == Mode::methods || request.mode == Mode::lsystem)
        making.text = request.inputText;
    if (request.mode == Mode::lsystem)
    {
        making.angle = request.lsystem.angle;
        making.deviation = request.lsystem.deviation;
    }
    making.seeds = seeds;
    return making;
}

std::function<void (juce::Graphics&, int, int)> turtleDrawing (const Making& making, unsigned int seed, const std::string& text)
{
    // The runner is shared, so every copy of the closure keeps it alive. Angles missing from the
    // making default to 60 and 0, and the text is converted to wide once, not on every draw.
    auto runner = std::make_shared<LSystemRunner>();
    runner->code = making.code;
    runner->numberParameters["angle"] = making.angle.value_or (60.0);
    runner->numberParameters["angleDeviation"] = making.deviation.value_or (0.0);
    runner->seed = seed;
    return [runner, draw = runner->getDrawFunction(), text = toWide (text)] (juce::Graphics& g, int width, int height)
    {
        draw (g, width, height, text, 0.0);
    };
}

std::function<void (juce::Graphics&, int, int)> sceneDrawing (std::shared_ptr<const SceneSnapshot> scene)
{
    // The snapshot is shared by pointer, so copies of the closure draw the same scene.
    return [scene = std::move (scene)] (juce::Graphics& g, int width, int height)
    {
        scene->draw (g, { 0, 0, width, height });
    };
}

int sheetColumns (int count)
{
    int columns = 1;
    // The loop adds columns until the rows' height is no more than the columns' width. For 6
    // cells: 1 column gives 6 × 404 = 2424 > 496, and 2 gives 3 × 404 = 1212 > 992. 3 gives 2 ×
    // 404 = 808 ≤ 1488, so the result is 3.
    while ((count + columns - 1) / columns * (sheetLabelHeight + sheetCellHeight + sheetGap) > columns * (sheetCellWidth + sheetGap))
        ++columns;
    return columns;
}

juce::Rectangle<int> sheetBounds (int count)
{
    // Zero cells are sized as one, so the page is never empty; 6 cells give 16 + 3 × 496 = 1504 by
    // 16 + 2 × 404 = 824.
    const int columns = sheetColumns (std::max (count, 1));
    const int rows = (std::max (count, 1) + columns - 1) / columns;
    return { 0, 0, sheetGap + columns * (sheetCellWidth + sheetGap), sheetGap + rows * (sheetLabelHeight + sheetCellHeight + sheetGap) };
}

std::string seedLabel (unsigned int seed)
{
    return "seed " + std::to_string (seed);
}

void drawCellOutcome (juce::Graphics& g, const SheetCell& cell, juce::Rectangle<int> area)
{
    // The saved state puts back the clip and the origin on both return paths, so the next cell
    // draws unaffected.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area);
    if (cell.drawing)
    {
        // Moving the origin lets the drawing see its area as starting at 0,0.
        g.setOrigin (area.getTopLeft());
        cell.drawing (g, area.getWidth(), area.getHeight());
        return;
    }

    g.setColour (cell.hasErrors ? juce::Colour (255, 0, 0) : juce::Colours::black);
    constexpr float margin = 8.0f;
    // A 360-pixel cell with margins 8 fits (360 − 16) / 19 = 18 lines, each up to 464 pixels wide;
    // at least one line is drawn even in a tiny area.
    const int maxLines = std::max (1, (int) ((area.getHeight() - 2 * margin) / lineSpacing));
    float baseline = area.getY() + margin + textHeight;
    for (const auto& line : wrapLines (cell.text, area.getWidth() - 2 * margin, maxLines))
    {
        drawLine (g, line, textHeight, area.getX() + margin, baseline);
        baseline += lineSpacing;
    }
}

void drawSheet (juce::Graphics& g, const VariationSheet& sheet)
{
    const int count = (int) sheet.cells.size();
    const int columns = sheetColumns (std::max (count, 1));
    g.fillAll (juce::Colours::white);

    for (int i = 0; i < count; ++i)
    {
        const int x = sheetGap + (i % columns) * (sheetCellWidth + sheetGap);
        const int y = sheetGap + (i / columns) * (sheetLabelHeight + sheetCellHeight + sheetGap);
        const auto& cell = sheet.cells[(size_t) i];

        g.setColour (juce::Colours::dimgrey);
        // The label's baseline sits 20 pixels below the cell's top, inside its 28-pixel band.
        drawLine (g, seedLabel (cell.seed), labelHeight, (float) x, (float) y + labelHeight + 4.0f);

        const juce::Rectangle<int> outcome (x, y + sheetLabelHeight, sheetCellWidth, sheetCellHeight);
        g.setColour (juce::Colours::lightgrey);
        // The frame is drawn one pixel outside the outcome, beyond the clip that drawCellOutcome
        // sets, so the outcome cannot paint over it.
        g.drawRect (outcome.expanded (1), 1);
        drawCellOutcome (g, cell, outcome);
    }
}

juce::Result writeSheet (const VariationSheet& sheet, const std::string& path)
{
    // A making that cannot be stored fails the write before anything is drawn or any file is
    // touched.
    if (const auto problem = findUnstorableCharacter (sheet.making); ! problem.empty())
        return juce::Result::fail (problem);

    const auto bounds = sheetBounds ((int) sheet.cells.size());
    if (vectorFormatOf (path) == VectorFormat::pdf)
    {
        VectorDrawing drawing (bounds.getWidth(), bounds.getHeight());
        drawSheet (drawing.getGraphics(), sheet);
        drawing.setPdfKeywords (pdfKeywordsOf (sheet.making));
        return drawing.write (path, VectorFormat::pdf, GlyphStyle::text);
    }

    return replaceFile (path, [&] (juce::OutputStream& out)
    {
        juce::Image image (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), true);
        {
            juce::Graphics g (image);
            drawSheet (g, sheet);
        }
        if (! writePng (image, out, describeMaking (sheet.making)))
            return juce::Result::fail (cannotWrite (path, "the write failed"));
        return juce::Result::ok();
    });
}

} // namespace scrivola
