// A locked seed: the same work gives the same result on every Run and drawing,
// and the same as the command line's --seed.
#include "CliRunner.h"
#include "GuiTestUtilities.h"

#include "app/MainContentComponent.h"
#include "app/MainContentShared.h"
#include "core/TextConversion.h"
#include "modes/Examples.h"
#include "ui/ResultsView.h"
#include "ui/ShowWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// One seed, used both for the window and for the command line's --seed.
constexpr unsigned int seed = 4242;

class LockedSeed : public ::testing::Test
{
protected:
    // setSeed with true locks the seed for every Run in the test; TearDown releases the lock with
    // 0 and false.
    void SetUp() override
    {
        component.setSize (800, 700);
        component.setSeed (seed, true);
    }
    void TearDown() override { component.setSeed (0, false); }

    // Empties the results first, so that what is returned is this Run's output alone; waits up to
    // 500 slices of 10 ms.
    juce::String runOnEmptyResults()
    {
        component.resultsEditor->setText (juce::String());
        component.runCode();
        for (int i = 0; i < 500 && component.getRuns().isRunWorking(); ++i)
            dispatchMessages (10);
        return component.resultsEditor->getText();
    }

    MainContentComponent component;
};

TEST_F (LockedSeed, MarkovByWordsTakesItsOptionsFromTheWindowAsTheCommandLineDoes)
{
    const std::string source = "The sea is wide. The sea is old, and the sea keeps all. Oh, the sea is told!\n";
    // The same source is written to a file for the command line and put into the document for the
    // window.
    const auto path = writeTempFile ("source.txt", source);
    component.setMode (scrivola::markovMode);
    component.getDocument().getCode().replaceAllContent (source);
    component.prefixSlider->setValue (1);
    component.textLengthSlider->setValue (5);
    // Choosing the word unit shows the start editor and labels the length "Words:".
    component.unitBox->setSelectedId (mainContent::wordUnitId, juce::sendNotificationSync);
    ASSERT_TRUE (component.startEditor->isVisible());
    EXPECT_EQ (component.textLengthLabel->getText(), "Words:");

    const auto words = runOnEmptyResults();
    // The window's output must equal the command line's stdout for the same seed, prefix and
    // length.
    EXPECT_EQ (words.toStdString(), runCli ({ "--seed", std::to_string (seed), "markov", "--words", "--prefix", "1", "--length", "5", path }).out);

    // The sentences toggle turns the length 5 into five sentences and relabels it. The start "Oh,"
    // and the copy limit, the item noCopyLimitId + 3, correspond to --start and --max-copy 3.
    component.sentencesToggle->setToggleState (true, juce::sendNotificationSync);
    component.startEditor->setText ("Oh,");
    component.copyLimitBox->setSelectedId (mainContent::noCopyLimitId + 3, juce::sendNotificationSync);
    EXPECT_EQ (component.textLengthLabel->getText(), "Sentences:");
    const auto sentences = runOnEmptyResults();
    EXPECT_EQ (sentences.toStdString(), runCli ({ "--seed", std::to_string (seed), "markov", "--words", "--prefix", "1", "--sentences", "5",
                                                  "--start", "Oh,", "--max-copy", "3", path }).out);
    // The output begins with the start text followed by a space.
    EXPECT_TRUE (sentences.startsWith ("Oh, ")) << sentences;

    // The start editor belongs to the word unit only, so the character unit hides it.
    component.unitBox->setSelectedId (mainContent::characterUnitId, juce::sendNotificationSync);
    EXPECT_FALSE (component.startEditor->isVisible());
}

