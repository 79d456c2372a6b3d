/*
 * A code editor that keeps the toolkit's document, editing and scrolling but paints, hit-tests and
 * moves the caret through its own per-line text layout, so lines that mix scripts or directions
 * show and navigate as shaped. shapeLine rebuilds a line on demand as UTF-8 after a left-to-right
 * mark, with tabs expanded and a table from character index to byte offset that the caret, mouse
 * and paint paths all convert through. Token colours are read lazily into a list sorted by start.
 * LineNumbers paints the numbers beside it and follows the editor that registers itself through
 * setEditor.
 */
#include "ui/CodeEditor.h"

#include "ui/Clipboard.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // Room between the numbers and the code, and before the numbers.
    constexpr int numberPadding = 8;

    // Line numbers are a little smaller than the code.
    constexpr float numberScale = 0.8f;

    // Both CR and LF count, so shapeLine strips a CRLF ending in full.
    bool isLineBreak (juce::juce_wchar c)
    {
        return c == '\n' || c == '\r';
    }
}

CodeEditor::CodeEditor (juce::CodeDocument& document, juce::CodeTokeniser* tokeniserToUse,
                        juce::KeyPressMappingSet* mappings, LineNumbers* numbers)
    : juce::CodeEditorComponent (document, tokeniserToUse), tokeniser (tokeniserToUse), keyMappings (mappings), lineNumbers (numbers)
{
    setLineNumbersShown (false); // the numbers beside the editor take their place
    // The number column learns its editor here and forgets it in the destructor, so it stops
    // reading from this editor once the editor is gone.
    if (lineNumbers != nullptr)
        lineNumbers->setEditor (this);
    document.addListener (this);
}

CodeEditor::~CodeEditor()
{
    getDocument().removeListener (this);
    if (lineNumbers != nullptr)
        lineNumbers->setEditor (nullptr);
}

// Editing keys stay with the editor even when a command shortcut is mapped to them: the letters a,
// c, v, x, y and z, and any key that is neither a letter nor a digit, except the comma. For
// example, Cmd+S goes to the mappings, while Cmd+Left stays here.
bool CodeEditor::isEditingKey (const juce::KeyPress& key)
{
    const auto character = juce::CharacterFunctions::toLowerCase (static_cast<juce::juce_wchar> (key.getKeyCode()));
    return juce::String ("acvxyz").containsChar (character)
        || (! juce::CharacterFunctions::isLetterOrDigit (character) && character != ',');
}

bool CodeEditor::keyPressed (const juce::KeyPress& key)
{
    if (keyMappings != nullptr && key.getModifiers().isCommandDown() && ! isEditingKey (key)
        && keyMappings->findCommandForKeyPress (key) != 0)
        return false; // the window's key mappings run the command

    const auto modifiers = key.getModifiers();
    const bool plain = ! modifiers.isCommandDown() && ! modifiers.isCtrlDown() && ! modifiers.isAltDown();
    const bool shift = modifiers.isShiftDown();
    const int code = key.getKeyCode();

    // The up and down arrows keep the remembered column, so a run of them holds one horizontal
    // position.
    if (plain && (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey))
        return moveCaretVertically (code == juce::KeyPress::upKey ? -1 : 1, shift);

    // Any other key forgets that column, so the next vertical move measures again from the caret.
    preferredCaretX = -1;
    if (plain && (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey))
        return moveCaretVisually (code == juce::KeyPress::rightKey, shift);
    // When deleteCluster declines (read-only, a selection, or a line edge), the toolkit's own
    // deletion handles the key.
    if (plain && ! shift && (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
        && deleteCluster (code == juce::KeyPress::deleteKey))
        return true;

    return juce::CodeEditorComponent::keyPressed (key);
}

//==============================================================================
int CodeEditor::ShapedText::indexOfByte (int byte) const
{
    // bytes is ascending, with one offset per character plus the end. The character that holds a
    // byte is the last one starting at or before it. With the 3-byte mark and then "aé", bytes is
    // {3,4,6}: byte 5 maps to 1 (é), and byte 0, inside the mark, clamps to 0.
    const auto after = std::upper_bound (bytes.begin(), bytes.end(), byte);
    return std::max (0, static_cast<int> (after - bytes.begin()) - 1);
}

CodeEditor::ShapedText CodeEditor::shapeLine (int line) const
{
    ShapedText shown;
    const auto text = getDocument().getLine (line);
    auto length = text.length();
    while (length > 0 && isLineBreak (text[length - 1]))
        --length;

    // Code reads left to right whatever script a line starts with: a left-to-right
    // mark before it sets the line's direction.
    std::string utf8 = "\u200e";
    // This is the visual column, used only to find tab stops.
    int column = 0;
    auto character = text.getCharPointer();
    for (int i = 0; i < length; ++i)
    {
        shown.bytes.push_back (static_cast<int> (utf8.size()));
        const auto c = character.getAndAdvance();
        if (c == '\t')
        {
            // A tab fills up to the next tab stop. With tab size 4 at column 6 it adds 2 spaces
            // and reaches 8. All of those spaces share the tab's single index.
            const int spaces = getTabSize() - column % getTabSize();
            utf8.append (static_cast<size_t> (spaces), ' ');
            column += spaces;
        }
        else
        {
            // The buffer is zeroed and larger than any UTF-8 sequence, so the encoded character
            // always ends in a terminator.
            char encoded[8] = {};
            juce::CharPointer_UTF8 (encoded).write (c);
            utf8 += encoded;
            ++column;
        }
    }
    // The final offset marks the end, so bytes.size() - 1 is the line's character count without
    // its break, which the other methods use as the line length.
    shown.bytes.push_back (static_cast<int> (utf8.size()));
    shown.shaped = scrivola::layOutLine (juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size())),
                                        scrivola::getFamilyOf (getFont()));
    return shown;
}

