/*
 * Implements the results view: a shared wide-character text, a LineWrapper that records where
 * visual lines start, and a CharacterWidths cache that measures each character once. Wrapping goes
 * only as far as it is asked. Painting, caret moves and hit tests wrap up to the line or index
 * they need, relayoutFrom wraps the visible lines, and a 1 ms timer wraps the rest in 4 ms slices,
 * updating the scroll bar after each. Each shown line is shaped again on every use, with a byte
 * table that maps the shaped UTF-8 back to character indices. Edits replace the selection and lay
 * out again from the first changed line.
 */
#include "ui/ResultsView.h"

#include "core/GraphemeClusters.h"
#include "ui/Clipboard.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // Pixels between the text and the view's left edge and top, and added twice to the scrolled
    // height.
    constexpr float textMargin = 4.0f;
    // Reserved on the right for the scroll bar even while it hides itself, so wrapping does not
    // change when it appears.
    constexpr int scrollBarWidth = 14;
    // Code points below this have their widths in a flat table; any others go into a map.
    constexpr int basicPlaneSize = 0x10000;
    // Lines scrolled per wheel notch; see mouseWheelMove.
    constexpr int wheelLines = 3;

    // Layout beyond what is shown goes on in slices of this length, between which
    // the message thread handles everything else.
    constexpr double layoutSliceMs = 4.0;

    // Reads the wide characters as UTF-32 code points, one per index.
    juce::String toJuceString (const wchar_t* start, size_t length)
    {
        return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (start)), length);
    }

    // Pushes one element per code point of the string, so indices into the result count code
    // points as the view's own indices do.
    std::wstring toWideString (const juce::String& text)
    {
        std::wstring wide;
        wide.reserve (static_cast<size_t> (text.length()));
        for (auto c : text)
            wide.push_back (static_cast<wchar_t> (c));
        return wide;
    }

    // Only space and tab let the wrapper break after them; other white space counts as part of a
    // word.
    bool isBreakingSpace (wchar_t c)
    {
        return c == L' ' || c == L'\t';
    }

    // Used by double-click selection; combining marks count as word characters so an accented
    // letter is selected whole.
    bool isWordCharacter (wchar_t c)
    {
        return juce::CharacterFunctions::isLetterOrDigit (static_cast<juce::juce_wchar> (c)) || c == L'_'
            || scrivola::isCombiningMark (c);
    }

    // A tab is drawn as wide as the wrapping counts it.
    constexpr const char* tabAsSpaces = "    ";
}

//==============================================================================
CharacterWidths::CharacterWidths (const juce::Font& f)
    : font (f), family (scrivola::getFamilyOf (f)), basicPlane (basicPlaneSize, -1.0f)
{
}

// Line breaks measure zero, so they never push a line across the edge.
float CharacterWidths::measure (wchar_t c) const
{
    if (c == L'\n' || c == L'\r')
        return 0.0f;

    // As drawn: in the font, or in the one that stands in for it.
    const auto character = c == L'\t' ? juce::String (tabAsSpaces) : juce::String::charToString (static_cast<juce::juce_wchar> (c));
    const auto line = scrivola::layOutLine (character, family);
    if (! line->runs.empty())
        return line->getWidth (font.getHeight());
    return font.getStringWidthFloat (character);
}

// Reached from operator() for a basic-plane character not yet measured, so that branch measures
// and stores without checking; characters beyond it are looked up in the map and measured only on
// their first call.
float CharacterWidths::firstWidth (wchar_t c)
{
    if (static_cast<unsigned> (c) < basicPlaneSize)
        return basicPlane[static_cast<size_t> (c)] = measure (c);

    const auto found = otherPlanes.find (c);
    if (found != otherPlanes.end())
        return found->second;
    return otherPlanes[c] = measure (c);
}

void LineWrapper::start (const std::wstring& newText, float newWidth)
{
    width = newWidth;
    // Only the first line's start, 0, is known after a start.
    starts.assign (1, 0);
    restartAtLine (newText, 0);
}

void LineWrapper::restartAtLine (const std::wstring& newText, int line)
{
    text = newText.data();
    length = static_cast<int> (newText.size());
    starts.resize (static_cast<size_t> (line) + 1);
    position = lineStart = starts.back();
    breakAt = -1;
    x = xAtBreak = 0;
}

