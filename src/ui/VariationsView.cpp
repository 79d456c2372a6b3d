/*
 * Shows a grid of variation cells read from a Source, polling it 30 times a second through refresh
 * and redrawing only when its change count or list of seeds moves. Every cell's rectangle comes
 * from the cell count and the grid area, so painting, hit-testing and keyboard moves all share
 * getCellArea. Finished cells are drawn once into images cached by seed, and that cache is cleared
 * on a resize or a new batch. Gestures go back to the Source: the count box sets the count, the
 * buttons stop, extend or export, and a click or Enter takes a cell.
 */
#include "ui/VariationsView.h"

namespace
{
    // The counts the box offers, as the Variations command takes them.
    constexpr int minimumCount = 4, maximumCount = 36;
    // Pixel sizes of the bar, of the spacing around and between cells, and of the strip above each
    // cell that holds its seed label.
    constexpr int barHeight = 36, gap = 8, labelHeight = 18;
    const juce::Colour selectionColour { 0xff2a6fdb };
}

VariationsView::VariationsView (Source& s, int count) : source (s)
{
    addAndMakeVisible (seedsLabel);
    // The item ids are the counts themselves, so the selected id is the count; a count outside 4
    // to 36 leaves nothing selected.
    for (int n = minimumCount; n <= maximumCount; ++n)
        countBox.addItem (juce::String (n) + " seeds", n);
    countBox.setSelectedId (count, juce::dontSendNotification);
    countBox.onChange = [this] { source.setCount (countBox.getSelectedId()); };
    addAndMakeVisible (countBox);

    // Stop and More refresh at once, so the button state and the label follow without waiting for
    // the timer.
    stopButton.onClick = [this] { source.stop(); refresh(); };
    moreButton.onClick = [this] { source.more(); refresh(); };
    exportCellButton.onClick = [this] { source.exportCell (selected); };
    exportSheetButton.onClick = [this] { source.exportSheet(); };
    for (auto* button : { &stopButton, &moreButton, &exportCellButton, &exportSheetButton })
    {
        // The controls decline focus so that arrow keys and Enter keep reaching the view's
        // keyPressed.
        button->setWantsKeyboardFocus (false);
        addAndMakeVisible (button);
    }
    countBox.setWantsKeyboardFocus (false);

    setWantsKeyboardFocus (true);
    refresh();
    startTimerHz (30);
}

VariationsView::~VariationsView() = default;

void VariationsView::resized()
{
    // Controls are laid out right to left from the bar's end, and the label takes whatever width
    // is left.
    auto bar = getLocalBounds().removeFromTop (barHeight).reduced (gap, 4);
    exportSheetButton.setBounds (bar.removeFromRight (120));
    bar.removeFromRight (gap);
    exportCellButton.setBounds (bar.removeFromRight (110));
    bar.removeFromRight (gap);
    moreButton.setBounds (bar.removeFromRight (70));
    bar.removeFromRight (gap);
    stopButton.setBounds (bar.removeFromRight (70));
    bar.removeFromRight (gap);
    countBox.setBounds (bar.removeFromRight (110));
    seedsLabel.setBounds (bar);

    pictures.clear(); // drawn at the old size
    repaint();
}

int VariationsView::getColumns() const
{
    // An empty sheet is laid out as if it held one cell, so the column count is never worked out
    // from zero.
    return scrivola::sheetColumns (std::max (1, (int) cells.size()));
}

juce::Rectangle<int> VariationsView::getGridArea() const
{
    return getLocalBounds().withTrimmedTop (barHeight).reduced (gap);
}

juce::Rectangle<int> VariationsView::getCellArea (int index) const
{
    const int columns = getColumns();
    // Rows round up: e.g. 10 cells in 4 columns give (10 + 3) / 4 = 3 rows.
    const int rows = std::max (1, ((int) cells.size() + columns - 1) / columns);
    const auto grid = getGridArea();
    // The gaps come out of the grid first and the rest is shared; e.g. a 400-pixel grid with 4
    // columns gives (400 - 24) / 4 = 94 pixels per cell.
    const int width = (grid.getWidth() - (columns - 1) * gap) / columns;
    const int height = (grid.getHeight() - (rows - 1) * gap) / rows;
    const int x = grid.getX() + (index % columns) * (width + gap);
    const int y = grid.getY() + (index / columns) * (height + gap);
    // The area leaves out the label strip above the cell and is at least 1 by 1, so a tiny window
    // still yields a usable rectangle.
    return { x, y + labelHeight, std::max (1, width), std::max (1, height - labelHeight) };
}

