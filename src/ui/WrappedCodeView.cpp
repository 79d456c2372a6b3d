/*
 * Keeps a wrapped text view and a CodeDocument in step in both directions. Typing fires
 * onTextChange, which writes only the span that differs into the document. The document's listener
 * callbacks then reload the whole text, except while applyingEdit marks the change as the view's
 * own. Undo and Redo keys go straight to the document, and a hidden view skips reloads until it
 * shows again.
 */
#include "ui/WrappedCodeView.h"

#include <algorithm>

WrappedCodeView::WrappedCodeView (juce::CodeDocument& doc) : document (doc)
{
    document.addListener (this);
    onTextChange = [this] { applyEditToDocument(); };
}

WrappedCodeView::~WrappedCodeView()
{
    document.removeListener (this);
}

bool WrappedCodeView::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    const auto character = juce::CharacterFunctions::toLowerCase (static_cast<juce::juce_wchar> (key.getKeyCode()));
    if (modifiers.isCommandDown() && ! modifiers.isAltDown() && (character == 'z' || character == 'y'))
    {
        // Shift with z, or y, redoes; z alone undoes.
        if (character == 'y' || modifiers.isShiftDown())
            document.redo();
        else
            document.undo();
        return true;
    }
    return ResultsView::keyPressed (key);
}

void WrappedCodeView::visibilityChanged()
{
    ResultsView::visibilityChanged();
    // Fires on both hiding and showing, and showDocument acts only when the view is visible, which
    // catches up on edits made while it was hidden.
    showDocument (0);
}

void WrappedCodeView::applyEditToDocument()
{
    // Both as code points, which the document's positions count.
    const auto& shown = getWideText();
    const std::wstring held = document.getAllContent().toWideCharPointer();

    const auto shorter = std::min (shown.size(), held.size());
    // Finds the common prefix and then the common suffix, with the suffix limited to what the
    // prefix leaves so the two never overlap; e.g. shown "abXcd" against held "abcd" gives 2 and
    // 2, so the empty span 2..2 is replaced with "X".
    const auto same = static_cast<size_t> (std::mismatch (shown.begin(), shown.begin() + static_cast<std::ptrdiff_t> (shorter), held.begin()).first
                                           - shown.begin());
    size_t sameAtEnd = 0;
    while (sameAtEnd < shorter - same && shown[shown.size() - 1 - sameAtEnd] == held[held.size() - 1 - sameAtEnd])
        ++sameAtEnd;

    // As in the code editor: a pause in typing starts a new step of Undo.
    constexpr juce::uint32 pauseMs = 600;
    const auto now = juce::Time::getMillisecondCounter();
    // Unsigned subtraction keeps this comparison right when the millisecond counter wraps around.
    if (now - lastEditTime > pauseMs)
        document.newTransaction();
    lastEditTime = now;

    // While this is set, the document's callbacks for this replacement don't reload the text, so
    // the caret and scroll position stay where the user typed.
    const juce::ScopedValueSetter<bool> applying (applyingEdit, true);
    document.replaceSection (static_cast<int> (same), static_cast<int> (held.size() - sameAtEnd),
                             juce::String (shown.substr (same, shown.size() - sameAtEnd - same).c_str()));
}

void WrappedCodeView::showDocument (int caretIndex)
{
    if (applyingEdit || ! isVisible())
        return;
    setText (document.getAllContent());
    setHighlightedRegion ({ caretIndex, caretIndex });
    scrollToCharacter (caretIndex);
}