void LineWrapper::wrapToLine (int line, CharacterWidths& widths)
{
    // The loop stops once starts holds line + 1 entries, that is once the given line's start is
    // known.
    wrap (static_cast<size_t> (line), std::numeric_limits<int>::max(), std::numeric_limits<double>::max(), widths);
}

void LineWrapper::wrapPastIndex (int index, CharacterWidths& widths)
{
    // The loop stops once a line start beyond index is recorded, so the line holding index is
    // complete.
    wrap (std::numeric_limits<size_t>::max(), index, std::numeric_limits<double>::max(), widths);
}

bool LineWrapper::wrapFor (double milliseconds, CharacterWidths& widths)
{
    wrap (std::numeric_limits<size_t>::max(), std::numeric_limits<int>::max(),
          juce::Time::getMillisecondCounterHiRes() + milliseconds, widths);
    return isComplete();
}

double LineWrapper::estimateLineCount() const
{
    // With nothing wrapped yet, the count of known starts is returned instead of dividing by zero.
    if (isComplete() || position == 0)
        return static_cast<double> (starts.size());
    // Scales the lines found by the share of characters wrapped: 200 lines after 10,000 of 50,000
    // characters gives an estimate of 1,000.
    return static_cast<double> (starts.size()) * length / position;
}

void LineWrapper::wrap (size_t lineLimit, int indexLimit, double deadline, CharacterWidths& widths)
{
    // The clock is read between slices of this many characters.
    constexpr int sliceLength = 1 << 16;

    // The state lives in locals while the loop runs, so that it stays in registers.
    int i = position, start = lineStart, wordStart = breakAt;
    float lineWidth = x, widthAtWordStart = xAtBreak;
    // The last recorded line start; the loop compares it with indexLimit.
    int nextStart = starts.back();

    auto newLine = [&] (int at)
    {
        starts.push_back (nextStart = start = at);
        wordStart = -1;
    };

    while (i < length && starts.size() <= lineLimit && nextStart <= indexLimit)
    {
        // The clock is read only at multiples of sliceLength, so a slice can overrun its deadline
        // by up to that many characters. Without a deadline the check never breaks.
        if (i % sliceLength == 0 && juce::Time::getMillisecondCounterHiRes() > deadline)
            break;

        const auto c = text[i];
        // A line feed ends its line; the next line starts after it at width zero, with no break
        // point.
        if (c == L'\n')
        {
            newLine (i + 1);
            lineWidth = 0;
            ++i;
            continue;
        }

        const auto w = widths (c);
        // The check i > start keeps at least one character on each line, so a character wider than
        // the whole width gets a line of its own.
        if (lineWidth + w > width && i > start)
        {
            // A space that would cross the edge stays on its line, and the next line starts after
            // it with none of its width.
            if (isBreakingSpace (c))
            {
                newLine (i + 1);
                lineWidth = 0;
                ++i;
                continue;
            }

            if (wordStart > start)
            {
                lineWidth -= widthAtWordStart;
                newLine (wordStart);
            }
            else if (! scrivola::isCombiningMark (c)) // a mark stays with its letter
            {
                // A run with no space on this line breaks just before the character that crosses
                // the edge.
                lineWidth = 0;
                newLine (i);
            }
        }

        lineWidth += w;
        if (isBreakingSpace (c))
        {
            // Records where the next word starts and the width up to it, for a later break back to
            // it.
            wordStart = i + 1;
            widthAtWordStart = lineWidth;
        }
        ++i;
    }

    // Saving the loop state lets the next call resume mid-line exactly where this one stopped.
    position = i;
    lineStart = start;
    breakAt = wordStart;
    x = lineWidth;
    xAtBreak = widthAtWordStart;
}

std::vector<int> wrapLines (const std::wstring& text, float width, CharacterWidths& widths)
{
    // Wraps the whole text in one go, with no deadline.
    LineWrapper wrapper;
    wrapper.start (text, width);
    wrapper.wrapPastIndex (static_cast<int> (text.size()), widths);
    return wrapper.getStarts();
}