int VariationsView::cellAt (juce::Point<int> position) const
{
    // Widening each area by the label strip lets a click on a cell's label pick that cell too.
    for (int i = 0; i < (int) cells.size(); ++i)
        if (getCellArea (i).withTrimmedTop (-labelHeight).contains (position))
            return i;
    return -1;
}

void VariationsView::setSelectedIndex (int index)
{
    if (cells.empty())
        return;
    // Clamps to the list, so a move past either end lands on the first or last cell.
    selected = juce::jlimit (0, (int) cells.size() - 1, index);
    repaint();
}

void VariationsView::refresh()
{
    const int change = source.getChangeCount();
    auto newCells = source.getCells();
    // Compares only the seeds; a batch with the same seeds but new outcomes is caught by the
    // change count instead.
    const bool sameSeeds = newCells.size() == cells.size()
                        && std::equal (newCells.begin(), newCells.end(), cells.begin(),
                                       [] (const Cell& a, const Cell& b) { return a.outcome.seed == b.outcome.seed; });
    // Returns early when neither the count nor the seeds moved, which keeps the 30 Hz timer cheap.
    if (change == lastChange && sameSeeds)
        return;

    // A new batch counts its changes from 0; its pictures are drawn afresh.
    if (change < lastChange || ! sameSeeds)
        pictures.clear();
    lastChange = change;
    cells = std::move (newCells);
    // Keeps the selection inside the new list; an empty list leaves it at 0.
    selected = juce::jlimit (0, std::max (0, (int) cells.size() - 1), selected);

    // The label keeps its old text while the list is empty.
    if (! cells.empty())
        seedsLabel.setText ("Seeds " + juce::String (cells.front().outcome.seed) + juce::String::fromUTF8 ("\xe2\x80\x93")
                                + juce::String (cells.back().outcome.seed) + (source.isRunning() ? juce::String::fromUTF8 (", running\xe2\x80\xa6") : ""),
                            juce::dontSendNotification);
    stopButton.setEnabled (source.isRunning());
    repaint();
}

void VariationsView::timerCallback()
{
    refresh();
}

void VariationsView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xfff4f4f2));

    for (int i = 0; i < (int) cells.size(); ++i)
    {
        const auto& cell = cells[(size_t) i];
        const auto area = getCellArea (i);

        g.setColour (juce::Colours::dimgrey);
        g.setFont (14.0f);
        g.drawText (juce::String (scrivola::seedLabel (cell.outcome.seed)), area.withY (area.getY() - labelHeight).withHeight (labelHeight),
                    juce::Justification::centredLeft);

        g.setColour (juce::Colours::white);
        g.fillRect (area);
        if (cell.finished)
        {
            // operator[] creates an empty image for a new seed, whose bounds never match the area,
            // so the picture is drawn on first use and again whenever the cell's size changes.
            auto& picture = pictures[cell.outcome.seed];
            if (picture.getBounds() != area.withZeroOrigin())
            {
                picture = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
                juce::Graphics pictureGraphics (picture);
                pictureGraphics.fillAll (juce::Colours::white);
                scrivola::drawCellOutcome (pictureGraphics, cell.outcome, picture.getBounds());
            }
            g.drawImageAt (picture, area.getX(), area.getY());
        }
        else
        {
            g.setColour (juce::Colours::grey);
            // An unfinished cell shows whether it was stopped or is still pending.
            g.drawText (cell.stopped ? "Stopped" : juce::String::fromUTF8 ("\xe2\x80\xa6"), area, juce::Justification::centred);
        }

        g.setColour (i == selected ? selectionColour : juce::Colours::lightgrey);
        // Both frames lie just outside the cell area, so they never cover the picture; the
        // selected one is 3 pixels thick.
        g.drawRect (area.expanded (i == selected ? 3 : 1), i == selected ? 3 : 1);
    }
}

bool VariationsView::keyPressed (const juce::KeyPress& key)
{
    // Up and down move by one whole row at the current column count.
    const int columns = getColumns();
    if (key == juce::KeyPress::leftKey)       setSelectedIndex (selected - 1);
    else if (key == juce::KeyPress::rightKey) setSelectedIndex (selected + 1);
    else if (key == juce::KeyPress::upKey)    setSelectedIndex (selected - columns);
    else if (key == juce::KeyPress::downKey)  setSelectedIndex (selected + columns);
    else if (key == juce::KeyPress::returnKey)
    {
        // Guards an empty sheet, where the selection stays at 0 but there is no cell to take.
        if (selected < (int) cells.size())
            source.take (selected);
    }
    else
        return false;
    return true;
}

void VariationsView::mouseUp (const juce::MouseEvent& event)
{
    // A click outside every cell and its label is ignored.
    const int index = cellAt (event.getPosition());
    if (index < 0)
        return;
    setSelectedIndex (index);
    source.take (index);
}
