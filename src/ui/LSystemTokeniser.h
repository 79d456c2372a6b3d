// Colours L-system rules in the code editor: names and replacements between
// "=" and ";", and comments. Covered by tests/ui/GrammarTokeniserTest.cpp.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

class LSystemTokeniser : public juce::CodeTokeniser
{
public:
    LSystemTokeniser() = default;

    /** Returns GrammarTokeniser's token types: comment, punctuation or identifier. */
    int readNextToken (juce::CodeDocument::Iterator& source) override;

    /** The same ten colours as GrammarTokeniser's. */
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LSystemTokeniser)
};