//==============================================================================
ResultsView::ResultsView()
    : text (std::make_shared<const std::wstring>()),
      widths (juce::Font (juce::Font::getDefaultMonospacedFontName(), 20.0f, juce::Font::plain))
{
    // Default colours; each can be changed through its colour ID.
    setColour (backgroundColourId, juce::Colours::white);
    setColour (textColourId, juce::Colours::black);
    setColour (highlightColourId, juce::Colour (0xffb4d5fe));
    setColour (caretColourId, juce::Colours::black);
    setColour (placeholderColourId, juce::Colour (0xff6e6e6e));

    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    addAndMakeVisible (scrollBar);
    scrollBar.setAutoHide (true);
    scrollBar.addListener (this);
}

ResultsView::~ResultsView()
{
    scrollBar.removeListener (this);
}

void ResultsView::setText (std::shared_ptr<const std::wstring> newText)
{
    // A null text becomes an empty one. Dropping editableText makes the next edit copy the new
    // text once instead of editing a text that others may hold.
    text = newText != nullptr ? std::move (newText) : std::make_shared<const std::wstring>();
    editableText.reset();
    anchor = caret = 0;
    preferredCaretX = -1;
    // Scrolling to the top must come before relayoutFrom, which wraps as far as the first visible
    // line that the scroll position gives.
    scrollBar.setCurrentRangeStart (0);
    wrapper.start (*text, getWrapWidth());
    relayoutFrom (0);
}

void ResultsView::setText (const juce::String& newText)
{
    setText (std::make_shared<const std::wstring> (toWideString (newText)));
}

juce::String ResultsView::getText() const
{
    return toJuceString (text->data(), text->size());
}

juce::Range<int> ResultsView::getHighlightedRegion() const
{
    return { std::min (anchor, caret), std::max (anchor, caret) };
}

void ResultsView::setHighlightedRegion (juce::Range<int> region)
{
    const int length = static_cast<int> (text->size());
    // Both ends are clamped to the text; the region's end becomes the caret.
    anchor = juce::jlimit (0, length, region.getStart());
    caret = juce::jlimit (0, length, region.getEnd());
    repaint();
}

juce::String ResultsView::getHighlightedText() const
{
    const auto region = getHighlightedRegion();
    return toJuceString (text->data() + region.getStart(), static_cast<size_t> (region.getLength()));
}

void ResultsView::insertTextAtCaret (const juce::String& newText)
{
    replaceSelection (toWideString (newText));
}

void ResultsView::setFont (const juce::Font& newFont)
{
    // A new cache replaces the old font's widths; since every width may change, the text is
    // wrapped again from its start.
    widths = CharacterWidths (newFont);
    wrapper.start (*text, getWrapWidth());
    relayoutFrom (0);
}

void ResultsView::setReadOnly (bool shouldBeReadOnly)
{
    readOnly = shouldBeReadOnly;
    repaint();
}

void ResultsView::setPlaceholder (const juce::String& hint)
{
    placeholder = hint;
    repaint();
}

//==============================================================================
float ResultsView::getWrapWidth() const
{
    // A 300-pixel view wraps at 300 − 14 − 8 = 278 pixels; the width is at least 1 so a tiny view
    // still wraps.
    return std::max (1.0f, static_cast<float> (getWidth() - scrollBarWidth) - 2 * textMargin);
}

int ResultsView::visibleLineCount() const
{
    // The extra line covers one cut off at the bottom when scrolled between lines: a 100-pixel
    // view with 20-pixel lines gives 6.
    return static_cast<int> (std::ceil (getHeight() / getLineHeight())) + 1;
}

void ResultsView::relayoutFrom (int line)
{
    // Lines before the given one stay as they are; only their successors are wrapped again.
    wrapper.restartAtLine (*text, line);
    // Wraps enough for what the view shows now, so painting needs no further wrapping.
    wrapper.wrapToLine (getFirstVisibleLine() + visibleLineCount() + 1, widths);
    updateScrollBar();
    if (! wrapper.isComplete())
        startTimer (1);
    repaint();
}

void ResultsView::timerCallback()
{
    // The timer stops once the whole text is wrapped; the scroll bar is updated after every slice
    // as the estimate improves.
    if (wrapper.wrapFor (layoutSliceMs, widths))
        stopTimer();
    updateScrollBar();
}

