// What an example sets: its own parameters over the defaults, nothing of the
// example loaded before it.
#include "GuiTestUtilities.h"

#include "app/MainContentComponent.h"
#include "app/RunParameters.h"
#include "modes/Examples.h"
#include "ui/ResultsView.h"

#include <gtest/gtest.h>

TEST (RunParameters, AnExampleSetsItsOwnParametersOverTheDefaults)
{
    // `axiom` is set only when the example names one, as the two calls below show.
    std::optional<std::wstring> axiom;
    // Each line is "key: value". "sentences: 4" turns on counting by sentences and sets the length
    // to 4.
    const auto words = RunParameters::ofExample ({ "words", L"", { L"unit: words", L"prefix: 2", L"sentences: 4",
                                                                   L"start: Le samedi", L"max copy: 8" } }, axiom);
    EXPECT_EQ (words.unit, scrivola::MarkovUnit::words);
    EXPECT_EQ (words.prefix, 2);
    EXPECT_TRUE (words.countsSentences);
    EXPECT_EQ (words.textLength, 4);
    EXPECT_EQ (words.start, "Le samedi");
    EXPECT_EQ (words.maxCopy, 8);
    EXPECT_FALSE (axiom.has_value());

    // The line without a colon is ignored. Parameters the example does not name take the
    // RunParameters() defaults, and the unit goes back to characters instead of staying at the
    // previous example's words.
    const auto drawing = RunParameters::ofExample ({ "drawing", L"", { L"angle: 22.5", L"axiom: X", L"no colon" } }, axiom);
    EXPECT_EQ (drawing.angle, 22.5);
    EXPECT_EQ (axiom, std::wstring (L"X"));
    EXPECT_EQ (drawing.prefix, RunParameters().prefix);
    EXPECT_EQ (drawing.textLength, RunParameters().textLength);
    EXPECT_EQ (drawing.unit, scrivola::MarkovUnit::characters);
}

TEST (RunParameters, AnExampleKeepsNothingOfTheExampleBeforeIt)
{
    scrivola::loadExamples();
    MainContentComponent component;
    component.setMode (scrivola::markovMode);
    dispatchMessages();
    // indexOf returns -1 when no example has the title.
    const auto examples = component.runner->getExamples();
    const auto indexOf = [&] (const std::string& title)
    {
        for (size_t i = 0; i < examples.size(); ++i)
            if (examples[i].title == title)
                return static_cast<int> (i);
        return -1;
    };
    const int wordByWord = indexOf ("Harbour Song, word by word (verse)"), prose = indexOf ("Le marché du samedi (prose)");
    ASSERT_GE (wordByWord, 0);
    ASSERT_GE (prose, 0);

    // pick takes the example's position plus one.
    component.examplesBox->pick (wordByWord + 1);
    dispatchMessages();
    // The word-by-word example sets the prefix to 1, which the next example must not keep.
    ASSERT_EQ (component.prefixSlider->getValue(), 1);

    // The prose example names none of these settings, so each control must return to its default.
    component.examplesBox->pick (prose + 1);
    dispatchMessages();
    EXPECT_EQ (component.unitBox->getText(), "Characters");
    EXPECT_FALSE (component.sentencesToggle->getToggleState());
    EXPECT_EQ (component.prefixSlider->getValue(), RunParameters().prefix);
    EXPECT_EQ (component.textLengthSlider->getValue(), RunParameters().textLength);

    component.runCode();
    // Waits up to 1000 slices of 10 ms for the Run.
    for (int i = 0; i < 1000 && component.getRuns().isRunWorking(); ++i)
        dispatchMessages (10);
    EXPECT_GT (component.resultsEditor->getText().length(), 100) << component.resultsEditor->getText(); // not three letters
}
