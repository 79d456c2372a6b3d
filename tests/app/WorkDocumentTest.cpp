// The work as a document: what a Run reads from it, what a recovery file keeps of
// it, and controls that refer to its parameters.
#include "GuiTestUtilities.h"

#include "app/RunParameters.h"
#include "app/WorkDocument.h"

#include <gtest/gtest.h>

// Each case sets the same parameters and varies the unit and the sentence option. It then checks
// which parameters reach a markov request.
TEST (WorkDocument, ARunReadsTheParametersOfItsUnit)
{
    struct Case
    {
        int unit;
        bool sentences;
        scrivola::MarkovUnit expectedUnit;
        // Also the count read from the text length when sentences are counted.
        int expectedSentences; // 0: a text length in words
        std::string expectedStart;
        int expectedMaxCopy;
    };
    // The options of words reach a Run only in the unit of words.
    const Case cases[] = { { WorkDocument::words, true, scrivola::MarkovUnit::words, 7, "Le samedi", 4 },
                           { WorkDocument::words, false, scrivola::MarkovUnit::words, 0, "Le samedi", 4 },
                           { WorkDocument::graphemes, true, scrivola::MarkovUnit::graphemes, 0, "", -1 },
                           { WorkDocument::characters, true, scrivola::MarkovUnit::characters, 0, "", -1 } };
    for (const auto& c : cases)
    {
        WorkDocument document;
        document.getCode().replaceAllContent ("source text");
        document.getParameterValue (WorkDocument::prefix) = 2;
        document.getParameterValue (WorkDocument::textLength) = 7;
        document.getParameterValue (WorkDocument::unit) = c.unit;
        document.getParameterValue (WorkDocument::sentences) = c.sentences;
        document.getParameterValue (WorkDocument::start) = "Le samedi";
        // The copy limit is stored offset by `noCopyLimit`. Here the stored value `noCopyLimit +
        // 4` reaches the request as a maximum copy of 4 in the words unit, and as -1 in the other
        // units.
        document.getParameterValue (WorkDocument::copyLimit) = WorkDocument::noCopyLimit + 4;

        const auto request = document.makeRunRequest (scrivola::Mode::markov, {});
        SCOPED_TRACE (c.unit);
        EXPECT_EQ (request.code, "source text");
        EXPECT_EQ (request.markov.prefixLength, 2);
        EXPECT_EQ (request.markov.textLength, 7);
        EXPECT_EQ (request.markov.unit, c.expectedUnit);
        // With words and sentences on, the text length of 7 is read as 7 sentences. Otherwise the
        // count is 0.
        EXPECT_EQ (request.markov.sentences, c.expectedSentences);
        EXPECT_EQ (request.markov.start, c.expectedStart);
        EXPECT_EQ (request.markov.maxCopy, c.expectedMaxCopy);
    }
}

