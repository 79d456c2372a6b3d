// Text in any script in the code editor and the results pane: the caret, the
// selection and deletion go by grapheme cluster, the arrow keys in the order the
// clusters stand on screen, clicks land on the nearest caret; and an OCR engine
// reads each script of the table back from the views' pixels.
#include "ScriptSamples.h"

#include "ui/CodeEditor.h"
#include "core/GraphemeClusters.h"
#include "ui/ResultsView.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace scriptsamples;

// "ab ", an Arabic word of four letters whose middle two join as one ligature
// (lam-alef), then " cd". On screen the Arabic word stands reversed between the
// Latin ones: a b ␣ م ا ل س ␣ c d.
const auto mixedLine = juce::String::fromUTF8 ("ab \xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 cd");

// A conjunct (ka, virama, ssa) and a syllable with a vowel sign: two clusters of five code points.
const auto conjunctLine = juce::String::fromUTF8 ("\xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7\xe0\xa4\xae\xe0\xa4\xbe");

// The positions the right arrow visits from the start of the mixed line: the Arabic
// letters from the right, each position once.
const std::vector<int> mixedLineRightwards { 1, 2, 6, 5, 4, 3, 7, 8, 9, 10 };

const juce::KeyPress right (juce::KeyPress::rightKey), left (juce::KeyPress::leftKey);
const juce::KeyPress shiftRight (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0);
const juce::KeyPress backspace (juce::KeyPress::backspaceKey), forwardDelete (juce::KeyPress::deleteKey);

struct Editor
{
    explicit Editor (const juce::String& text)
    {
        document.replaceAllContent (text);
        editor.setBounds (0, 0, 900, 200);
        editor.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 30.0f, juce::Font::plain));
        editor.setColour (juce::CodeEditorComponent::backgroundColourId, juce::Colours::white);
        editor.setColour (juce::CodeEditorComponent::defaultTextColourId, juce::Colours::black);
        putCaret (0);
    }

    int caret() const { return editor.getCaretPos().getPosition(); }
    void putCaret (int index) { editor.moveCaretTo ({ document, index }, false); }
    float caretX (int index) { return editor.getShapedCaretBounds ({ document, index }).getX(); }

    juce::CodeDocument document;
    CodeEditor editor { document, nullptr, nullptr };
};

struct Results
{
    explicit Results (const juce::String& text)
    {
        view.setBounds (0, 0, 900, 200);
        view.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 30.0f, juce::Font::plain));
        view.setText (text);
    }

    int caret() const { return view.getHighlightedRegion().getEnd(); }
    void putCaret (int index) { view.setHighlightedRegion ({ index, index }); }

    ResultsView view;
};

TEST (CodeEditor, TheArrowKeysStepThroughAMixedLineInTheOrderItStandsOnScreen)
{
    Editor e (mixedLine);
    std::vector<int> visited;
    std::vector<float> xs { e.caretX (0) };
    for (size_t i = 0; i < mixedLineRightwards.size(); ++i)
    {
        e.editor.keyPressed (right);
        visited.push_back (e.caret());
        xs.push_back (e.caretX (e.caret()));
    }
    EXPECT_EQ (visited, mixedLineRightwards);
    EXPECT_TRUE (std::is_sorted (xs.begin(), xs.end())) << "the caret went back leftwards on screen";

    std::vector<int> back;
    for (size_t i = 0; i < mixedLineRightwards.size(); ++i)
    {
        e.editor.keyPressed (left);
        back.push_back (e.caret());
    }
    EXPECT_EQ (back, (std::vector<int> { 9, 8, 7, 3, 4, 5, 6, 2, 1, 0 }));
}

