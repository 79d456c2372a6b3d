// The content of the Settings dialog: the large editor font, the scale of the
// whole window, the memory a Run may use, the memory of the result history, the
// speech voice and listening for OSC messages, laid out with room around them.
// Covered by tests/app/MainContentComponentTest.cpp.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SettingsComponent : public juce::Component
{
public:
    /** fontListener hears the "Large font" toggle (its component ID is
        "LARGE_FONT_COMPONENT_ID"); the scale choice applies itself. */
    explicit SettingsComponent (juce::Button::Listener& fontListener);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::ToggleButton largeFont { "Large font" };
    juce::Label scaleLabel { {}, "UI scale:" };
    juce::ComboBox scale;

    /** The memory a Run may use, in megabytes; a choice is saved and then passed on here. */
    std::function<void (int megabytes)> onRunMemoryChange;
    juce::Label runMemoryLabel { {}, "Run memory:" };
    juce::ComboBox runMemory;

    /** The memory the result history may hold, in megabytes; a choice is saved and then passed on here. */
    std::function<void (int megabytes)> onHistoryBudgetChange;
    juce::Label historyBudgetLabel { {}, "Undo history:" };
    juce::ComboBox historyBudget;

    /** The voice that speaks every text, or each text's own language's (the first item);
        a choice is saved and given to the speech at once. */
    juce::Label voiceLabel { {}, "Voice:" };
    juce::ComboBox voice;

    /** Listening for OSC: called with the port (0: not listening) and whether from all
        networks whenever a choice changes, after it is saved; returns empty, or why
        it cannot listen, which the dialog then shows. */
    std::function<juce::String (int port, bool allNetworks)> onOscChange;
    juce::ToggleButton oscListen { "Listen for OSC on port" };
    juce::TextEditor oscPort;
    juce::ToggleButton oscAllNetworks { "from all networks" };
    juce::Label oscProblem;

    /** Closes the dialog: without a window manager it has no title bar to close it with. */
    juce::TextButton close { "Close" };
};