TEST (WorkDocument, ARecoveryFileKeepsParametersSeedAndUnsavedCode)
{
    // Keeps a fresh document's seed and lock so that they can be put back at the end.
    const auto savedSeed = std::make_pair (WorkDocument().getSeed(), WorkDocument().isSeedLocked());

    WorkDocument kept;
    kept.getCode().replaceAllContent ("unsaved code");
    kept.getParameterValue (WorkDocument::unit) = WorkDocument::words;
    kept.getParameterValue (WorkDocument::sentences) = true;
    // A start text outside ASCII, given as UTF-8 bytes, checks that the encoding survives the
    // round trip.
    kept.getParameterValue (WorkDocument::start) = juce::String::fromUTF8 ("\xC3\x89t\xC3\xA9");
    kept.getParameterValue (WorkDocument::copyLimit) = WorkDocument::noCopyLimit + 6;
    kept.getParameterValue (WorkDocument::angle) = 22.5;
    kept.getParameterValue (WorkDocument::deviation) = 0.1; // no exact binary fraction: kept to the last bit
    // 4000000007 is above 2147483647, the largest `int`, so the seed must be kept as an unsigned
    // value.
    kept.setSeed (4000000007u, true);
    ASSERT_TRUE (kept.hasUnsavedCode());

    WorkDocument restored;
    restored.getCode().replaceAllContent ("unsaved code");
    // The code is marked as saved here, yet after the restore it still counts as unsaved. The
    // recovered settings bring the unsaved state back.
    restored.getCode().setSavePoint(); // as the window loads it
    restored.restoreSettings (kept.getSettings());
    EXPECT_EQ (restored.getSettings(), kept.getSettings());
    EXPECT_TRUE (restored.hasUnsavedCode());
    EXPECT_EQ (restored.getCode().getAllContent(), "unsaved code");
    EXPECT_EQ (restored.getLockedSeed(), std::optional<unsigned int> (4000000007u));
    // Exact equality: 0.1 must come back with every bit the same.
    EXPECT_EQ (static_cast<double> (restored.getParameter (WorkDocument::deviation)), 0.1);

    const auto request = restored.makeRunRequest (scrivola::Mode::markov, {});
    EXPECT_EQ (request.markov.start, "\xC3\x89t\xC3\xA9");
    // The stored value `noCopyLimit + 6` reaches the request as 6.
    EXPECT_EQ (request.markov.maxCopy, 6);
    EXPECT_EQ (request.seed, std::optional<unsigned int> (4000000007u));

    // A field the recovery file refused is left out of the settings: its parameter keeps
    // the value it had, never 0.
    auto withoutAngle = kept.getSettings();
    // The erase returns 1 only if "angle" really is one of the settings.
    ASSERT_EQ (withoutAngle.erase ("angle"), 1u);
    WorkDocument partly;
    const auto angleBefore = static_cast<double> (partly.getParameter (WorkDocument::angle));
    // A non-zero default angle lets the check tell "kept" apart from "reset to 0".
    ASSERT_NE (angleBefore, 0.0);
    partly.restoreSettings (withoutAngle);
    EXPECT_EQ (static_cast<double> (partly.getParameter (WorkDocument::angle)), angleBefore);
    EXPECT_EQ (static_cast<double> (partly.getParameter (WorkDocument::deviation)), 0.1);

    restored.setSeed (savedSeed.first, savedSeed.second); // the settings the other tests share
}

TEST (WorkDocument, ControlsAndExamplesChangeTheSameParameters)
{
    WorkDocument document;
    juce::Slider prefix;
    prefix.setRange (0, 10, 1);
    juce::ComboBox unit;
    unit.addItem ("Characters", WorkDocument::characters);
    unit.addItem ("Words", WorkDocument::words);
    juce::ToggleButton sentences;
    juce::TextEditor start;
    // `referTo` makes each control share its parameter's value, so a change on either side is seen
    // on the other.
    prefix.getValueObject().referTo (document.getParameterValue (WorkDocument::prefix));
    unit.getSelectedIdAsValue().referTo (document.getParameterValue (WorkDocument::unit));
    sentences.getToggleStateValue().referTo (document.getParameterValue (WorkDocument::sentences));
    start.getTextValue().referTo (document.getParameterValue (WorkDocument::start));

    // An example's parameters reach every control at once.
    RunParameters example;
    example.prefix = 2;
    example.unit = scrivola::MarkovUnit::words;
    example.countsSentences = true;
    example.start = "Harbour";
    // Setting the document's parameters moves every linked control at once.
    document.setParameters (example);
    EXPECT_EQ (prefix.getValue(), 2.0);
    EXPECT_EQ (unit.getSelectedId(), WorkDocument::words);
    EXPECT_TRUE (sentences.getToggleState());
    EXPECT_EQ (start.getText(), "Harbour");

    // What the user does to a control is what the next Run reads.
    prefix.setValue (5.0, juce::sendNotificationSync);
    unit.setSelectedId (WorkDocument::characters, juce::sendNotificationSync);
    sentences.setToggleState (false, juce::sendNotificationSync);
    // `true` makes the editor send its change, so the new text reaches the shared value.
    start.setText (juce::String::fromUTF8 ("Le march\xC3\xA9"), true);
    EXPECT_EQ (static_cast<int> (document.getParameter (WorkDocument::prefix)), 5);
    EXPECT_EQ (static_cast<int> (document.getParameter (WorkDocument::unit)), WorkDocument::characters);
    EXPECT_FALSE (static_cast<bool> (document.getParameter (WorkDocument::sentences)));
    EXPECT_EQ (document.getParameter (WorkDocument::start).toString(), juce::String::fromUTF8 ("Le march\xC3\xA9"));

    // Beyond a control's range, the control keeps the document within it.
    RunParameters tooLong;
    tooLong.prefix = 40;
    // 40 is beyond the slider's maximum of 10. The slider limits it to 10 and writes that back
    // through the shared value, so the document holds 10 as well.
    document.setParameters (tooLong);
    EXPECT_EQ (prefix.getValue(), 10.0);
    EXPECT_EQ (static_cast<int> (document.getParameter (WorkDocument::prefix)), 10);
}
