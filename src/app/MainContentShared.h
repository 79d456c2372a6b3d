// What the parts of the main content component share: the colours of the
// results, the editor font and text conversion for the toolkit.
#pragma once

#include "app/AppServices.h"
#include "app/WorkDocument.h"
#include "core/RunRequest.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace mainContent
{
    const juce::Colour resultsColour { 0, 0, 0 };
    const juce::Colour errorColour { 255, 0, 0 };

    // The items of the Markov mode's unit box, and of its copying limit box: no limit,
    // or a limit of words at noCopyLimitId + words; the values of the document's parameters.
    constexpr int characterUnitId = WorkDocument::characters, wordUnitId = WorkDocument::words,
                  graphemeUnitId = WorkDocument::graphemes;
    constexpr int noCopyLimitId = WorkDocument::noCopyLimit;

    // Selected text keeps its own colour on this background in both editors.
    const juce::Colour selectionColour { 0xffb4d5fe };

    inline juce::String fromUtf8 (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

    /** The font of both editors at the given height. */
    inline juce::Font editorFont (int height)
    {
        return juce::Font (juce::Font::getDefaultMonospacedFontName(), static_cast<float> (height), juce::Font::plain);
    }
}
