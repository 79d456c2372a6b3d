/*
 * Writes a script message to a stream and reads it back: the address text, an int count, then each
 * argument as a one-byte kind followed by its value, with nothing after the kind for monostate.
 * read refuses a negative or oversized count, an unknown kind and an unreadable text by returning
 * false, and by then the message may already hold the new address and some of the arguments.
 */
#include "core/ScriptMessage.h"

#include "core/RunRequest.h"

namespace scrivola
{

namespace
{
    // The most arguments a message may carry in its binary form: far beyond any
    // message that fits a datagram, so that a damaged count is refused.
    constexpr int maxArguments = 65536;
}

void write (juce::OutputStream& out, const ScriptMessage& message)
{
    writeText (out, message.address);
    out.writeInt (static_cast<int> (message.arguments.size()));
    for (const auto& argument : message.arguments)
    {
        // The kind byte is the variant's index, 0 to 3, which the switch in read maps back in the
        // same order.
        out.writeByte (static_cast<char> (argument.index()));
        if (const auto* number = std::get_if<std::int32_t> (&argument))
            out.writeInt (*number);
        else if (const auto* real = std::get_if<float> (&argument))
            out.writeFloat (*real);
        else if (const auto* text = std::get_if<std::string> (&argument))
            writeText (out, *text);
    }
}

bool read (juce::InputStream& in, ScriptMessage& message)
{
    if (! readText (in, message.address))
        return false;
    const int count = in.readInt();
    if (count < 0 || count > maxArguments)
        return false;

    // Cleared only once the count is accepted, so a refused count leaves the earlier arguments in
    // place.
    message.arguments.clear();
    for (int i = 0; i < count; ++i)
    {
        switch (in.readByte())
        {
            case 0: message.arguments.emplace_back(); break;
            case 1: message.arguments.emplace_back (static_cast<std::int32_t> (in.readInt())); break;
            case 2: message.arguments.emplace_back (in.readFloat()); break;
            case 3:
            {
                std::string text;
                if (! readText (in, text))
                    return false;
                message.arguments.emplace_back (std::move (text));
                break;
            }
            default: return false;
        }
    }
    return true;
}

} // namespace scrivola
