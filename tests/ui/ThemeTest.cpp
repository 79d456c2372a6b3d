// Every text colour of the window against its background: at least 4.5:1; and
// the toolkit's own components draw text in every script of the table.
#include "ScriptSamples.h"

#include "ui/CodeEditor.h"
#include "ui/GrammarTokeniser.h"
#include "ui/ResultsView.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

TEST (Theme, ContrastRatioIsTheUsualMeasure)
{
    // The expected values match the WCAG ratio (L1 + 0.05) / (L2 + 0.05): black on white gives
    // 1.05 / 0.05 = 21, and equal colours give 1.
    EXPECT_NEAR (contrastRatio (juce::Colours::black, juce::Colours::white), 21.0, 0.01);
    EXPECT_NEAR (contrastRatio (juce::Colours::white, juce::Colours::white), 1.0, 0.01);
    EXPECT_NEAR (contrastRatio (juce::Colour (0xff767676), juce::Colours::white), 4.54, 0.01);
}

TEST (Theme, EveryTextIsReadableOnItsBackground)
{
    // The results view and the line numbers are created only so their own colours can be read.
    ScrivolaLookAndFeel theme;
    ResultsView results;
    juce::CodeDocument document;
    LineNumbers lineNumbers (document);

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
        { "field hint",       hintTextColour,                                               theme.findColour (juce::TextEditor::backgroundColourId) },
        { "line numbers",     lineNumbers.findColour (LineNumbers::textColourId),           lineNumbers.findColour (LineNumbers::backgroundColourId) },
    };
    for (const auto& pair : pairs)
        EXPECT_GE (contrastRatio (pair.text, pair.background.isTransparent() ? juce::Colours::white : pair.background),
                   minimumTextContrast) << pair.what;

    GrammarTokeniser grammar;
    // Each token colour of the code editor's scheme is checked against white.
    for (const auto& type : grammar.getDefaultColourScheme().types)
        EXPECT_GE (contrastRatio (type.colour, juce::Colours::white), minimumTextContrast) << type.name;
}

TEST (Theme, AListsHintIsReadable)
{
    // The darkest pixel of the drawn hint against the list's background.
    ScrivolaLookAndFeel theme;
    juce::ComboBox box;
    box.setLookAndFeel (&theme);
    box.setTextWhenNothingSelected ("Choose a file to open it in the editor");
    box.setBounds (0, 0, 400, 25);
    const auto image = box.createComponentSnapshot (box.getLocalBounds());
    // The look is detached before the box and theme go out of scope, once the snapshot has been
    // taken.
    box.setLookAndFeel (nullptr);

    auto darkest = juce::Colours::white;
    // Skips a 3-pixel border and the 40 pixels on the right, so the darkest pixel found belongs to
    // the hint text and not to the outline or the arrow.
    for (int y = 3; y < image.getHeight() - 3; ++y)
        for (int x = 3; x < image.getWidth() - 40; ++x) // inside the outline, left of the arrow
            if (image.getPixelAt (x, y).getPerceivedBrightness() < darkest.getPerceivedBrightness())
                darkest = image.getPixelAt (x, y);
    EXPECT_GE (contrastRatio (darkest, theme.findColour (juce::ComboBox::backgroundColourId)), minimumTextContrast)
        << darkest.toDisplayString (false).toStdString();
}

TEST (Theme, AnAlertsIconKeepsClearOfItsMessageAndFields)
{
    // Alerts that differ only in their icons, a circle and a triangle: where their pictures
    // differ, the icons stand, and they must not reach the message or the field.
    ScrivolaLookAndFeel theme;
    // Builds an alert with the given icon, stores its text field's bounds through field, and
    // returns a snapshot of the alert.
    auto picture = [&] (juce::MessageBoxIconType type, juce::Rectangle<int>& field)
    {
        juce::AlertWindow alert ("Seed", "Every Run and drawing will start from this number:", type);
        alert.setLookAndFeel (&theme);
        alert.addTextEditor ("seed", "0");
        alert.addButton ("Lock", 1);
        alert.addButton ("Cancel", 0);
        field = alert.getTextEditor ("seed")->getBounds();
        auto image = alert.createComponentSnapshot (alert.getLocalBounds());
        alert.setLookAndFeel (nullptr);
        return image;
    };
    juce::Rectangle<int> field;
    const auto question = picture (juce::MessageBoxIconType::QuestionIcon, field);
    // Both alerts share a layout, so the field bounds written by the second call match the first.
    const auto warning = picture (juce::MessageBoxIconType::WarningIcon, field);

    juce::Rectangle<int> icons;
    // The union of all differing pixels is the box that both icons occupy.
    for (int y = 0; y < question.getHeight(); ++y)
        for (int x = 0; x < question.getWidth(); ++x)
            if (question.getPixelAt (x, y) != warning.getPixelAt (x, y))
                icons = icons.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : icons.getUnion ({ x, y, 1, 1 });

    ASSERT_FALSE (icons.isEmpty());
    EXPECT_LE (icons.getRight(), 80) << icons.toString(); // the message starts 80 pixels in
    EXPECT_FALSE (icons.intersects (field)) << icons.toString() << " " << field.toString();
}

namespace
{
// The theme as the application's default look, as the app sets it, for one test.
struct ThemeAsDefault
{
    ThemeAsDefault()
    {
        // The typeface cache is cleared so that fonts are looked up again under the theme and
        // again after it is removed.
        juce::LookAndFeel::setDefaultLookAndFeel (&theme);
        juce::Typeface::clearTypefaceCache();
    }

    ~ThemeAsDefault()
    {
        // Restores the toolkit's own default so later tests do not use a destroyed theme.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    ScrivolaLookAndFeel theme;
};

class ScriptsInTheToolkitsComponents : public ::testing::TestWithParam<scriptsamples::Script>
{
};
}

TEST_P (ScriptsInTheToolkitsComponents, AnOcrEngineReadsALabelBack)
{
    const ThemeAsDefault themed;
    const auto text = scriptsamples::textOf (GetParam());
    juce::Label label ({}, text);
    label.setFont (juce::Font (40.0f));
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::white);
    label.setBounds (0, 0, 700, 70);
    const auto image = label.createComponentSnapshot (label.getLocalBounds());
    // Spaces are removed before the comparison, so only the script's characters have to be read
    // back.
    EXPECT_EQ (scriptsamples::readBack (image, GetParam().ocrLanguage), text.removeCharacters (" "));
}

// Each instance is named after its script, so a failure names the script.
INSTANTIATE_TEST_SUITE_P (Table, ScriptsInTheToolkitsComponents, ::testing::ValuesIn (scriptsamples::scripts),
                          [] (const ::testing::TestParamInfo<scriptsamples::Script>& info) { return std::string (info.param.name); });