float CodeEditor::lineLeft (int line) const
{
    // Column 0's x, as the toolkit places it in component coordinates; the shaped offsets are
    // added to this.
    return static_cast<float> (getCharacterBounds ({ getDocument(), line, 0 }).getX());
}

float CodeEditor::emSize (const ShapedText& line) const
{
    // Pixels per unit of the shaped layout. For example, an emPerHeight of 0.8 with a 20-pixel
    // font gives 16.
    return line.shaped->emPerHeight * getFont().getHeight();
}

juce::CodeDocument::Position CodeEditor::getShapedPositionAt (juce::Point<float> point)
{
    const int line = juce::jlimit (0, std::max (0, getDocument().getNumLines() - 1),
                                   getFirstLineOnScreen() + static_cast<int> (std::floor (point.y / static_cast<float> (getLineHeight()))));
    const auto shown = shapeLine (line);
    // x is taken relative to the line start and divided into layout units, then turned into a byte
    // offset and back into a character index.
    const auto byte = shown.shaped->getOffsetAt ((point.x - lineLeft (line)) / emSize (shown));
    return { getDocument(), line, shown.indexOfByte (byte) };
}

juce::Rectangle<float> CodeEditor::getShapedCaretBounds (const juce::CodeDocument::Position& position)
{
    const int line = position.getLineNumber();
    const auto shown = shapeLine (line);
    // An index past the line's end, such as the int maximum used for "end of line", clamps to the
    // end offset.
    const auto index = static_cast<size_t> (juce::jlimit (0, static_cast<int> (shown.bytes.size()) - 1, position.getIndexInLine()));
    const float x = lineLeft (line) + shown.shaped->getCaretX (shown.bytes[index]) * emSize (shown);
    const auto lineHeight = static_cast<float> (getLineHeight());
    return { x, static_cast<float> (line - getFirstLineOnScreen()) * lineHeight, 2.0f, lineHeight };
}

void CodeEditor::updateCaretPosition()
{
    // The toolkit's caret is one of the children, so it is moved to the shaped position in place
    // of the toolkit's own placement.
    for (auto* child : getChildren())
        if (auto* caret = dynamic_cast<juce::CaretComponent*> (child))
            caret->setCaretPosition (getShapedCaretBounds (getCaretPos()).toNearestInt());

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::textSelectionChanged);
}