void ResultsView::updateScrollBar()
{
    const auto lineHeight = static_cast<double> (getLineHeight());
    // The scrolled height is estimated lines times line height plus both margins; it can grow or
    // shrink as wrapping goes on.
    scrollBar.setRangeLimits (0.0, lineHeight * wrapper.estimateLineCount() + 2 * textMargin);
    scrollBar.setCurrentRange (scrollBar.getCurrentRangeStart(), getHeight());
    scrollBar.setSingleStepSize (lineHeight);
}

void ResultsView::resized()
{
    scrollBar.setBounds (getLocalBounds().removeFromRight (scrollBarWidth));
    // A new width changes every line, so wrapping starts over from the beginning.
    wrapper.start (*text, getWrapWidth());
    relayoutFrom (0);
}

int ResultsView::getNumLines()
{
    // Wraps the whole text at once, however large.
    wrapper.wrapPastIndex (static_cast<int> (text->size()), widths);
    return static_cast<int> (starts().size());
}

int ResultsView::getFirstVisibleLine() const
{
    return static_cast<int> (scrollBar.getCurrentRangeStart() / getLineHeight());
}

int ResultsView::lineOf (int index)
{
    wrapper.wrapPastIndex (index, widths);
    const auto after = std::upper_bound (starts().begin(), starts().end(), index);
    return static_cast<int> (after - starts().begin()) - 1;
}

int ResultsView::lineEnd (int line)
{
    // Wrapping to line + 1 makes the next line's start known if there is one; the last line ends
    // at the text's end.
    wrapper.wrapToLine (line + 1, widths);
    const auto next = static_cast<size_t> (line) + 1;
    if (next >= starts().size())
        return static_cast<int> (text->size());

    // A line that a line feed ends shows everything before the line feed.
    const int end = starts()[next];
    return (*text)[static_cast<size_t> (end - 1)] == L'\n' ? end - 1 : end;
}

int ResultsView::ShapedText::indexOfByte (int byte) const
{
    // Returns the last character whose first byte is at most byte. With start 40 and bytes {0, 1,
    // 3, 6}, byte 3 and byte 4 both give 42 (4 falls inside a three-byte character), and byte 6
    // gives 43, the index after the line.
    const auto after = std::upper_bound (bytes.begin(), bytes.end(), byte);
    return start + static_cast<int> (after - bytes.begin()) - 1;
}

ResultsView::ShapedText ResultsView::shapeLine (int line)
{
    ShapedText shown;
    shown.start = lineStart (line);
    const int end = lineEnd (line);

    std::string utf8;
    // A tab becomes four spaces, four bytes that all map to the tab's index.
    for (int i = shown.start; i < end; ++i)
    {
        shown.bytes.push_back (static_cast<int> (utf8.size()));
        const auto c = (*text)[static_cast<size_t> (i)];
        if (c == L'\t')
            utf8 += tabAsSpaces;
        else
            utf8 += juce::String::charToString (static_cast<juce::juce_wchar> (c)).toStdString();
    }
    shown.bytes.push_back (static_cast<int> (utf8.size()));
    shown.shaped = scrivola::layOutLine (juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size())), widths.getFamily());
    return shown;
}

float ResultsView::xOf (int line, int index)
{
    const auto shown = shapeLine (line);
    // The offset is clamped to the byte table, so an index past the line's end gives the x of its
    // end.
    const auto offset = static_cast<size_t> (juce::jlimit (0, static_cast<int> (shown.bytes.size()) - 1, index - shown.start));
    // The caret x comes back in ems and is turned into pixels by emPerHeight times the line
    // height.
    return textMargin + shown.shaped->getCaretX (shown.bytes[offset]) * shown.shaped->emPerHeight * getLineHeight();
}

int ResultsView::indexAt (juce::Point<float> position)
{
    // The y is taken in the scrolled text, so a click maps to the same line at any scroll
    // position.
    const auto y = static_cast<double> (position.y - textMargin) + scrollBar.getCurrentRangeStart();
    auto line = std::max (0, static_cast<int> (std::floor (y / getLineHeight())));
    wrapper.wrapToLine (line, widths);
    // A click below the last line lands on the last line.
    line = std::min (line, static_cast<int> (starts().size()) - 1);

    const auto shown = shapeLine (line);
    const auto em = shown.shaped->emPerHeight * getLineHeight();
    return shown.indexOfByte (shown.shaped->getOffsetAt ((position.x - textMargin) / em));
}

