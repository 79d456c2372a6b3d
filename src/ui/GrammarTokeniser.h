// Colours grammar code in the code editor. Shares nothing with the grammar
// scanners and never reports errors. Covered by tests/ui/GrammarTokeniserTest.cpp.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

class GrammarTokeniser : public juce::CodeTokeniser
{
public:
    /** The token types of both code tokenisers (this one and LSystemTokeniser);
        the values index the colour scheme. */
    enum TokenType
    {
        tokenType_error = 0,
        tokenType_comment,
        tokenType_keyword, // "weight" with its number in a block of a choice
        tokenType_operator,
        tokenType_identifier,
        tokenType_integer,
        tokenType_float,
        tokenType_string,
        tokenType_bracket,
        tokenType_punctuation
    };

    GrammarTokeniser() = default;

    int readNextToken (juce::CodeDocument::Iterator& source) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;

    /** The ten named colours of both code tokenisers, in token-type order. */
    static juce::CodeEditorComponent::ColourScheme makeColourScheme();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrammarTokeniser)
};
