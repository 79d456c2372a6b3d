// A sheet of variations: the outcomes of one piece of code with a range of seeds,
// side by side on one page, each cell labelled with its seed; written as a PNG or
// a PDF that carries its making. The command line's --sheet and the window's
// Variations draw it. Covered by tests/cli/VariationsCliTest.cpp and tests/app/VariationsTest.cpp.
#pragma once

#include "engines/program/Scene.h"
#include "modes/Making.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace scrivola
{

/** One seed's outcome. */
struct SheetCell
{
    unsigned int seed = 0;
    std::string text;       // UTF-8: the outcome as text, or the error report
    bool hasErrors = false;

    /** Draws the outcome into a width x height area at the origin when it is a
        drawing (an L-system's turtle, a program's scene); empty for a text. Any
        thread may call it. */
    std::function<void (juce::Graphics& g, int width, int height)> drawing;
};

struct VariationSheet
{
    Making making;                // mode, code, text, angle, deviation and seeds
    std::vector<SheetCell> cells; // in the order of their seeds
};

/** How a sheet of the request's Run with the seeds was made: the mode, the code (for
    Methods its command), the text it worked on, and an L-system's angles. */
Making sheetMakingOf (const RunRequest& request, SeedRange seeds);

/** The turtle drawing of an L-system's text, as the show window draws it with the seed. */
std::function<void (juce::Graphics&, int, int)> turtleDrawing (const Making& making, unsigned int seed, const std::string& text);

/** A program's scene as its run left it. */
std::function<void (juce::Graphics&, int, int)> sceneDrawing (std::shared_ptr<const SceneSnapshot> scene);

/** The most cells a sheet holds: ten rows of ten, a page still fit to print. */
inline constexpr int maxSheetCells = 100;

/** The size of a cell's outcome and of the label above it, and the space between cells. */
inline constexpr int sheetCellWidth = 480, sheetCellHeight = 360, sheetLabelHeight = 28, sheetGap = 16;

/** The columns of a grid of count cells: the smallest number that makes it no taller
    than wide. */
int sheetColumns (int count);

/** The page of a sheet of count cells, in pixels. */
juce::Rectangle<int> sheetBounds (int count);

/** The label of a cell: "seed N". */
std::string seedLabel (unsigned int seed);

/** Draws a cell's outcome in the area: its drawing, or its text in lines wrapped to
    the area's width (red for an error report), as many as fit. */
void drawCellOutcome (juce::Graphics& g, const SheetCell& cell, juce::Rectangle<int> area);

/** Draws the whole sheet on a white page of sheetBounds: each cell's label above
    its outcome, in rows. */
void drawSheet (juce::Graphics& g, const VariationSheet& sheet);

/** Writes the sheet as a PDF when the path ends in .pdf, else as a PNG; either holds
    the making, for inspect and the window's Open. */
juce::Result writeSheet (const VariationSheet& sheet, const std::string& path);

} // namespace scrivola