TEST_F (LockedSeed, MarkovByGraphemesMatchesTheCommandLine)
{
    // Devanagari with vowel signs and a conjunct, and e with a combining accent.
    const std::string source = "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87 "
                               "\xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7\xe0\xa4\xbf\xe0\xa4\xa4\xe0\xa4\xbf\xe0\xa4\x9c "
                               "cafe\xcc\x81 cafe\xcc\x81 \xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87\n";
    const auto path = writeTempFile ("graphemes.txt", source);
    component.setMode (scrivola::markovMode);
    // fromUTF8 gives the document the same characters that the file holds as bytes.
    component.getDocument().getCode().replaceAllContent (juce::String::fromUTF8 (source.c_str()));
    component.prefixSlider->setValue (1);
    component.textLengthSlider->setValue (40);
    component.unitBox->setSelectedId (mainContent::graphemeUnitId, juce::sendNotificationSync);

    const auto text = runOnEmptyResults();
    EXPECT_FALSE (text.isEmpty());
    EXPECT_EQ (text.toStdString(), runCli ({ "--seed", std::to_string (seed), "markov", "--graphemes", "--prefix", "1", "--length", "40", path }).out);
}

TEST_F (LockedSeed, AnExampleOfWordsSetsTheUnitAndItsOptionsAndTheNextExampleClearsThem)
{
    scrivola::loadExamples();
    component.setMode (scrivola::markovMode);
    const auto examples = component.runner->getExamples();
    // Finds the example by a fragment of its title, given as UTF-8 bytes.
    const auto byWords = std::find_if (examples.begin(), examples.end(), [] (const auto& e) { return e.title.find ("mot \xc3\xa0 mot") != std::string::npos; });
    ASSERT_NE (byWords, examples.end());

    // The example's position is its distance from the start of the list.
    component.chooseExample (static_cast<int> (byWords - examples.begin()));
    dispatchMessages();
    // The example sets the word unit, counting by sentences, the start "Le samedi", the copy limit
    // 8 and the length 4, and a Run must begin with that start.
    EXPECT_EQ (component.unitBox->getSelectedId(), mainContent::wordUnitId);
    EXPECT_TRUE (component.sentencesToggle->getToggleState());
    EXPECT_EQ (component.startEditor->getText(), "Le samedi");
    EXPECT_EQ (component.copyLimitBox->getSelectedId(), mainContent::noCopyLimitId + 8);
    EXPECT_EQ (component.textLengthSlider->getValue(), 4.0);
    EXPECT_TRUE (runOnEmptyResults().startsWith ("Le samedi"));

    // Choosing example 0 afterwards must clear the word options: back to characters, no sentences
    // and an empty start.
    component.chooseExample (0);
    dispatchMessages();
    EXPECT_EQ (component.unitBox->getSelectedId(), mainContent::characterUnitId);
    EXPECT_FALSE (component.sentencesToggle->getToggleState());
    EXPECT_TRUE (component.startEditor->isEmpty());
}

TEST_F (LockedSeed, MarkovAndGrammarRepeatWhileTheShowWindowAnimatesAndMatchTheCommandLine)
{
    const std::string source = "the sea is wide and the sea is old and the sea keeps all that the sea is told ";
    component.setMode (scrivola::markovMode);
    component.getDocument().getCode().replaceAllContent (source);
    component.prefixSlider->setValue (2);
    component.textLengthSlider->setValue (300);
    // Two Runs in a row must give the same text as each other and as the command line while this
    // animation keeps drawing.
    component.showResults (-1, -1); // its animation draws on while the Runs work
    ASSERT_TRUE (component.showWindow->isAnimating());
    const auto markov = runOnEmptyResults();
    EXPECT_EQ (runOnEmptyResults(), markov);
    EXPECT_EQ (markov.toStdString(),
               runCli ({ "--seed", std::to_string (seed), "markov", "--prefix", "2", "--length", "300",
                         writeTempFile ("source.txt", source) }).out);

    // Six W's, each drawn from eight letters, so different draws show up in the text.
    const std::string grammar = "START = W W W W W W;\nW = a | b | c | d | e | f | g | h;\n";
    component.setMode (scrivola::grammarMode);
    component.getDocument().getCode().replaceAllContent (grammar);
    const auto text = runOnEmptyResults();
    EXPECT_EQ (runOnEmptyResults(), text);
    EXPECT_EQ (text.toStdString(), runCli ({ "--seed", std::to_string (seed), "grammar", writeTempFile ("g.txt", grammar) }).out);
}

