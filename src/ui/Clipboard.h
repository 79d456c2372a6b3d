// The clipboard of the results and the code, for texts of any size. The toolkit
// hands other applications only texts below a million bytes, as it has no INCR
// transfer: copies are served by a selection of our own (platform/X11Selection.h).
// Covered by tests/app/ClipboardTest.cpp.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace clipboard
{

/** The longest text, in bytes of UTF-8, that the toolkit can hand to other applications, less one. */
constexpr std::size_t toolkitLimitBytes = 1000000;

/** Puts the text on the clipboard, for this window and other applications; where our
    own selection cannot serve it, the toolkit takes it, and a text beyond its limit is
    reported to the failure handler. */
void copy (const juce::String& text);

/** The clipboard's text: our own while we hold the clipboard, else what the toolkit reads. */
juce::String paste();

/** Hears, on the message thread, why other applications may not get a copied text:
    the selection could not be served, or a transfer was given up halfway. */
void setFailureHandler (std::function<void (const juce::String& why)> handler);

} // namespace clipboard
