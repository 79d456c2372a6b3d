// The results pane: wrapping, editing, texts of any size, and Runs that work
// in the background.
#include "GuiTestUtilities.h"

#include "app/MainContentComponent.h"
#include "core/TextConversion.h"
#include "modes/Examples.h"
#include "ui/ResultsView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Every character is one unit wide in a font whose space and letters share a width.
std::vector<int> wrapAtColumns (const std::wstring& text, int columns)
{
    // Each glyph of a monospaced font has the same width, so the width of 'x' measured here serves
    // as one column for any character.
    CharacterWidths widths (juce::Font (juce::Font::getDefaultMonospacedFontName(), 20.0f, juce::Font::plain));
    const auto unit = widths (L'x');
    // The limit is `columns` units plus half a unit, so exactly `columns` characters fit and one
    // more does not, with room to spare for float rounding; with 5 columns of width u the limit is
    // 5.5u, and six characters would need 6u.
    return wrapLines (text, unit * static_cast<float> (columns) + unit / 2, widths);
}

TEST (WrapLines, BreaksAsProseDoes)
{
    // `starts` holds the index in the text where each wrapped line begins; even the empty text has
    // one line, starting at 0.
    struct Case { const wchar_t* text; int columns; std::vector<int> starts; };
    // Tracing "one two three" at 5 columns: "one " ends at the space, so "two " starts at 4 and
    // "three" at 8. At 7, "one two" fills the line and its following space ends it, so the next
    // line starts at 8. In "ab\ncd\n", lines start after each line feed, at 3 and 6, and the
    // trailing feed still opens an empty last line.
    const Case cases[] = {
        { L"",                   5, { 0 } },
        { L"abc",                5, { 0 } },
        { L"one two three",      5, { 0, 4, 8 } },      // after the last space that fits
        { L"one two three",      7, { 0, 8 } },
        { L"abcdefghijkl",       5, { 0, 5, 10 } },     // a run breaks at the edge
        { L"ab\ncd\n",           5, { 0, 3, 6 } },      // line feeds
        { L"abcde fg",           5, { 0, 6 } },         // the space at the edge ends its line
        { L"ab abcdefghij",      5, { 0, 3, 8 } },      // a long word after a short one
    };
    for (const auto& c : cases)
        EXPECT_EQ (wrapAtColumns (c.text, c.columns), c.starts) << juce::String (c.text);
}

TEST (ResultsView, TypingNeverChangesATextSomeoneElseHolds)
{
    ResultsView view;
    view.setBounds (0, 0, 400, 200);
    // A shared text held outside the view; no edit made in the view may change it.
    const auto given = std::make_shared<const std::wstring> (L"abc");
    view.setText (given);

    // An empty range at 3 puts the caret after "abc" with nothing selected.
    view.setHighlightedRegion ({ 3, 3 });
    view.insertTextAtCaret ("d");
    view.insertTextAtCaret ("e"); // edits the view's own copy where it is
    // `held` shares the view's text as it stands, "abcde"; the next insert must leave it intact,
    // so the view may not edit a text that someone else holds.
    const auto held = view.getSharedText();
    view.insertTextAtCaret ("f");

    EXPECT_EQ (*given, L"abc");
    EXPECT_EQ (*held, L"abcde");
    EXPECT_EQ (view.getText(), "abcdef");
}