TEST_F (LockedSeed, AProgramsRandomDrawsRepeatAndMatchTheCommandLine)
{
    // Two random draws come before the grammar's draw, so the printed letter depends on the whole
    // sequence of draws since the seed.
    const std::string script = "randomPosition() randomPosition()\nprint(grammar('START = a | b | c | d | e | f | g | h;'))";
    component.setMode (scrivola::programMode);
    component.getDocument().getCode().replaceAllContent (script);

    auto runScript = [this]
    {
        component.resultsEditor->setText (juce::String());
        component.runCode();
        // Waits until something has been printed and the program has ended, up to 500 slices of 10
        // ms.
        for (int i = 0; i < 500 && (component.resultsEditor->getText().isEmpty() || component.getRuns().isProgramRunning()); ++i)
            dispatchMessages (10);
        return component.resultsEditor->getText();
    };
    const auto printed = runScript();
    ASSERT_TRUE (printed.isNotEmpty());
    EXPECT_EQ (runScript(), printed);
    EXPECT_EQ (printed.toStdString(), runCli ({ "--seed", std::to_string (seed), "program", writeTempFile ("p.lua", script) }).out);
}

TEST_F (LockedSeed, AnLSystemDrawingWithDeviationComesBackAndMatchesTheCommandLine)
{
    const std::string rules = "F = F+F--F+F;\n";
    const std::wstring text = L"F+F--F+F+F+F--F+F";
    component.setMode (scrivola::lsystemMode);
    component.angleSlider->setValue (60);
    component.deviationSlider->setValue (0.5);
    // The draw function and the export read their values from the runner, so they are set there as
    // well as on the sliders.
    component.runner->numberParameters["angle"] = 60;
    component.runner->numberParameters["angleDeviation"] = 0.5;
    component.runner->code = rules; // the export stores the rules it was made with

    // Draws the text at generation 0 into a fresh 300×200 image. Two drawings compared at every
    // third pixel in both directions must match, so the random deviation repeats under the locked
    // seed.
    auto draw = [&]
    {
        juce::Image image (juce::Image::RGB, 300, 200, true);
        juce::Graphics g (image);
        component.runner->getDrawFunction() (g, 300, 200, text, 0);
        return image;
    };
    const auto first = draw(), second = draw();
    for (int y = 0; y < 200; y += 3)
        for (int x = 0; x < 300; x += 3)
            ASSERT_EQ (first.getPixelAt (x, y), second.getPixelAt (x, y)) << x << "," << y;

    const juce::TemporaryFile appPng (".png"), cliPng (".png");
    component.runner->exportTo (appPng.getFile().getFullPathName().toStdString()); // behind the "Exporting" alert
    // The export completes in the background, so the test waits until the file is no longer empty.
    for (int i = 0; i < 500 && appPng.getFile().getSize() == 0; ++i)
        dispatchMessages (10);
    // With --generations 0 the command line draws the same text with the same angle and deviation;
    // its PNG must match the window's export byte for byte.
    const auto cli = runCli ({ "--seed", std::to_string (seed), "lsystem", "--text", scrivola::toUtf8 (text), "--generations", "0",
                               "--angle", "60", "--deviation", "0.5", "--png", cliPng.getFile().getFullPathName().toStdString(),
                               writeTempFile ("rules.txt", rules) });
    ASSERT_EQ (cli.status, 0) << cli.err;
    juce::MemoryBlock appBytes, cliBytes;
    appPng.getFile().loadFileAsData (appBytes);
    cliPng.getFile().loadFileAsData (cliBytes);
    EXPECT_GT (appBytes.getSize(), 0u);
    EXPECT_TRUE (appBytes == cliBytes);
}
} // namespace
