// The wrapped view of the code: typing in it changes the document exactly where it
// typed, and the document's changes from elsewhere show in it.
#include "GuiTestUtilities.h"

#include "ui/WrappedCodeView.h"

#include <gtest/gtest.h>

namespace
{
struct Typing
{
    const char* name;
    juce::Range<int> selected;
    const char* typed;
    const char* expected;
};
}

TEST (WrappedCodeView, TypingChangesTheDocumentWhereItTyped)
{
    // Characters outside the basic plane count once, as the document counts them.
    const auto source = juce::String::fromUTF8 ("caf\xc3\xa9 \xf0\x9d\x84\x9e sea\nsea caf\xc3\xa9");
    const Typing cases[] = {
        { "insert after the clef", { 6, 6 }, "X", "caf\xc3\xa9 \xf0\x9d\x84\x9eX sea\nsea caf\xc3\xa9" },
        { "replace across the line", { 7, 14 }, "wide", "caf\xc3\xa9 \xf0\x9d\x84\x9e wide caf\xc3\xa9" },
        { "delete at the start", { 0, 5 }, "", "\xf0\x9d\x84\x9e sea\nsea caf\xc3\xa9" },
        { "a letter the same as its neighbour", { 19, 19 }, "\xc3\xa9", "caf\xc3\xa9 \xf0\x9d\x84\x9e sea\nsea caf\xc3\xa9\xc3\xa9" },
    };

    for (const auto& typing : cases)
    {
        juce::CodeDocument document;
        document.replaceAllContent (source);
        document.clearUndoHistory();
        WrappedCodeView view (document);
        view.setSize (200, 100);
        view.setVisible (true);
        ASSERT_EQ (view.getText(), source) << typing.name;

        view.setHighlightedRegion (typing.selected);
        view.insertTextAtCaret (juce::String::fromUTF8 (typing.typed));
        EXPECT_EQ (document.getAllContent(), juce::String::fromUTF8 (typing.expected)) << typing.name;
        EXPECT_EQ (view.getText(), document.getAllContent()) << typing.name;

        document.undo();
        EXPECT_EQ (document.getAllContent(), source) << typing.name;
        EXPECT_EQ (view.getText(), source) << typing.name;
    }
}

TEST (WrappedCodeView, ShowsChangesFromElsewhereAndUndoesTheDocument)
{
    juce::CodeDocument document;
    document.replaceAllContent ("first");
    WrappedCodeView view (document);
    view.setSize (200, 100);
    view.setVisible (true);

    document.replaceAllContent ("an example loaded");
    EXPECT_EQ (view.getText(), "an example loaded");

    view.setHighlightedRegion ({ 0, 2 });
    view.insertTextAtCaret ("one"); // an undo step of its own, as typing after a pause is
    ASSERT_EQ (document.getAllContent(), "one example loaded");
    EXPECT_TRUE (view.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (document.getAllContent(), "an example loaded");
    EXPECT_EQ (view.getText(), "an example loaded");
    EXPECT_TRUE (view.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (view.getText(), "one example loaded");

    // Hidden, it leaves the document alone, and catches up when shown.
    view.setVisible (false);
    document.replaceAllContent ("while hidden");
    view.setVisible (true);
    EXPECT_EQ (view.getText(), "while hidden");
}