void ResultsView::scrollToCharacter (int index)
{
    const auto lineHeight = static_cast<double> (getLineHeight());
    const auto top = lineHeight * lineOf (index);
    const auto visible = scrollBar.getCurrentRange();

    // A line above the view is scrolled to the top; one whose bottom plus both margins falls below
    // the view is scrolled to the bottom edge.
    if (top < visible.getStart())
        scrollBar.setCurrentRangeStart (top);
    else if (top + lineHeight + 2 * textMargin > visible.getEnd())
        scrollBar.setCurrentRangeStart (top + lineHeight + 2 * textMargin - visible.getLength());
}

//==============================================================================
void ResultsView::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));
    g.setFont (getFont());

    const auto lineHeight = getLineHeight();
    const auto scrollTop = scrollBar.getCurrentRangeStart();
    const int first = getFirstVisibleLine();
    // Makes sure every line that can be visible has a known start before painting.
    wrapper.wrapToLine (first + visibleLineCount() + 1, widths);
    const int knownLines = static_cast<int> (starts().size());
    const auto selection = getHighlightedRegion();
    // The caret shows only while the view has focus and can be edited.
    const bool showCaret = hasKeyboardFocus (false) && ! readOnly;

    // The placeholder stands at the first line's place, without scrolling.
    if (text->empty() && placeholder.isNotEmpty())
    {
        g.setColour (findColour (placeholderColourId));
        scrivola::layOutLine (placeholder, widths.getFamily())->draw (g, lineHeight, textMargin, textMargin + getFont().getAscent());
    }

    for (int line = first; line < std::min (knownLines, first + visibleLineCount()); ++line)
    {
        const int start = lineStart (line);
        const int end = lineEnd (line);
        // A line's top is its place in the scrolled text minus the scroll position, plus the
        // margin.
        const auto top = static_cast<float> (lineHeight * line - scrollTop) + textMargin;

        const auto shown = shapeLine (line);
        const auto em = shown.shaped->emPerHeight * lineHeight;

        // A selection across both directions shows as the clusters it holds, wherever they stand.
        const auto highlighted = selection.getIntersectionWith ({ start, end });
        // A cluster box is filled when the index of its first character lies in the selection.
        if (! highlighted.isEmpty())
        {
            g.setColour (findColour (highlightColourId));
            for (const auto& box : shown.shaped->clusterBoxes)
                if (highlighted.contains (shown.indexOfByte (box.start)))
                    g.fillRect (textMargin + box.left * em, top, (box.right - box.left) * em, lineHeight);
        }

        g.setColour (findColour (textColourId));
        shown.shaped->draw (g, lineHeight, textMargin, top + getFont().getAscent());

        // A caret at a wrapped line's end is also the next line's start; lineOf picks the later
        // line, so the caret is drawn once, at the start of the next line.
        if (showCaret && caret >= start && caret <= end && lineOf (caret) == line)
        {
            g.setColour (findColour (caretColourId));
            g.fillRect (xOf (line, caret) - 1.0f, top, 2.0f, lineHeight);
        }
    }
}

//==============================================================================
void ResultsView::moveCaret (int index, bool extendSelection)
{
    caret = juce::jlimit (0, static_cast<int> (text->size()), index);
    // Without extension the anchor follows the caret, which collapses the selection.
    if (! extendSelection)
        anchor = caret;
    scrollToCharacter (caret);
    repaint();
}

void ResultsView::moveCaretVisually (bool right, bool extendSelection)
{
    const int line = lineOf (caret);
    // Wrapping to line + 1 makes the next line's start and this line's end known for the edge
    // cases below.
    wrapper.wrapToLine (line + 1, widths);
    const auto shown = shapeLine (line);
    // The caret order lists byte offsets in the order they stand on screen, so one step is one
    // cluster left or right, even in right-to-left text.
    const auto order = shown.shaped->getCaretOrder();
    const auto here = std::find (order.begin(), order.end(), shown.bytes[static_cast<size_t> (caret - shown.start)]);

    if (here != order.end())
    {
        const auto step = right ? 1 : -1;
        const auto at = static_cast<int> (here - order.begin()) + step;
        if (at >= 0 && at < static_cast<int> (order.size()))
        {
            moveCaret (shown.indexOfByte (order[static_cast<size_t> (at)]), extendSelection);
            return;
        }
    }

    // Past the line's edge: on to the next line's start, or back to the end of the one before.
    if (right)
        moveCaret (line + 1 < static_cast<int> (starts().size()) ? lineStart (line + 1) : caret, extendSelection);
    else if (line > 0)
        moveCaret (lineEnd (line - 1) < caret ? lineEnd (line - 1) : previousClusterStart (caret), extendSelection);
}

