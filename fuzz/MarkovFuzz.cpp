// Markov: prefix length, text length and the source all come from the input; then the
// longest passage the text copied from the source.
#include "FuzzInput.h"

#include "engines/markov/CopiedPassage.h"
#include "engines/markov/MarkovChain.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz::Input input (data, size);
    const size_t prefix = input.takeByte() % 11;
    const size_t length = input.takeByte() * 16 + input.takeByte();
    const auto source = input.takeRest();
    if (! scrivola::isValidUtf8 (source))
        return 0;

    const auto wideSource = scrivola::toWide (source);
    scrivola::MarkovChain chain (prefix);
    chain.learn (wideSource);
    scrivola::RandomSequence random;
    const auto text = chain.generate (length, random);
    if (text.size() != length && ! text.empty())
        __builtin_trap(); // a generation is exactly length characters, or nothing

    if (scrivola::longestCopiedPassage (wideSource, text) > std::min (wideSource.size(), text.size()))
        __builtin_trap(); // a passage of both is no longer than either
    return 0;
}
