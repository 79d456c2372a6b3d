// The code editor: the toolkit's code editor, which leaves the application's
// command shortcuts (Ctrl+, for Settings, Ctrl+R for Run, ...) to the window
// instead of typing their characters. Covered by tests/gui/MainContentComponentTest.cpp.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

class CodeEditor : public juce::CodeEditorComponent
{
public:
    /** keyMappings are the application's (not owned), or null. */
    CodeEditor (juce::CodeDocument& document, juce::CodeTokeniser* tokeniser, juce::KeyPressMappingSet* keyMappings);

    /** Keys that the editor keeps for itself although they carry the command
        modifier: select all, the clipboard, and undo and redo of typing. */
    static bool isEditingKey (const juce::KeyPress& key);

    bool keyPressed (const juce::KeyPress& key) override;

private:
    juce::KeyPressMappingSet* keyMappings;
};