TEST (ResultsView, TypingEditsTheTextAtTheCaret)
{
    ResultsView view;
    view.setBounds (0, 0, 400, 200);
    view.setText (juce::String ("hello world"));

    // Selecting 6..11 covers "world", so the typed 't' replaces it and Return adds a line feed
    // after it.
    view.setHighlightedRegion ({ 6, 11 });
    view.keyPressed (juce::KeyPress ('t', {}, 't'));
    view.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (view.getText(), "hello t\n");

    // Backspace removes the line feed, command+Home moves the caret to the start of the text, and
    // Delete removes the 'h'.
    view.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
    view.keyPressed (juce::KeyPress (juce::KeyPress::homeKey, juce::ModifierKeys::commandModifier, 0));
    view.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_EQ (view.getText(), "ello t");

    view.keyPressed (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (view.getHighlightedText(), "ello t");
    // Returning false means the view does not consume the key, leaving command+R for whatever
    // handles it outside the view.
    EXPECT_FALSE (view.keyPressed (juce::KeyPress ('r', juce::ModifierKeys::commandModifier, 0))); // Run's shortcut

    // Once the view is read-only, a typed character changes nothing.
    view.setReadOnly (true);
    view.keyPressed (juce::KeyPress ('x', {}, 'x'));
    EXPECT_EQ (view.getText(), "ello t");
}

TEST (ResultsView, MovingDownKeepsTheColumn)
{
    ResultsView view;
    view.setBounds (0, 0, 400, 200);
    view.setText (juce::String ("abcdef\nab\nabcdef"));
    // Caret at column 4 of the first line, "abcdef".
    view.setHighlightedRegion ({ 4, 4 });

    // The second line "ab" starts at index 7 and is too short for column 4, so the caret stops at
    // its end, 9. The remembered column brings the caret back to 14 on the third line, which
    // starts at 10; Shift keeps 9 as the anchor.
    view.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (view.getHighlightedRegion(), juce::Range<int> (9, 9)); // the end of the short line
    view.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (view.getHighlightedRegion(), juce::Range<int> (9, 14)); // back at column 4
}

//==============================================================================
class ResultsOfAnySize : public ::testing::Test
{
protected:
    // The component's runner is replaced by a ScriptedRunner in grammar mode, and Runs are routed
    // through it with performWith; each test sets the runner's answer. resized() lays the
    // component out again after the swap.
    void SetUp() override
    {
        component.setSize (800, 700);
        runner = std::make_shared<ScriptedRunner> (scrivola::grammarMode);
        component.runner = runner;
        component.getRuns().setPerformer (performWith (runner));
        component.resized();
    }

    // Pumps messages in 10 ms slices, at most 1000 times, until the background Run is done. A
    // failed ASSERT here returns only from this helper, so the calling test goes on and reports
    // its own mismatches.
    void waitForRun()
    {
        for (int i = 0; i < 1000 && component.getRuns().isRunWorking(); ++i)
            dispatchMessages (10);
        ASSERT_FALSE (component.getRuns().isRunWorking());
    }

    // Reads the results as a std::wstring so that texts of millions of characters can be compared
    // directly.
    std::wstring results() const { return component.resultsEditor->getWideText(); }

    MainContentComponent component;
    std::shared_ptr<ScriptedRunner> runner;
};

TEST_F (ResultsOfAnySize, RunOnASelectionInsideAHugeRunReplacesExactlyThatRange)
{
    // The second length, twenty million characters, checks that a selected range is still replaced
    // exactly in a very large text.
    for (const size_t length : { size_t (100'000), size_t (20'000'000) })
    {
        std::wstring text (length, L'F');
        // A single '+' at the middle makes the selected slice recognisable in the input the runner
        // receives.
        text[length / 2] = L'+';
        component.resultsEditor->setText (std::make_shared<const std::wstring> (text));

        const int middle = static_cast<int> (length / 2);
        // Selects the five characters from middle-2 to middle+3, which are "FF+FF".
        component.resultsEditor->setHighlightedRegion ({ middle - 2, middle + 3 });
        // The runner wraps its input in angle brackets, so five selected characters come back as
        // seven.
        runner->answer = [] (const std::string& input) { return "<" + input + ">"; };
        component.runCode();
        waitForRun();

        auto expected = text;
        // Five characters are replaced by the seven of "<FF+FF>", so the highlight afterwards
        // spans middle-2 to middle+5.
        expected.replace (length / 2 - 2, 5, L"<FF+FF>");
        ASSERT_EQ (results(), expected) << length;
        EXPECT_EQ (component.resultsEditor->getHighlightedRegion(), juce::Range<int> (middle - 2, middle + 5));

        // Undo must restore the exact original text and redo must apply the replacement again, so
        // the history holds this one range even in the huge text.
        component.undoManager.undo();
        EXPECT_EQ (results(), text) << length;
        component.undoManager.redo();
        EXPECT_EQ (results(), expected) << length;
    }
}

TEST_F (ResultsOfAnySize, StoppedLongRunLeavesResultsAndHistoryAsTheyWere)
{
    // The answer runs on another thread and waits on this flag, which keeps the Run working until
    // the test releases it.
    std::atomic<bool> release { false };
    runner->answer = [&release] (const std::string&)
    {
        while (! release)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        return std::string ("late");
    };
    component.resultsEditor->setText (juce::String ("before"));

    // While the Run works, the Run button reads "Running..." and the results are read-only, so
    // typing cannot change the text the Run will replace.
    component.runCode();
    ASSERT_TRUE (component.getRuns().isRunWorking());
    EXPECT_TRUE (component.runButton->getButtonText().startsWith ("Running"));
    EXPECT_TRUE (component.resultsEditor->isReadOnly());

    // Stop ends the Run as far as the window is concerned at once, even though the answer thread
    // is still blocked.
    component.stopButton->triggerClick();
    dispatchMessages();
    EXPECT_FALSE (component.getRuns().isRunWorking());
    EXPECT_EQ (component.runButton->getButtonText(), "Run");

    // Once released, the answer "late" arrives, but it must reach neither the results nor the undo
    // history.
    release = true;
    dispatchMessages (200);
    EXPECT_EQ (component.resultsEditor->getText(), "before");
    EXPECT_FALSE (component.undoManager.canUndo());
}

TEST_F (ResultsOfAnySize, LongRunEndsInPlaceAsAQuickOneWould)
{
    // The 150 ms sleep keeps the Run working just after runCode, so the result must still be
    // applied and be undoable exactly like a quick Run.
    runner->answer = [] (const std::string& input)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (150));
        return "[" + input + "]";
    };
    component.resultsEditor->setText (juce::String ("slow"));

    component.runCode();
    EXPECT_TRUE (component.getRuns().isRunWorking());
    waitForRun();
    EXPECT_EQ (component.resultsEditor->getText(), "[slow]");

    component.undoManager.undo();
    EXPECT_EQ (component.resultsEditor->getText(), "slow");
}

//==============================================================================
TEST (ResultsOfLSystems, EveryExampleRunsTenTimesInTheWindow)
{
    // The examples must be loaded before the component fills its examples box.
    scrivola::loadExamples();
    MainContentComponent component;
    component.setSize (800, 700);
    component.setMode (scrivola::lsystemMode);
    dispatchMessages();

    const int exampleCount = component.examplesBox->getNumItems();
    ASSERT_GE (exampleCount, 10);
    for (int example = 0; example < exampleCount; ++example)
    {
        component.chooseExample (example);
        dispatchMessages (10);
        // The text shown after choosing an example is its axiom; ten Runs must change it and must
        // each finish.
        const auto axiom = component.resultsEditor->getWideText();
        for (int run = 0; run < 10; ++run)
        {
            component.runCode();
            // Each Run may take up to 3000 slices of 10 ms.
            for (int i = 0; i < 3000 && component.getRuns().isRunWorking(); ++i)
                dispatchMessages (10);
            ASSERT_FALSE (component.getRuns().isRunWorking()) << example << " run " << run;
        }
        EXPECT_NE (component.resultsEditor->getWideText(), axiom) << example;
    }
}
} // namespace