bool CodeEditor::moveCaretVisually (bool right, bool selecting)
{
    // Without shift, an existing selection collapses to its end or start in text order, not in
    // visual order.
    const auto selection = getHighlightedRegion();
    if (! selecting && ! selection.isEmpty())
    {
        moveCaretTo ({ getDocument(), right ? selection.getEnd() : selection.getStart() }, false);
        return true;
    }

    const auto caretPos = getCaretPos();
    const int line = caretPos.getLineNumber();
    const auto shown = shapeLine (line);
    auto order = shown.shaped->getCaretOrder();
    order.erase (std::remove (order.begin(), order.end(), 0), order.end()); // before the mark
    const auto index = static_cast<size_t> (juce::jlimit (0, static_cast<int> (shown.bytes.size()) - 1, caretPos.getIndexInLine()));
    // Steps one place through the layout's caret order from the caret's byte offset, so in
    // right-to-left runs the arrow still moves in the direction it points.
    const auto here = std::find (order.begin(), order.end(), shown.bytes[index]);
    if (here != order.end())
    {
        const auto next = (here - order.begin()) + (right ? 1 : -1);
        if (next >= 0 && next < static_cast<long> (order.size()))
        {
            moveCaretTo ({ getDocument(), line, shown.indexOfByte (order[static_cast<size_t> (next)]) }, selecting);
            return true;
        }
    }

    // Past the line's edge: on to the next line's start, or back to the end of the one before.
    if (right && line + 1 < getDocument().getNumLines())
        moveCaretTo ({ getDocument(), line + 1, 0 }, selecting);
    else if (! right && line > 0)
        moveCaretTo ({ getDocument(), line - 1, std::numeric_limits<int>::max() }, selecting);
    // It returns true even at the document's edges, so the toolkit never moves the caret a second
    // time.
    return true;
}

bool CodeEditor::moveCaretVertically (int lines, bool selecting)
{
    const auto caretPos = getCaretPos();
    const int line = caretPos.getLineNumber();
    // The x is measured once, at the first vertical move, in pixels from the line's left edge.
    if (preferredCaretX < 0)
        preferredCaretX = getShapedCaretBounds (caretPos).getX() - lineLeft (line);

    const int target = line + lines;
    // The column is set aside and written back after the move. So going up from x = 40 past a
    // short line, which leaves the caret at that line's end, reaches x = 40 again on the next
    // longer line.
    const auto keptX = preferredCaretX;
    // Moving above the first line goes to the document start, and moving below the last goes to
    // its end.
    if (target < 0)
        moveCaretTo ({ getDocument(), 0 }, selecting);
    else if (target >= getDocument().getNumLines())
        moveCaretTo ({ getDocument(), getDocument().getNumCharacters() }, selecting);
    else
    {
        const auto shown = shapeLine (target);
        moveCaretTo ({ getDocument(), target, shown.indexOfByte (shown.shaped->getOffsetAt (keptX / emSize (shown))) }, selecting);
    }
    preferredCaretX = keptX;
    return true;
}

bool CodeEditor::deleteCluster (bool forwards)
{
    // Returning false hands the key back to the toolkit, which deletes a selection its own way.
    if (isReadOnly() || ! getHighlightedRegion().isEmpty())
        return false;

    const auto caretPos = getCaretPos();
    const auto shown = shapeLine (caretPos.getLineNumber());
    const int index = caretPos.getIndexInLine();
    const int length = static_cast<int> (shown.bytes.size()) - 1;
    // At the line's edge, the character to delete is a line break, which the toolkit deletes.
    if (forwards ? index >= length : index <= 0)
        return false; // a line break, as the toolkit deletes it

    // The nearest cluster boundary before or after the caret, in the text's order.
    int other = index;
    // The cluster boxes are walked in text order. Going backwards keeps the last start before the
    // caret, and going forwards takes the first end after it. With clusters [0,1), [1,3) and [3,5)
    // and the caret at 3, Backspace deletes 1 to 3 and Delete deletes 3 to 5.
    for (const auto& box : shown.shaped->clusterBoxes)
    {
        const int start = shown.indexOfByte (box.start), end = shown.indexOfByte (box.end);
        if (! forwards && start < index)
            other = start;
        if (forwards && end > index)
        {
            other = end;
            break;
        }
    }
    if (other == index)
        other = index + (forwards ? 1 : -1); // a line the text layout could not shape

    // This is the document position of the line's first character, so the index and the cluster
    // edge become absolute positions.
    const int lineStart = caretPos.getPosition() - index;
    setHighlightedRegion ({ lineStart + std::min (index, other), lineStart + std::max (index, other) });
    // Inserting empty text over the highlighted region deletes it as one undoable edit.
    insertTextAtCaret ({});
    return true;
}

