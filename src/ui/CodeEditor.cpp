#include "ui/CodeEditor.h"

#include "ui/Clipboard.h"

namespace
{
    // Room between the numbers and the code, and before the numbers.
    constexpr int numberPadding = 8;

    // Line numbers are a little smaller than the code.
    constexpr float numberScale = 0.8f;
}

CodeEditor::CodeEditor (juce::CodeDocument& document, juce::CodeTokeniser* tokeniser,
                        juce::KeyPressMappingSet* mappings, LineNumbers* numbers)
    : juce::CodeEditorComponent (document, tokeniser), keyMappings (mappings), lineNumbers (numbers)
{
    setLineNumbersShown (false); // the numbers beside the editor take their place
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

    return juce::CodeEditorComponent::keyPressed (key);
}

bool CodeEditor::copyToClipboard()
{
    const auto selection = getTextInRange (getHighlightedRegion());
    if (selection.isNotEmpty())
        clipboard::copy (selection);
    return true;
}

bool CodeEditor::cutToClipboard()
{
    copyToClipboard();
    insertTextAtCaret ({});
    return true;
}

bool CodeEditor::pasteFromClipboard()
{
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
    const auto column = getScrollbarThickness();
    repaint (getWidth() - column, 0, column, getHeight());
}

void CodeEditor::editorViewportPositionChanged()
{
    juce::CodeEditorComponent::editorViewportPositionChanged();
    if (lineNumbers != nullptr)
        lineNumbers->repaint();
}

//==============================================================================
LineNumbers::LineNumbers (juce::CodeDocument& doc) : document (doc)
{
    setColour (backgroundColourId, juce::Colour (0xffe8e8e8));
    setColour (textColourId, juce::Colour (0xff505050));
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
    repaint();
}

juce::Font LineNumbers::getNumberFont() const
{
    const auto font = editor != nullptr ? editor->getFont() : juce::Font (juce::Font::getDefaultMonospacedFontName(), 20.0f, juce::Font::plain);
    return font.withHeight (font.getHeight() * numberScale);
}

int LineNumbers::getPreferredWidth() const
{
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
    const int shown = juce::jmin (document.getNumLines() - first, getHeight() / juce::jmax (1, lineHeight) + 1);

    g.setColour (findColour (textColourId));
    g.setFont (getNumberFont());
    for (int i = 0; i < shown; ++i)
        g.drawText (juce::String (first + i + 1), 0, i * lineHeight, getWidth() - numberPadding, lineHeight,
                    juce::Justification::centredRight, false);
}