int ResultsView::previousClusterStart (int index)
{
    if (index <= 0)
        return 0;
    const std::wstring_view all (*text);
    // Walks the clusters from the start of the line holding index − 1, keeping the last start
    // before index.
    auto position = static_cast<size_t> (lineStart (lineOf (index - 1)));
    for (auto next = position; next < static_cast<size_t> (index); next += scrivola::clusterLength (all, next))
        position = next;
    return static_cast<int> (position);
}

int ResultsView::nextClusterStart (int index)
{
    const std::wstring_view all (*text);
    // Walks the clusters from the start of index's line to the first start past index, clamped to
    // the text's end.
    auto position = static_cast<size_t> (lineStart (lineOf (index)));
    while (position < all.size() && position <= static_cast<size_t> (index))
        position += scrivola::clusterLength (all, position);
    return static_cast<int> (std::min (position, all.size()));
}

void ResultsView::replaceSelection (const std::wstring& replacement)
{
    if (readOnly)
        return;

    const auto region = getHighlightedRegion();
    // Taken before the edit: lines before this one keep their starts.
    const int firstChangedLine = lineOf (region.getStart());

    // A text that no one else holds is edited where it is: typing into a huge text
    // then moves its tail instead of copying all of it for every key.
    if (editableText != nullptr && editableText == text && editableText.use_count() == 2)
    {
        // The count of 2 is text and editableText themselves; a third holder, such as a caller of
        // getSharedText, makes the else branch copy.
        editableText->replace (static_cast<size_t> (region.getStart()), static_cast<size_t> (region.getLength()), replacement);
    }
    else
    {
        auto edited = std::make_shared<std::wstring>();
        edited->reserve (text->size() - static_cast<size_t> (region.getLength()) + replacement.size());
        edited->append (*text, 0, static_cast<size_t> (region.getStart()));
        edited->append (replacement);
        edited->append (*text, static_cast<size_t> (region.getEnd()), std::wstring::npos);
        editableText = edited;
        text = std::move (edited);
    }
    // Lays out again before placing the caret, because scrolling to it needs the new line starts.
    relayoutFrom (firstChangedLine);
    anchor = caret = region.getStart() + static_cast<int> (replacement.size());
    preferredCaretX = -1;
    scrollToCharacter (caret);
    repaint();

    // Only edits call onTextChange; setText does not.
    if (onTextChange != nullptr)
        onTextChange();
}

void ResultsView::copySelection() const
{
    const auto region = getHighlightedRegion();
    if (! region.isEmpty())
        clipboard::copy (getHighlightedText());
}

