// The code editor: the toolkit's code editor, which leaves the application's
// command shortcuts (Ctrl+, for Settings, Ctrl+R for Run, ...) to the window
// instead of typing their characters, and the line numbers beside it, drawn at
// the editor's own font size with room before the code.
// Covered by tests/app/MainContentComponentTest.cpp.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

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

    // The clipboard for texts of any size (ui/Clipboard.h).
    bool copyToClipboard() override;
    bool cutToClipboard() override;
    bool pasteFromClipboard() override;

private:
    // The toolkit repaints changed lines only up to where the vertical scroll bar
    // stands, shown or not, and paints the whole width: the column under a hidden
    // scroll bar kept pieces of deleted text. It is repainted after every change,
    // once the toolkit's own update (queued before this one) has rebuilt the lines.
    void codeDocumentTextInserted (const juce::String&, int) override { triggerAsyncUpdate(); }
    void codeDocumentTextDeleted (int, int) override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override;

    juce::KeyPressMappingSet* keyMappings;
    LineNumbers* lineNumbers;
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
