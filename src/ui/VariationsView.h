// The grid of a sheet of variations: each seed's outcome in a cell labelled with
// its seed, filled in as its Run ends; arrow keys move the selection, a click or
// Enter takes a cell. The bar above holds the count of seeds, Stop, More and the
// exports. Covered by tests/app/VariationsTest.cpp.
#pragma once

#include "modes/VariationSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <vector>

class VariationsView : public juce::Component, private juce::Timer
{
public:
    /** A cell as the view shows it. */
    struct Cell
    {
        scrivola::SheetCell outcome; // drawn as the sheet draws it
        bool finished = false, stopped = false;
    };

    /** Where the view reads its cells and sends its gestures. */
    struct Source
    {
        virtual ~Source() = default;
        virtual std::vector<Cell> getCells() = 0;
        virtual int getChangeCount() = 0;
        virtual bool isRunning() = 0;
        virtual void take (int index) = 0;
        virtual void more() = 0;
        virtual void stop() = 0;
        virtual void setCount (int count) = 0;
        virtual void exportCell (int index) = 0;
        virtual void exportSheet() = 0;
    };

    VariationsView (Source& source, int count);
    ~VariationsView() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseUp (const juce::MouseEvent& event) override;

    int getSelectedIndex() const { return selected; }
    void setSelectedIndex (int index);

    /** Reads the cells again at once (the timer does it too, 30 times a second). */
    void refresh();

    /** The area of a cell's outcome, for tests and clicks. */
    juce::Rectangle<int> getCellArea (int index) const;

private:
    void timerCallback() override;
    int cellAt (juce::Point<int> position) const;
    juce::Rectangle<int> getGridArea() const;
    int getColumns() const;

    Source& source;
    std::vector<Cell> cells;
    std::map<unsigned int, juce::Image> pictures; // finished cells drawn once, by seed
    juce::Rectangle<int> pictureSize;
    int lastChange = -1;
    int selected = 0;

    juce::Label seedsLabel;
    juce::ComboBox countBox;
    juce::TextButton stopButton { "Stop" }, moreButton { "More" }, exportCellButton { "Export Cell..." },
                     exportSheetButton { "Export Sheet..." };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VariationsView)
};
