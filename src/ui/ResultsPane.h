// Writing text into the results pane.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The longest run without white space that the results pane still wraps. The
    editor's wrapping of a longer run costs time that grows with the square of
    its length: an L-system string of 100,000 characters took many seconds. */
inline constexpr int maxWrappedRun = 5000;

/** Replaces the pane's whole text, with change notification. Word wrap stays on
    unless the text holds a run without white space longer than maxWrappedRun;
    such a text is shown in long lines that scroll sideways. */
void setResultsText (juce::TextEditor& pane, const juce::String& text);
