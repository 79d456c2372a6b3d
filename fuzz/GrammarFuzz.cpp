// Grammar code: parsed and generated from, with the engine's bounds on; code that is
// a Tracery grammar runs as one, from "origin" and from a symbol of its own. Scrivola
// code that converts to Tracery runs converted too.
#include "FuzzInput.h"

#include "engines/grammar/Grammar.h"
#include "engines/grammar/Tracery.h"
#include "engines/grammar/TraceryConversion.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string code (reinterpret_cast<const char*> (data), size);
    if (! scrivola::isValidUtf8 (code))
        return 0;

    const auto wide = scrivola::toWide (code);
    scrivola::RandomSequence random;
    scrivola::generateFromGrammar (wide, random);

    if (const auto tracery = scrivola::TraceryGrammar::fromCode (wide))
    {
        const auto text = tracery->generate (L"s");
        tracery->reportFor (text);
        return 0;
    }

    const auto conversion = scrivola::convertToTracery (wide);
    if (conversion.problem.empty())
        scrivola::generateFromGrammar (conversion.json, random);
    return 0;
}
