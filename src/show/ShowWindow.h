// The show window presents the current mode's drawing in a window of its own.
#pragma once

#include "run/Runner.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ShowWindow : public juce::DocumentWindow
{
public:
    ShowWindow() : DocumentWindow ("Show", juce::Colours::white, allButtons, true) {}

    void startAnimation() {}
    void stopAnimation() {}
    void setDrawFunction (lyr::DrawFunction) {}
    void setRunnerAndText (lyr::Runner*, const std::wstring&) {}
    void exportImage() {}

    void closeButtonPressed() override { delete this; }
};