TEST (CodeEditor, TheArabicWordStandsRightToLeftWithItsLigatureSharedByItsTwoLetters)
{
    Editor e (mixedLine);
    // Logically later letters of the word stand further left.
    EXPECT_GT (e.caretX (3), e.caretX (4));
    EXPECT_GT (e.caretX (4), e.caretX (5));
    EXPECT_GT (e.caretX (5), e.caretX (6));
    EXPECT_GT (e.caretX (6), e.caretX (2));
    // Lam and alef, one glyph, each take a part of it.
    EXPECT_GT (e.caretX (4) - e.caretX (5), 1.0f);
    EXPECT_GT (e.caretX (5) - e.caretX (6), 1.0f);
}

TEST (CodeEditor, ALineThatStartsInArabicStillReadsLeftToRight)
{
    // The Arabic word, then " ab": the line's end stands rightmost, after the Latin letters.
    Editor e (mixedLine.substring (3, 7) + " ab");
    for (int i = 0; i < 7; ++i)
        EXPECT_LT (e.caretX (i), e.caretX (7)) << i;

    // The left arrow from the end reaches every position, and no position before the line.
    e.putCaret (7);
    std::set<int> visited { e.caret() };
    for (int i = 0; i < 8; ++i)
    {
        e.editor.keyPressed (left);
        visited.insert (e.caret());
    }
    EXPECT_EQ (visited, (std::set<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
}

TEST (CodeEditor, AClickPutsTheCaretAtThePositionDrawnNearestToIt)
{
    Editor e (mixedLine + "\n" + conjunctLine);
    const auto lineHeight = static_cast<float> (e.editor.getLineHeight());
    struct Case { int line, index; };
    for (const auto c : { Case { 0, 0 }, Case { 0, 2 }, Case { 0, 4 }, Case { 0, 5 }, Case { 0, 6 }, Case { 0, 9 }, Case { 0, 10 },
                          Case { 1, 0 }, Case { 1, 3 }, Case { 1, 5 } })
    {
        const juce::CodeDocument::Position position (e.document, c.line, c.index);
        const auto x = e.editor.getShapedCaretBounds (position).getX() + 2.0f;
        const auto point = juce::Point<float> (x, lineHeight * (static_cast<float> (c.line) + 0.5f));
        EXPECT_EQ (e.editor.getShapedPositionAt (point).getPosition(), position.getPosition()) << c.line << ":" << c.index;
    }
}

TEST (CodeEditor, ShiftAndArrowSelectsClustersOfBothDirections)
{
    Editor e (mixedLine);
    e.putCaret (2);
    for (int i = 0; i < 3; ++i)
        e.editor.keyPressed (shiftRight);
    // On screen the space and the word's three leftmost letters; in the text, the space
    // and the word's first letter, which stands rightmost.
    EXPECT_EQ (e.editor.getHighlightedRegion(), juce::Range<int> (2, 4));
    EXPECT_EQ (e.editor.getTextInRange (e.editor.getHighlightedRegion()), mixedLine.substring (2, 4));

    e.editor.keyPressed (right); // ends the selection at its end
    EXPECT_TRUE (e.editor.getHighlightedRegion().isEmpty());
    EXPECT_EQ (e.caret(), 4);
}

TEST (CodeEditor, DeletionTakesAWholeClusterAndLeavesTheRest)
{
    struct Case { juce::String text; int caret; bool forwards; juce::String left; };
    const Case cases[] = {
        { conjunctLine, 5, false, conjunctLine.substring (0, 3) },  // the syllable with its vowel sign
        { conjunctLine, 3, false, conjunctLine.substring (3) },     // the whole conjunct
        { conjunctLine, 0, true, conjunctLine.substring (3) },
        { mixedLine, 7, false, mixedLine.substring (0, 6) + mixedLine.substring (7) }, // the word's last letter
        { mixedLine, 4, true, mixedLine.substring (0, 4) + mixedLine.substring (5) },  // lam out of lam-alef
        { "ab\ncd", 3, false, "abcd" },                                                 // a line break
    };
    for (const auto& c : cases)
    {
        Editor e (c.text);
        e.putCaret (c.caret);
        e.editor.keyPressed (c.forwards ? forwardDelete : backspace);
        EXPECT_EQ (e.document.getAllContent(), c.left) << c.text << " at " << c.caret;
    }

    Editor conjunct (conjunctLine);
    conjunct.editor.keyPressed (right);
    EXPECT_EQ (conjunct.caret(), 3) << "the caret stopped inside the conjunct";
}

TEST (CodeEditor, UpAndDownKeepTheColumnOnScreenAcrossScripts)
{
    // Four Latin letters over two Chinese characters, each wider than one of them.
    Editor e (juce::String ("abcd\n") + juce::String::fromUTF8 ("\xe4\xbd\xa0\xe5\xa5\xbd") + "\nabcd");
    e.putCaret (2);
    e.editor.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (e.editor.getCaretPos().getLineNumber(), 1);
    EXPECT_EQ (e.editor.getCaretPos().getIndexInLine(), 1);
    e.editor.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (e.editor.getCaretPos().getIndexInLine(), 2);
}

TEST (ResultsView, TheArrowKeysStepThroughAMixedLineInTheOrderItStandsOnScreen)
{
    Results r (mixedLine);
    std::vector<int> visited;
    for (size_t i = 0; i < mixedLineRightwards.size(); ++i)
    {
        r.view.keyPressed (right);
        visited.push_back (r.caret());
    }
    EXPECT_EQ (visited, mixedLineRightwards);
}

TEST (ResultsView, DeletionTakesAWholeCluster)
{
    Results r (conjunctLine + conjunctLine);
    r.putCaret (5);
    r.view.keyPressed (backspace);
    EXPECT_EQ (r.view.getText(), conjunctLine.substring (0, 3) + conjunctLine);
    r.view.keyPressed (forwardDelete);
    EXPECT_EQ (r.view.getText(), conjunctLine.substring (0, 3) + conjunctLine.substring (3));
    r.view.keyPressed (right);
    EXPECT_EQ (r.caret(), 5);
}

TEST (ResultsView, ALongRunNeverStartsALineWithAVowelSign)
{
    ResultsView view;
    view.setBounds (0, 0, 300, 400);
    view.setText (juce::String::repeatedString (conjunctLine, 40));
    const auto text = view.getWideText();
    CharacterWidths widths (view.getFont());
    const auto lines = wrapLines (text, 250.0f, widths);
    ASSERT_GT (lines.size(), 2u);
    for (auto start : lines)
        EXPECT_FALSE (scrivola::isCombiningMark (text[static_cast<size_t> (start)])) << "line at " << start;
}

//==============================================================================
class ScriptsInTheViews : public ::testing::TestWithParam<Script>
{
protected:
    static juce::Image drawn (juce::Component& view)
    {
        return view.createComponentSnapshot (view.getLocalBounds().withHeight (70));
    }
};

TEST_P (ScriptsInTheViews, AnOcrEngineReadsTheCodeEditorBack)
{
    Editor e (textOf (GetParam()));
    e.editor.setBounds (0, 0, 700, 200);
    e.editor.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 48.0f, juce::Font::plain));
    EXPECT_EQ (readBack (drawn (e.editor), GetParam().ocrLanguage), textOf (GetParam()).removeCharacters (" "));
}

TEST_P (ScriptsInTheViews, AnOcrEngineReadsTheResultsPaneBack)
{
    Results r (textOf (GetParam()));
    r.view.setBounds (0, 0, 700, 200);
    r.view.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 48.0f, juce::Font::plain));
    EXPECT_EQ (readBack (drawn (r.view), GetParam().ocrLanguage), textOf (GetParam()).removeCharacters (" "));
}

INSTANTIATE_TEST_SUITE_P (Table, ScriptsInTheViews, ::testing::ValuesIn (scripts),
                          [] (const ::testing::TestParamInfo<Script>& info) { return std::string (info.param.name); });

} // namespace
