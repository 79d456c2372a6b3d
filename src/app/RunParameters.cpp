/*
 * Reads an example's "key: value" lines into a fresh RunParameters, so every key the example
 * leaves out keeps its default, and hands the axiom back through the out parameter.
 */
#include "app/RunParameters.h"

#include "core/TextConversion.h"

#include <juce_core/juce_core.h>

RunParameters RunParameters::ofExample (const scrivola::Example& example, std::optional<std::wstring>& axiom)
{
    RunParameters parameters;
    // Cleared first, so an example without an axiom line leaves no axiom from the example before
    // it.
    axiom.reset();
    for (const auto& line : example.parameters)
    {
        const auto trimmed = juce::String (scrivola::toUtf8 (line)).trim();
        // The first colon splits the line, so a value may hold colons: "start: a: b" gives key
        // "start" and value "a: b".
        const int colon = trimmed.indexOfChar (':');
        if (colon < 0)
            continue;

        const auto key = trimmed.substring (0, colon).trim();
        const auto value = trimmed.substring (colon + 1).trim();
        // Keys must match exactly once trimmed; unknown keys are skipped, a unit other than
        // "words" or "graphemes" falls back to characters, and a number that does not parse reads
        // as 0.
        if (key == "axiom")
            axiom = scrivola::toWide (value.toStdString());
        else if (key == "angle")
            parameters.angle = value.getDoubleValue();
        else if (key == "unit")
            parameters.unit = value == "words" ? scrivola::MarkovUnit::words
                            : value == "graphemes" ? scrivola::MarkovUnit::graphemes
                                                   : scrivola::MarkovUnit::characters;
        else if (key == "prefix")
            parameters.prefix = value.getIntValue();
        else if (key == "length" || key == "sentences")
        {
            // "length" clears countsSentences and "sentences" sets it, so whichever of the two
            // comes later decides both the count and what it counts.
            parameters.countsSentences = key == "sentences";
            parameters.textLength = value.getIntValue();
        }
        else if (key == "start")
            parameters.start = value.toStdString();
        else if (key == "max copy")
            parameters.maxCopy = value.getIntValue();
    }
    return parameters;
}
