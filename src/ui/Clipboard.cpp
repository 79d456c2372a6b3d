#include "ui/Clipboard.h"

#include "platform/X11Selection.h"

namespace clipboard
{

namespace
{
    std::function<void (const juce::String&)> failureHandler;

    void reportFailure (const juce::String& why)
    {
        if (failureHandler != nullptr)
            failureHandler (why);
    }

    // Our own selection, made on the first copy; it lives as long as the process.
    scrivola::X11Selection& selection()
    {
        static scrivola::X11Selection served ([] (const std::string& why)
        {
            juce::MessageManager::callAsync ([why] { reportFailure (juce::String::fromUTF8 (why.c_str())); });
        });
        return served;
    }
}

void copy (const juce::String& text)
{
    const auto bytes = text.getNumBytesAsUTF8();
    if (selection().own (std::make_shared<const std::string> (text.toRawUTF8(), bytes)))
        return;

    // Without a selection of our own, the toolkit hands out what it can.
    juce::SystemClipboard::copyTextToClipboard (text);
    if (bytes >= toolkitLimitBytes)
        reportFailure ("the display did not let Scrivola hand out a text of " + juce::String (static_cast<juce::int64> (bytes)) + " bytes");
}

juce::String paste()
{
    // The toolkit would ask our own selection, which hands a long text out in chunks
    // that the toolkit does not take.
    if (const auto owned = selection().getOwnedText())
        return juce::String::fromUTF8 (owned->data(), static_cast<int> (owned->size()));
    return juce::SystemClipboard::getTextFromClipboard();
}

void setFailureHandler (std::function<void (const juce::String& why)> handler)
{
    failureHandler = std::move (handler);
}

} // namespace clipboard
