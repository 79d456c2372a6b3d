// Markov: the unit (characters or words), prefix length, text length and the source all
// come from the input; a chain of characters must draw alike from the source decoded and
// as UTF-8; then the longest passage a text of characters copied from the source.
#include "FuzzInput.h"

#include "engines/markov/CopiedPassage.h"
#include "engines/markov/MarkovChain.h"
#include "engines/markov/WordChain.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz::Input input (data, size);
    const auto first = input.takeByte();
    const bool byWords = (first & 0x80) != 0, bySentences = (first & 0x40) != 0;
    const size_t prefix = (first & 0x3f) % 11;
    const size_t length = input.takeByte() * 16 + input.takeByte();
    const auto source = input.takeRest();
    if (! scrivola::isValidUtf8 (source))
        return 0;

    const auto wideSource = scrivola::toWide (source);
    scrivola::RandomSequence random;
    if (byWords)
    {
        // Whatever the source, a generation ends (a hang is the fault found here).
        scrivola::WordChain chain (prefix);
        chain.learn (wideSource);
        scrivola::WordChain::Options options;
        (bySentences ? options.sentences : options.words) = length % 64;
        options.maxCopy = length % 3 == 0 ? std::optional<std::size_t> (length % 5) : std::nullopt;
        chain.generate (options, random);
        return 0;
    }

    scrivola::MarkovChain chain (prefix);
    chain.learn (wideSource);
    const auto text = chain.generate (length, random);
    if (text.size() != length && ! text.empty())
        __builtin_trap(); // a generation is exactly length characters, or nothing

    scrivola::MarkovChain fromUtf8 (prefix);
    fromUtf8.learnUtf8 (source);
    scrivola::RandomSequence sameDraws;
    if (fromUtf8.generate (length, sameDraws) != text)
        __builtin_trap(); // learning the UTF-8 source is learning it decoded

    if (scrivola::longestCopiedPassage (wideSource, text) > std::min (wideSource.size(), text.size()))
        __builtin_trap(); // a passage of both is no longer than either
    return 0;
}
