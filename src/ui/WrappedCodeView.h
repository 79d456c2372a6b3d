// The code shown with its lines wrapped at the view's width, as prose wraps: for
// Markov sources, whose paragraphs are single lines that the code editor would
// show as one long row each. It edits the same document as the code editor, so
// that saving, the unsaved mark, recovery and Undo of the code work as there.
// Covered by tests/app/WrappedCodeViewTest.cpp.
#pragma once

#include "ui/ResultsView.h"

#include <juce_gui_extra/juce_gui_extra.h>

class WrappedCodeView : public ResultsView,
                        private juce::CodeDocument::Listener
{
public:
    /** Shows and edits the document (not owned, outlives the view). */
    explicit WrappedCodeView (juce::CodeDocument& document);
    ~WrappedCodeView() override;

    /** Undo and Redo of typing belong to the document, as in the code editor. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** A hidden view follows the document only once it shows again. */
    void visibilityChanged() override;

private:
    // Typing here changes only the span that differs; a change made elsewhere
    // (an example, a file, Undo) shows the whole document again.
    void applyEditToDocument();
    void codeDocumentTextInserted (const juce::String&, int index) override { showDocument (index); }
    void codeDocumentTextDeleted (int start, int) override { showDocument (start); }
    void showDocument (int caretIndex);

    juce::CodeDocument& document;
    bool applyingEdit = false;
    juce::uint32 lastEditTime = 0; // typing in one burst is one step of Undo
};