bool ResultsView::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    const bool shift = modifiers.isShiftDown();
    const bool command = modifiers.isCommandDown();
    const int code = key.getKeyCode();
    const int length = static_cast<int> (text->size());
    // The caret's line is found before any key handling, since several keys need it.
    const int line = lineOf (caret);

    auto moveVertically = [&] (int lines)
    {
        // The x is taken on the first vertical move and kept, so the caret keeps its column across
        // shorter lines.
        if (preferredCaretX < 0)
            preferredCaretX = xOf (line, caret);
        wrapper.wrapToLine (std::max (0, line + lines), widths);
        const int target = juce::jlimit (0, static_cast<int> (starts().size()) - 1, line + lines);
        const auto y = static_cast<float> (getLineHeight() * target - scrollBar.getCurrentRangeStart()) + textMargin + 1.0f;
        const auto keptX = preferredCaretX;
        // The y is one pixel into the target line. A target past either end of the text sends the
        // caret to the text's start or end.
        moveCaret (target == line + lines ? indexAt ({ keptX, y }) : (lines < 0 ? 0 : length), shift);
        preferredCaretX = keptX;
    };

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey
        || code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey)
    {
        // A page is the number of whole lines that fit minus one: a 200-pixel view with 20-pixel
        // lines moves 9 lines.
        const int page = std::max (1, static_cast<int> (getHeight() / getLineHeight()) - 1);
        const int step = (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey) ? page : 1;
        moveVertically ((code == juce::KeyPress::upKey || code == juce::KeyPress::pageUpKey) ? -step : step);
        return true;
    }

    // Any key other than up, down, page up and page down forgets the kept x.
    preferredCaretX = -1;

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        const auto region = getHighlightedRegion();
        // With a selection and no shift, left and right collapse it to its start or end.
        if (! shift && ! region.isEmpty())
            moveCaret (code == juce::KeyPress::leftKey ? region.getStart() : region.getEnd(), false);
        else
            moveCaretVisually (code == juce::KeyPress::rightKey, shift);
        return true;
    }
    if (code == juce::KeyPress::homeKey) { moveCaret (command ? 0 : lineStart (line), shift); return true; }
    if (code == juce::KeyPress::endKey)  { moveCaret (command ? length : lineEnd (line), shift); return true; }

    // Command with a, c, x or v is handled here. Other letters return false, so they reach the
    // application's shortcuts.
    if (command && ! modifiers.isAltDown())
    {
        switch (juce::CharacterFunctions::toLowerCase (static_cast<juce::juce_wchar> (code)))
        {
            case 'a': anchor = 0; caret = length; repaint(); return true;
            case 'c': copySelection(); return true;
            // In a read-only view a cut does nothing but still consumes the key.
            case 'x': if (! readOnly) { copySelection(); replaceSelection ({}); } return true;
            case 'v': replaceSelection (toWideString (clipboard::paste())); return true;
            default:  return false; // the application's shortcuts
        }
    }

    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
    {
        if (readOnly)
            return true;
        if (getHighlightedRegion().isEmpty())
        {
            // With no selection, the anchor moves to the neighbouring cluster boundary so the
            // whole cluster is deleted. At either end of the text nothing changes.
            const int other = code == juce::KeyPress::backspaceKey ? previousClusterStart (caret) : nextClusterStart (caret);
            if (other == caret)
                return true;
            anchor = other;
        }
        replaceSelection ({});
        return true;
    }

    if (code == juce::KeyPress::returnKey)
    {
        replaceSelection (L"\n");
        return true;
    }

    const auto typed = key.getTextCharacter();
    // Only printable characters typed without ctrl or alt insert text; tab is left unhandled.
    if (typed >= ' ' && ! modifiers.isCtrlDown() && ! modifiers.isAltDown() && code != juce::KeyPress::tabKey)
    {
        replaceSelection (std::wstring (1, static_cast<wchar_t> (typed)));
        return true;
    }
    return false;
}

void ResultsView::mouseDown (const juce::MouseEvent& event)
{
    // Popup-menu clicks are ignored so a right-click keeps the selection.
    if (event.mods.isPopupMenu())
        return;
    preferredCaretX = -1;
    moveCaret (indexAt (event.position), event.mods.isShiftDown());
}

void ResultsView::mouseDrag (const juce::MouseEvent& event)
{
    if (! event.mods.isPopupMenu())
        moveCaret (indexAt (event.position), true);
}

void ResultsView::mouseDoubleClick (const juce::MouseEvent& event)
{
    const int index = indexAt (event.position);
    const int length = static_cast<int> (text->size());
    int start = index, end = index;
    // Grows both ways across word characters. On a character that is not one, the selection is
    // empty at the click.
    while (start > 0 && isWordCharacter ((*text)[static_cast<size_t> (start - 1)]))
        --start;
    while (end < length && isWordCharacter ((*text)[static_cast<size_t> (end)]))
        ++end;
    anchor = start;
    caret = end;
    repaint();
}

void ResultsView::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // One notch of about 0.25 scrolls 3 lines; wheel-up deltas are positive and scroll up.
    const auto lines = -wheel.deltaY * wheelLines * 4; // a wheel notch is about 0.25
    scrollBar.setCurrentRangeStart (scrollBar.getCurrentRangeStart() + lines * getLineHeight());
}
