// The results pane: an editable view of a text of any size that the engines
// produce (tens of millions of characters, runs of any length). It wraps lines
// at the pane's width as prose wraps, breaking a run without spaces where it
// meets the edge, and lays out and paints only what is visible, so that
// setting, scrolling and editing a huge text stays quick. Lines are drawn
// shaped, in any script, with fonts that stand in for what the font lacks;
// the caret, selection and deletion go by grapheme cluster, the arrow keys
// in the order the clusters stand on screen.
// Covered by tests/app/ResultsViewTest.cpp.
#pragma once

#include "platform/TextLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

/** The widths of characters in one font, with the fonts that stand in for the
    characters it lacks, measured once per character. */
class CharacterWidths
{
public:
    explicit CharacterWidths (const juce::Font& font);

    /** The font's family, as the text layout knows it. */
    const juce::String& getFamily() const { return family; }

    float operator() (wchar_t c)
    {
        if (static_cast<unsigned> (c) < basicPlane.size())
            if (const auto width = basicPlane[static_cast<size_t> (c)]; width >= 0.0f)
                return width;
        return firstWidth (c);
    }

    const juce::Font& getFont() const { return font; }

private:
    float firstWidth (wchar_t c);
    float measure (wchar_t c) const;

    juce::Font font;
    juce::String family;
    std::vector<float> basicPlane; // negative until measured
    std::unordered_map<wchar_t, float> otherPlanes;
};

/** Wraps a text into visual lines, bit by bit, so that a huge text can be laid
    out as far as the view needs at once and the rest later. A line starts after
    each line feed, after the last space that still fits, or, in a run without
    spaces, before the first character that would cross the edge; a space that
    would cross the edge ends its line, as in prose. The text must outlive the
    wrapper's use of it. */
class LineWrapper
{
public:
    /** Starts over at the beginning of a text. */
    void start (const std::wstring& text, float width);

    /** Forgets the lines after the given one, to wrap again from its start after the
        text changed there; the text (same object or a new one) must be unchanged before. */
    void restartAtLine (const std::wstring& text, int line);

    /** Wraps on until the start of the given line is known, or to the end. */
    void wrapToLine (int line, CharacterWidths& widths);

    /** Wraps on until the line holding the character at index is known, or to the end. */
    void wrapPastIndex (int index, CharacterWidths& widths);

    /** Wraps on for about the given time; true when the whole text is wrapped. */
    bool wrapFor (double milliseconds, CharacterWidths& widths);

    bool isComplete() const { return position >= length; }

    /** The starts of the lines known so far, in order. */
    const std::vector<int>& getStarts() const { return starts; }

    /** The number of lines the whole text will have: exact once complete, else
        estimated from the part wrapped so far. */
    double estimateLineCount() const;

private:
    void wrap (size_t lineLimit, int indexLimit, double deadline, CharacterWidths& widths);

    const wchar_t* text = nullptr;
    int length = 0;
    float width = 1;
    int position = 0, lineStart = 0;
    int breakAt = -1;          // the start of the word after the line's last space
    float x = 0, xAtBreak = 0; // the line's width so far, and up to breakAt
    std::vector<int> starts { 0 };
};

/** The starts of all visual lines of a text wrapped at a width. */
std::vector<int> wrapLines (const std::wstring& text, float width, CharacterWidths& widths);

class ResultsView : public juce::Component,
                    private juce::ScrollBar::Listener,
                    private juce::Timer
{
public:
    enum ColourIds
    {
        backgroundColourId       = 0x5c00001,
        textColourId             = 0x5c00002,
        highlightColourId        = 0x5c00003,
        caretColourId            = 0x5c00004,
        placeholderColourId      = 0x5c00005
    };

    ResultsView();
    ~ResultsView() override;

    //==============================================================================
    /** Replaces the whole text; the caret goes to the start. The view shares the
        text until it is edited, so results and their history need no copies. */
    void setText (std::shared_ptr<const std::wstring> newText);
    void setText (const juce::String& newText);

    /** The whole text, as the view holds it. */
    const std::wstring& getWideText() const { return *text; }
    std::shared_ptr<const std::wstring> getSharedText() const { return text; }

    /** The whole text as a toolkit string; for short texts and tests. */
    juce::String getText() const;

    /** The selected range of characters; empty when nothing is selected. */
    juce::Range<int> getHighlightedRegion() const;
    void setHighlightedRegion (juce::Range<int> region);
    juce::String getHighlightedText() const;

    /** Replaces the selection (or inserts at the caret) as typing does. */
    void insertTextAtCaret (const juce::String& newText);

    void setFont (const juce::Font& newFont);
    const juce::Font& getFont() const { return widths.getFont(); }

    /** A read-only view takes no typing, pasting or cutting; it still selects and copies. */
    void setReadOnly (bool shouldBeReadOnly);
    bool isReadOnly() const { return readOnly; }

    /** Grey text shown while the view is empty. */
    void setPlaceholder (const juce::String& hint);

    /** Called after the user changed the text by typing, pasting or cutting. */
    std::function<void()> onTextChange;

    /** The number of visual lines at the current width (lays out the whole text). */
    int getNumLines();

    /** The index of the first visual line at the top of the view. */
    int getFirstVisibleLine() const;

    /** Scrolls so that the character at index is visible. */
    void scrollToCharacter (int index);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void colourChanged() override { repaint(); }
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    juce::MouseCursor getMouseCursor() override { return juce::MouseCursor::IBeamCursor; }

private:
    void scrollBarMoved (juce::ScrollBar*, double) override { repaint(); }

    void timerCallback() override;

    /** Lays out again from the given line on: what the view shows at once, the rest
        in slices on the message thread. */
    void relayoutFrom (int line);
    void updateScrollBar();
    const std::vector<int>& starts() const { return wrapper.getStarts(); }
    int lineStart (int line) const { return starts()[static_cast<size_t> (line)]; }
    int visibleLineCount() const;
    float getWrapWidth() const;
    float getLineHeight() const { return getFont().getHeight(); }
    /** A visual line as drawn: shaped, with the byte in its text where each of
        its characters starts (and one past the last). */
    struct ShapedText
    {
        std::shared_ptr<const scrivola::ShapedLine> shaped;
        int start = 0;
        std::vector<int> bytes;
        int indexOfByte (int byte) const;
    };
    ShapedText shapeLine (int line);

    int lineOf (int index);
    int lineEnd (int line);                 // the index after the line's last shown character
    float xOf (int line, int index);
    int indexAt (juce::Point<float> position);
    void moveCaret (int index, bool extendSelection);
    void moveCaretVisually (bool right, bool extendSelection);
    int previousClusterStart (int index);
    int nextClusterStart (int index);
    void replaceSelection (const std::wstring& replacement);
    void copySelection() const;

    std::shared_ptr<const std::wstring> text;
    std::shared_ptr<std::wstring> editableText; // the text, when this view made it by editing
    LineWrapper wrapper;
    CharacterWidths widths;
    int anchor = 0, caret = 0;   // the selection runs between them
    float preferredCaretX = -1;   // kept while moving up and down
    bool readOnly = false;
    juce::String placeholder;
    juce::ScrollBar scrollBar { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResultsView)
};
