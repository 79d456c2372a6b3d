// Grammar code: parsed and generated from, with the engine's bounds on.
#include "FuzzInput.h"

#include "engines/grammar/Grammar.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    scrivola::Grammar::echoErrors = false;
    const std::string code (reinterpret_cast<const char*> (data), size);
    if (! scrivola::isValidUtf8 (code))
        return 0;

    scrivola::RandomSequence random;
    scrivola::generateFromGrammar (scrivola::toWide (code), random);
    return 0;
}
