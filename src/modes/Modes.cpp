/*
 * Maps a mode number to a new runner and supplies the plain-text drawing shared by the modes whose
 * result is text.
 */
#include "modes/Modes.h"

#include "modes/GrammarRunner.h"
#include "modes/LSystemRunner.h"
#include "modes/MarkovRunner.h"
#include "modes/MethodsRunner.h"
#include "modes/ProgramRunner.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

namespace scrivola
{

std::shared_ptr<Runner> createRunner (int mode)
{
    // Each call makes a fresh runner; an unknown number gives null, which performRun turns into an
    // invalid_argument.
    switch (mode)
    {
        case grammarMode: return std::make_shared<GrammarRunner>();
        case lsystemMode: return std::make_shared<LSystemRunner>();
        case markovMode:  return std::make_shared<MarkovRunner>();
        case programMode: return std::make_shared<ProgramRunner>();
        case methodsMode: return std::make_shared<MethodsRunner>();
        default:          return nullptr;
    }
}

DrawFunction drawResultsText()
{
    return [] (juce::Graphics& g, int width, int height, const std::wstring& text, double)
    {
        constexpr float fontHeight = 28.0f, margin = 20.0f;

        // Only what can fit is laid out, so that a huge text costs no more than a screenful.
        const auto charactersThatFit = static_cast<size_t> (width * height / (fontHeight * fontHeight * 0.3f)) + 1;
        const auto shown = text.substr (0, std::min (text.size(), charactersThatFit));

        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colours::black);
        g.setFont (fontHeight);
        // The wide characters are read as UTF-32 code points, and the wrap width stays at least 1
        // when the window is narrower than its margins.
        g.drawMultiLineText (juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (shown.data())), shown.size()),
                             static_cast<int> (margin), static_cast<int> (margin + fontHeight),
                             std::max (1, width - 2 * static_cast<int> (margin)));
    };
}

} // namespace scrivola
