#include "modes/MarkovRunner.h"

#include "core/TextConversion.h"
#include "engines/markov/CopiedPassage.h"
#include "engines/markov/MarkovChain.h"
#include "modes/Examples.h"

#include <algorithm>
#include <cmath>

namespace scrivola
{

namespace
{
// A number parameter as a count: truncated, 0 when absent, negative or not a number,
// and at most the limit.
std::size_t countParameter (const Runner& runner, const std::string& name, double limit)
{
    const auto value = runner.getNumberParameter (name, 0.0f);
    if (! (value > 0))
        return 0;
    return static_cast<std::size_t> (std::trunc (std::min (value, limit)));
}
} // namespace

std::string MarkovRunner::run (RunContext*)
{
    const auto source = toWide (code);
    if (source.size() > maxSourceLength)
    {
        hasErrors = true;
        return "the source text is longer than " + std::to_string (maxSourceLength) + " characters\n";
    }

    MarkovChain chain (countParameter (*this, "prefixLen", maxPrefixLength));
    chain.learn (source);
    const auto text = chain.generate (countParameter (*this, "textLen", maxTextLength), random);

    statusLine.clear();
    if (getNumberParameter ("reportCopying", 0.0f) != 0)
        statusLine = "longest copied passage: " + std::to_string (longestCopiedPassage (source, text)) + " characters";

    return toUtf8 (text);
}

std::vector<Example> MarkovRunner::getExamples()
{
    return getMarkovExamples();
}

} // namespace scrivola