//==============================================================================
void CodeEditor::tokeniseUpTo (int position)
{
    // Tokens are read only forward from tokenisedTo, and each starts where the one before it
    // ended, so the list stays sorted by start.
    if (tokeniser == nullptr || tokenisedTo >= position)
        return;

    juce::CodeDocument::Iterator source (juce::CodeDocument::Position (getDocument(), tokenisedTo));
    while (tokenisedTo < position && ! source.isEOF())
    {
        const int start = source.getPosition();
        const int type = tokeniser->readNextToken (source);
        // A tokeniser that consumed nothing would stall the loop, so one character is skipped to
        // keep it moving.
        if (source.getPosition() == start)
            source.skip();
        tokens.push_back ({ start, type });
        tokenisedTo = source.getPosition();
    }
}

void CodeEditor::forgetTokensFrom (int position)
{
    // An edit at a token's start may join it to the token before: both are read again.
    const auto after = std::upper_bound (tokens.begin(), tokens.end(), position,
                                         [] (int at, const Token& token) { return at < token.start; });
    // Keeps every token before the last two that start at or before the position. With starts 0,
    // 5, 9 and 14 and an edit at 10, only the token at 0 is kept, and reading resumes at 5.
    const auto kept = std::max<long> (0, (after - tokens.begin()) - 2);
    if (kept < static_cast<long> (tokens.size()))
    {
        tokenisedTo = tokens[static_cast<size_t> (kept)].start;
        tokens.resize (static_cast<size_t> (kept));
    }
}

juce::Colour CodeEditor::colourAt (int position) const
{
    const auto after = std::upper_bound (tokens.begin(), tokens.end(), position,
                                         [] (int at, const Token& token) { return at < token.start; });
    // A position before every token, or with none read yet, gets the default text colour.
    if (after == tokens.begin())
        return findColour (juce::CodeEditorComponent::defaultTextColourId);
    return getColourForTokenType (std::prev (after)->type);
}

void CodeEditor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::CodeEditorComponent::backgroundColourId));
    // Scroll bars are left out of the clip so that the text painting does not cover them.
    for (auto* child : getChildren())
        if (dynamic_cast<juce::ScrollBar*> (child) != nullptr && child->isVisible())
            g.excludeClipRegion (child->getBounds());

    const auto& document = getDocument();
    const int lineHeight = std::max (1, getLineHeight());
    const auto clip = g.getClipBounds();
    const int first = getFirstLineOnScreen() + std::max (0, clip.getY() / lineHeight);
    const int last = std::min (document.getNumLines(), getFirstLineOnScreen() + clip.getBottom() / lineHeight + 1);
    // Tokens are read up to the start of the line after the last painted one, so every visible
    // character has its colour.
    tokeniseUpTo (juce::CodeDocument::Position (document, last, 0).getPosition());

    const auto font = getFont();
    const auto baselineOffset = (static_cast<float> (lineHeight) - font.getHeight()) / 2 + font.getAscent();
    const auto selection = getHighlightedRegion();

    for (int line = first; line < last; ++line)
    {
        const auto shown = shapeLine (line);
        const auto em = emSize (shown);
        const auto left = lineLeft (line);
        const auto top = static_cast<float> ((line - getFirstLineOnScreen()) * lineHeight);
        const int lineStart = juce::CodeDocument::Position (document, line, 0).getPosition();

        // A selection across both directions shows as the clusters it holds, wherever they stand;
        // a selected line break as a little room after the line.
        g.setColour (findColour (juce::CodeEditorComponent::highlightColourId));
        // A cluster counts as selected when its first character is.
        for (const auto& box : shown.shaped->clusterBoxes)
            if (selection.contains (lineStart + shown.indexOfByte (box.start)))
                g.fillRect (left + box.left * em, top, (box.right - box.left) * em, static_cast<float> (lineHeight));
        const int lineEnd = lineStart + static_cast<int> (shown.bytes.size()) - 1;
        // The last line has no break to show as selected.
        if (selection.contains (lineEnd) && line + 1 < document.getNumLines())
            g.fillRect (left + shown.shaped->width * em, top, em / 2, static_cast<float> (lineHeight));

        // Each glyph run asks for its colour by byte, which is converted to the document position
        // of its token.
        shown.shaped->draw (g, font.getHeight(), left, top + baselineOffset,
                            [&] (int byte) { return colourAt (lineStart + shown.indexOfByte (byte)); });
    }
}

