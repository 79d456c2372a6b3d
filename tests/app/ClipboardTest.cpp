// The clipboard for texts of any size: a long copy read by other X clients
// (xclip, and a reader of our own that stops halfway), and pasted back here.
#include "GuiTestUtilities.h"

#include "app/MainContentComponent.h"
#include "platform/X11Selection.h"
#include "ui/Clipboard.h"
#include "ui/ResultsView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace
{
// A text of more than two million bytes, with characters of one to three bytes.
juce::String longText()
{
    return juce::String::repeatedString (juce::String::fromUTF8 ("Schnee f\xc3\xa4llt \xe2\x80\x93 \xe2\x9d\x84 leise\n"), 80000);
}

/** What xclip prints for the arguments, byte for byte, or nothing when it fails. The
    message loop runs meanwhile: the toolkit answers for the clipboard on the message thread. */
juce::MemoryBlock readWithXclip (const juce::StringArray& arguments)
{
    auto reading = std::async (std::launch::async, [arguments]
    {
        juce::ChildProcess xclip;
        juce::StringArray command ("xclip", "-o");
        command.addArray (arguments);
        juce::MemoryBlock output;
        if (! xclip.start (command, juce::ChildProcess::wantStdOut))
            return output;

        char buffer[65536];
        for (;;)
        {
            const auto read = xclip.readProcessOutput (buffer, sizeof (buffer));
            if (read <= 0)
                break;
            output.append (buffer, static_cast<size_t> (read));
        }
        xclip.waitForProcessToFinish (10000);
        return xclip.getExitCode() == 0 ? output : juce::MemoryBlock();
    });

    for (int waited = 0; waited < 20000 && reading.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready; waited += 10)
        dispatchMessages (10);
    return reading.get();
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

void copyAll (ResultsView& view, const juce::String& text)
{
    view.setText (text);
    view.setHighlightedRegion ({ 0, text.length() });
    view.keyPressed (juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0));
}
}

TEST (Clipboard, ACopyOfTwoMegabytesPastesInAnotherApplication)
{
    const auto text = longText();
    ASSERT_GT (text.getNumBytesAsUTF8(), 2000000u);
    ResultsView view;
    copyAll (view, text);

    EXPECT_TRUE (readWithXclip ({ "-selection", "clipboard" }) == bytesOf (text));
    EXPECT_TRUE (readWithXclip ({}) == bytesOf (text)); // the primary selection too
    EXPECT_TRUE (readWithXclip ({ "-selection", "clipboard", "-t", "TARGETS" }).toString().contains ("UTF8_STRING"));

    // Pasted back here, it comes whole.
    ResultsView other;
    other.keyPressed (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (other.getText(), text);
}

TEST (Clipboard, AShortCopyAfterALongOneTakesItsPlace)
{
    ResultsView view;
    copyAll (view, longText());
    copyAll (view, "short");

    EXPECT_TRUE (readWithXclip ({ "-selection", "clipboard" }) == bytesOf ("short"));
    ResultsView other;
    other.keyPressed (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (other.getText(), "short");
}

TEST (Clipboard, TheWindowOffersToSaveTheResultsWhenACopyCannotBeHandedOver)
{
    MainContentComponent component;
    component.offerToSaveResultsInstead ("the application that was pasting stopped taking the text");
    auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->getDescription().contains ("stopped taking the text")) << box->getDescription();
    juce::StringArray buttons;
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.add (button->getButtonText());
    EXPECT_EQ (buttons.joinIntoString ("|"), juce::String::fromUTF8 ("Save Results As\xe2\x80\xa6|Close"));
    box->exitModalState (0);
    dispatchMessages();
}

// The reader below speaks Xlib, whose macros (KeyPress among them) would clash with the toolkit's names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

TEST (Clipboard, ATransferThatStallsIsGivenUpAndReported)
{
    std::atomic<bool> reported { false };
    std::string why;
    std::mutex lock;
    scrivola::X11Selection selection ([&] (const std::string& reason)
    {
        const std::lock_guard<std::mutex> guard (lock);
        why = reason;
        reported = true;
    }, std::chrono::milliseconds (300));
    ASSERT_TRUE (selection.isConnected());
    const auto text = longText().toStdString();
    ASSERT_TRUE (selection.own (std::make_shared<const std::string> (text)));

    // A reader that asks for the text, is told it comes in chunks, and never takes the first.
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
    const auto clipboardAtom = XInternAtom (display, "CLIPBOARD", False);
    const auto property = XInternAtom (display, "STALLED_READER", False);
    XConvertSelection (display, clipboardAtom, XInternAtom (display, "UTF8_STRING", False), property, window, CurrentTime);
    XEvent event;
    do
        XNextEvent (display, &event);
    while (event.type != SelectionNotify);
    ASSERT_EQ (event.xselection.property, property);

    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* value = nullptr;
    XGetWindowProperty (display, window, property, 0, 1, False, AnyPropertyType, &type, &format, &items, &left, &value);
    EXPECT_EQ (type, XInternAtom (display, "INCR", False));
    ASSERT_EQ (items, 1u);
    EXPECT_EQ (static_cast<std::size_t> (*reinterpret_cast<long*> (value)), text.size()); // the size comes first
    XFree (value);

    for (int waited = 0; waited < 5000 && ! reported; waited += 10)
        juce::Thread::sleep (10);
    ASSERT_TRUE (reported);
    {
        const std::lock_guard<std::mutex> guard (lock);
        EXPECT_EQ (why, "the application that was pasting stopped taking the text before it was complete (0 of "
                            + std::to_string (text.size()) + " bytes)");
    }
    XDestroyWindow (display, window);
    XCloseDisplay (display);
}

