// The code editor: the toolkit's code editor, which leaves the application's
// command shortcuts (Ctrl+, for Settings, Ctrl+R for Run, ...) to the window
// instead of typing their characters, and the line numbers beside it, drawn at
// the editor's own font size with room before the code. Its lines are drawn
// shaped, in any script, with fonts that stand in for what the editor's font
// lacks; the caret, selection, deletion and clicks go by grapheme cluster, the
// arrow keys in the order the clusters stand on screen.
// Covered by tests/app/CodeEditorTest.cpp and tests/app/MainContentComponentTest.cpp.
#pragma once

#include "platform/TextLayout.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <vector>

class LineNumbers;

class CodeEditor : public juce::CodeEditorComponent,
                   private juce::CodeDocument::Listener,
                   private juce::AsyncUpdater
{
public:
    /** keyMappings are the application's (not owned), or null. The line numbers,
        if given, follow the editor's scrolling (not owned). */
    CodeEditor (juce::CodeDocument& document, juce::CodeTokeniser* tokeniser,
                juce::KeyPressMappingSet* keyMappings, LineNumbers* lineNumbers = nullptr);
    ~CodeEditor() override;

    /** Keys that the editor keeps for itself although they carry the command
        modifier: select all, the clipboard, and undo and redo of typing. */
    static bool isEditingKey (const juce::KeyPress& key);

    bool keyPressed (const juce::KeyPress& key) override;
    void editorViewportPositionChanged() override;
    void caretPositionMoved() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    /** The position a click at a point of the editor goes to: the nearest boundary
        of a grapheme cluster on the line as drawn. */
    juce::CodeDocument::Position getShapedPositionAt (juce::Point<float> point);

    /** Where the caret stands at a position, as drawn. */
    juce::Rectangle<float> getShapedCaretBounds (const juce::CodeDocument::Position& position);

    // The clipboard for texts of any size (ui/Clipboard.h).
    bool copyToClipboard() override;
    bool cutToClipboard() override;
    bool pasteFromClipboard() override;

private:
    // The toolkit repaints changed lines only up to where the vertical scroll bar
    // stands, shown or not, and paints the whole width: the column under a hidden
    // scroll bar kept pieces of deleted text. It is repainted after every change,
    // once the toolkit's own update (queued before this one) has rebuilt the lines.
    void codeDocumentTextInserted (const juce::String&, int index) override { forgetTokensFrom (index); triggerAsyncUpdate(); }
    void codeDocumentTextDeleted (int start, int) override { forgetTokensFrom (start); triggerAsyncUpdate(); }
    void handleAsyncUpdate() override;

    // The caret component stands where the shaped line puts the caret.
    void updateCaretPosition() override;

    /** A line of the document as drawn: its text without the line break, tabs
        spread to their stops, shaped; with the byte in that text where each of
        its characters starts (and one past the last). */
    struct ShapedText
    {
        std::shared_ptr<const scrivola::ShapedLine> shaped;
        std::vector<int> bytes;
        int indexOfByte (int byte) const;
    };
    ShapedText shapeLine (int line) const;
    float lineLeft (int line) const; // where the line's text starts, as scrolled
    float emSize (const ShapedText& line) const;

    bool moveCaretVisually (bool right, bool selecting);
    bool moveCaretVertically (int lines, bool selecting);
    bool deleteCluster (bool forwards);

    // Tokens from the document's start, read as far as drawing has needed; a change
    // drops those from the token before it on.
    struct Token
    {
        int start, type;
    };
    void tokeniseUpTo (int position);
    void forgetTokensFrom (int position);
    juce::Colour colourAt (int position) const;

    juce::CodeTokeniser* tokeniser;
    std::vector<Token> tokens;
    int tokenisedTo = 0;

    juce::KeyPressMappingSet* keyMappings;
    LineNumbers* lineNumbers;
    float preferredCaretX = -1; // kept while moving up and down
};

/** The numbers of the lines that a code editor shows, right-aligned, in a
    column of their own to the editor's left. */
class LineNumbers : public juce::Component,
                    private juce::CodeDocument::Listener
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x5c10001,
        textColourId       = 0x5c10002
    };

    explicit LineNumbers (juce::CodeDocument& document);
    ~LineNumbers() override;

    /** The editor whose lines are numbered (not owned), or null. */
    void setEditor (juce::CodeEditorComponent* editor);

    /** The width that numbers up to the document's line count need at the editor's font. */
    int getPreferredWidth() const;

    void paint (juce::Graphics& g) override;

private:
    void codeDocumentTextInserted (const juce::String&, int) override { repaint(); }
    void codeDocumentTextDeleted (int, int) override { repaint(); }
    juce::Font getNumberFont() const;

    juce::CodeDocument& document;
    juce::CodeEditorComponent* editor = nullptr;
};
