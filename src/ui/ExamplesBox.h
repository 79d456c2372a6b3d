// The examples list: a combo box that also reports when the user picks the title
// it already shows, so that picking it loads that example again.
// Covered by tests/app/MainContentComponentTest.cpp.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ExamplesBox : public juce::ComboBox
{
public:
    explicit ExamplesBox (const juce::String& name) : juce::ComboBox (name) {}

    /** Called when the user picks the item that is already selected. */
    std::function<void()> onReselect;

    /** Handles a pick from the list as the popup does. */
    void pick (int itemId);

    void showPopup() override;
};
