// A message for a running script from outside the window: an address and its
// arguments, as an OSC message brings them. Crosses to the worker process in the
// binary form below. Covered by tests/modes/OscTest.cpp.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace scrivola
{

struct ScriptMessage
{
    /** An argument: an integer, a float or a text; nothing for kinds a script cannot use. */
    using Argument = std::variant<std::monostate, std::int32_t, float, std::string>;

    std::string address;
    std::vector<Argument> arguments;

    bool operator== (const ScriptMessage& other) const
    {
        return address == other.address && arguments == other.arguments;
    }
};

void write (juce::OutputStream& out, const ScriptMessage& message);
bool read (juce::InputStream& in, ScriptMessage& message);

} // namespace scrivola
