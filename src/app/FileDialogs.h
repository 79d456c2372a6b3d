// File dialogs over the window that asks for them. The toolkit's own dialog opens
// at the centre of the screen, wherever the window stands.
// Covered by tests/app/MainContentComponentTest.cpp (MainWindowDialogs).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What a file dialog asks for: a file to open, or one to save to (a file that is
    there already is replaced only after a question). */
enum class FileDialogPurpose { open, save };

/** Asks for a file in a modal dialog centred over the window of over, starting in
    folder and offering the files that patterns ("*.txt;*.md", empty for all) match;
    none when cancelled. */
juce::File askForFile (juce::Component& over, FileDialogPurpose purpose, const juce::String& title,
                       const juce::File& folder, const juce::String& patterns = {});
