// The reading of a settings file on any bytes: the one-pass measure decides, and the
// XML reader parses only what it lets through, so neither recursion nor a flood
// reaches the reader. Anything let through is read as the settings store reads it.
#include <juce_core/juce_core.h>

#include "core/SettingsText.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);
    if (! scrivola::settingsTextProblem (text).empty())
        return 0;

    // As the settings store takes its values: each VALUE's name, and its value or element.
    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
    if (xml == nullptr)
        __builtin_trap(); // what was let through must parse
    // The reader's own view of the nesting stays within the measured bound.
    std::vector<std::pair<const juce::XmlElement*, int>> toVisit { { xml.get(), 1 } };
    while (! toVisit.empty())
    {
        const auto [element, depth] = toVisit.back();
        toVisit.pop_back();
        if (depth > scrivola::maxSettingsDepth)
            __builtin_trap();
        for (auto* child : element->getChildIterator())
            if (! child->isTextElement())
                toVisit.emplace_back (child, depth + 1);
    }

    juce::StringPairArray values;
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = value->getStringAttribute ("name");
        if (auto* element = value->getFirstChildElement())
            values.set (name, element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
        else
            values.set (name, value->getStringAttribute ("val"));
    }
    return 0;
}
