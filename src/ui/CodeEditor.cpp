#include "ui/CodeEditor.h"

CodeEditor::CodeEditor (juce::CodeDocument& document, juce::CodeTokeniser* tokeniser, juce::KeyPressMappingSet* mappings)
    : juce::CodeEditorComponent (document, tokeniser), keyMappings (mappings)
{
}

bool CodeEditor::isEditingKey (const juce::KeyPress& key)
{
    const auto character = juce::CharacterFunctions::toLowerCase (static_cast<juce::juce_wchar> (key.getKeyCode()));
    return juce::String ("acvxyz").containsChar (character)
        || (! juce::CharacterFunctions::isLetterOrDigit (character) && character != ',');
}

bool CodeEditor::keyPressed (const juce::KeyPress& key)
{
    if (keyMappings != nullptr && key.getModifiers().isCommandDown() && ! isEditingKey (key)
        && keyMappings->findCommandForKeyPress (key) != 0)
        return false; // the window's key mappings run the command

    return juce::CodeEditorComponent::keyPressed (key);
}
