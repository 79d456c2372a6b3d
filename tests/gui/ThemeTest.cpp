// Every text colour of the window against its background: at least 4.5:1.
#include "ui/CodeEditor.h"
#include "ui/GrammarTokeniser.h"
#include "ui/ResultsView.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

// Black on white gives the highest ratio, 21, and a colour on itself gives 1. The grey is expected
// at 4.54, just above the 4.5 threshold named in the file's header.
TEST (Theme, ContrastRatioIsTheUsualMeasure)
{
    EXPECT_NEAR (contrastRatio (juce::Colours::black, juce::Colours::white), 21.0, 0.01);
    EXPECT_NEAR (contrastRatio (juce::Colours::white, juce::Colours::white), 1.0, 0.01);
    EXPECT_NEAR (contrastRatio (juce::Colour (0xff767676), juce::Colours::white), 4.54, 0.01);
}

TEST (Theme, EveryTextIsReadableOnItsBackground)
{
    // Each component is built on its own, so findColour returns the colours it sets up by default.
    // LineNumbers needs a document to be constructed.
    ScrivolaLookAndFeel theme;
    ResultsView results;
    juce::CodeDocument document;
    LineNumbers lineNumbers (document);

    // what names the pair in the failure message. Text and background are read from the same
    // object, so a pair can never mix two components' schemes.
    struct Pair { const char* what; juce::Colour text, background; };
    const Pair pairs[] = {
        { "label",            theme.findColour (juce::Label::textColourId),                 theme.findColour (juce::ResizableWindow::backgroundColourId) },
        { "button",           theme.findColour (juce::TextButton::textColourOffId),         theme.findColour (juce::TextButton::buttonColourId) },
        { "button on",        theme.findColour (juce::TextButton::textColourOnId),          theme.findColour (juce::TextButton::buttonOnColourId) },
        { "menu",             theme.findColour (juce::PopupMenu::textColourId),             theme.findColour (juce::PopupMenu::backgroundColourId) },
        { "menu highlighted", theme.findColour (juce::PopupMenu::highlightedTextColourId),  theme.findColour (juce::PopupMenu::highlightedBackgroundColourId) },
        { "list",             theme.findColour (juce::ComboBox::textColourId),              theme.findColour (juce::ComboBox::backgroundColourId) },
        { "toggle",           theme.findColour (juce::ToggleButton::textColourId),          theme.findColour (juce::ResizableWindow::backgroundColourId) },
        { "slider value",     theme.findColour (juce::Slider::textBoxTextColourId),         theme.findColour (juce::Slider::textBoxBackgroundColourId) },
        { "results",          results.findColour (ResultsView::textColourId),               results.findColour (ResultsView::backgroundColourId) },
        { "results selected", results.findColour (ResultsView::textColourId),               results.findColour (ResultsView::highlightColourId) },
        { "results hint",     results.findColour (ResultsView::placeholderColourId),        results.findColour (ResultsView::backgroundColourId) },
        { "line numbers",     lineNumbers.findColour (LineNumbers::textColourId),           lineNumbers.findColour (LineNumbers::backgroundColourId) },
    };
    // A transparent background is measured as white. The limit is minimumTextContrast, taken from
    // the theme rather than written out here.
    for (const auto& pair : pairs)
        EXPECT_GE (contrastRatio (pair.text, pair.background.isTransparent() ? juce::Colours::white : pair.background),
                   minimumTextContrast) << pair.what;

    // The editor's token colours carry no background of their own in this scheme, so each one is
    // measured against white. The token type's name marks any type that fails.
    GrammarTokeniser grammar;
    for (const auto& type : grammar.getDefaultColourScheme().types)
        EXPECT_GE (contrastRatio (type.colour, juce::Colours::white), minimumTextContrast) << type.name;
}