void CodeEditor::mouseDown (const juce::MouseEvent& event)
{
    preferredCaretX = -1;
    // The toolkit handles the press first, then the caret is moved again to the shaped hit. Shift
    // extends the selection, and a popup-menu click keeps the caret.
    juce::CodeEditorComponent::mouseDown (event);
    if (! event.mods.isPopupMenu())
        moveCaretTo (getShapedPositionAt (event.position), event.mods.isShiftDown());
}

void CodeEditor::mouseDrag (const juce::MouseEvent& event)
{
    if (! event.mods.isPopupMenu())
        moveCaretTo (getShapedPositionAt (event.position), true);
}

void CodeEditor::mouseDoubleClick (const juce::MouseEvent& event)
{
    auto start = getShapedPositionAt (event.position);
    auto end = start;
    // Two clicks select the token under the pointer, and three or more select the line.
    if (event.getNumberOfClicks() > 2)
        getDocument().findLineContaining (start, start, end);
    else
        getDocument().findTokenContaining (start, start, end);
    selectRegion (start, end);
}

bool CodeEditor::copyToClipboard()
{
    const auto selection = getTextInRange (getHighlightedRegion());
    // An empty selection leaves the clipboard as it was. The result is true in every case, so the
    // command counts as handled.
    if (selection.isNotEmpty())
        clipboard::copy (selection);
    return true;
}

bool CodeEditor::cutToClipboard()
{
    copyToClipboard();
    // With nothing selected, this inserts nothing.
    insertTextAtCaret ({});
    return true;
}

bool CodeEditor::pasteFromClipboard()
{
    // clipboard::paste prefers the text of the selection this process owns.
    const auto text = clipboard::paste();
    if (text.isNotEmpty())
        insertTextAtCaret (text);
    return true;
}

void CodeEditor::caretPositionMoved()
{
    triggerAsyncUpdate(); // a selection may have grown or shrunk over the column
}

void CodeEditor::handleAsyncUpdate()
{
    // Only the strip as wide as a scroll bar at the right edge is repainted.
    const auto column = getScrollbarThickness();
    repaint (getWidth() - column, 0, column, getHeight());
}

void CodeEditor::editorViewportPositionChanged()
{
    juce::CodeEditorComponent::editorViewportPositionChanged();
    // The numbers follow the editor's scrolling.
    if (lineNumbers != nullptr)
        lineNumbers->repaint();
}

//==============================================================================
LineNumbers::LineNumbers (juce::CodeDocument& doc) : document (doc)
{
    setColour (backgroundColourId, juce::Colour (0xffe8e8e8));
    setColour (textColourId, juce::Colour (0xff505050));
    // Clicks pass through to whatever lies beneath.
    setInterceptsMouseClicks (false, false);
    document.addListener (this);
}

LineNumbers::~LineNumbers()
{
    document.removeListener (this);
}

void LineNumbers::setEditor (juce::CodeEditorComponent* newEditor)
{
    editor = newEditor;
    // The font and the scroll position come from the editor, so the numbers are repainted when it
    // changes.
    repaint();
}

juce::Font LineNumbers::getNumberFont() const
{
    // Without an editor, the size follows a 20-point default monospaced font, so the numbers are
    // 16 points.
    const auto font = editor != nullptr ? editor->getFont() : juce::Font (juce::Font::getDefaultMonospacedFontName(), 20.0f, juce::Font::plain);
    return font.withHeight (font.getHeight() * numberScale);
}

int LineNumbers::getPreferredWidth() const
{
    // The column is as wide as at least three zeros, or as many as the line count has digits, plus
    // padding on both sides. 12345 lines give five zeros plus 16.
    const auto digits = juce::jmax (3, juce::String (document.getNumLines()).length());
    return juce::roundToInt (getNumberFont().getStringWidthFloat (juce::String::repeatedString ("0", digits))) + 2 * numberPadding;
}

void LineNumbers::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));
    if (editor == nullptr)
        return;

    const int lineHeight = editor->getLineHeight();
    const int first = editor->getFirstLineOnScreen();
    // The rows are limited by the lines left and by the height. A height of 100 with line height
    // 20 gives 6 rows.
    const int shown = juce::jmin (document.getNumLines() - first, getHeight() / juce::jmax (1, lineHeight) + 1);

    g.setColour (findColour (textColourId));
    g.setFont (getNumberFont());
    for (int i = 0; i < shown; ++i)
        g.drawText (juce::String (first + i + 1), 0, i * lineHeight, getWidth() - numberPadding, lineHeight,
                    juce::Justification::centredRight, false);
}
