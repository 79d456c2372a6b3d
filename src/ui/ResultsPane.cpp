#include "ui/ResultsPane.h"

namespace
{
    bool hasLongUnbrokenRun (const juce::String& text)
    {
        int run = 0;
        for (auto c : text)
        {
            run = juce::CharacterFunctions::isWhitespace (c) ? 0 : run + 1;
            if (run > maxWrappedRun)
                return true;
        }
        return false;
    }
}

void setResultsText (juce::TextEditor& pane, const juce::String& text)
{
    // Emptied first, so that switching the wrap never lays out the old text.
    pane.setText ({}, false);
    pane.setMultiLine (true, ! hasLongUnbrokenRun (text));
    pane.setText (text, true);
}
