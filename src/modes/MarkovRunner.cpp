/*
 * Turns the code into text that imitates it, using one of three chains picked by settings.unit: a
 * character chain that learns the UTF-8 source directly, a grapheme chain that learns the decoded
 * source, or a word chain that learns the code plus further weighted sources. Each path first
 * checks its own bound on source length, and a source beyond it returns an error report through
 * tooLong, which sets hasErrors. Prefix and text lengths come from the number parameters, clipped
 * by countParameter. With a non-zero reportCopying, the status line tells the longest passage
 * copied from the source.
 */
#include "modes/MarkovRunner.h"

#include "core/TextConversion.h"
#include "engines/markov/CopiedPassage.h"
#include "engines/markov/GraphemeChain.h"
#include "engines/markov/MarkovChain.h"
#include "engines/markov/WordChain.h"
#include "modes/Examples.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace scrivola
{

namespace
{
// A number parameter as a count: truncated, 0 when absent, negative or not a number,
// and at most the limit.
std::size_t countParameter (const Runner& runner, const std::string& name, double limit)
{
    // The default of 0 sends an absent parameter into the non-positive case below.
    const auto value = runner.getNumberParameter (name, 0.0f);
    // The negated comparison also maps NaN to 0, since NaN compares false.
    if (! (value > 0))
        return 0;
    // Clipping before truncating keeps the cast in range: 3.9 with limit 1000 gives 3, and 1e12
    // gives 1000.
    return static_cast<std::size_t> (std::trunc (std::min (value, limit)));
}
} // namespace

std::string MarkovRunner::run (RunContext*)
{
    // Words and graphemes take their own paths with their own bounds; any other unit reaches the
    // character chain below.
    if (settings.unit == MarkovUnit::words)
        return runWords();
    if (settings.unit == MarkovUnit::graphemes)
        return runGraphemes();

    // The bound counts the code points of the UTF-8 code, so a multi-byte character counts once.
    if (countCodePoints (code) > maxSourceLength)
        return tooLong (maxSourceLength);

    // The chain reads the source as it is: a long one is never held decoded.
    MarkovChain chain (countParameter (*this, "prefixLen", maxPrefixLength));
    chain.learnUtf8 (code);
    const auto text = chain.generate (countParameter (*this, "textLen", maxTextLength), random);

    // Cleared on every run, so a run without reportCopying shows no report left from an earlier
    // run of this runner.
    statusLine.clear();
    if (getNumberParameter ("reportCopying", 0.0f) != 0)
        statusLine = "longest copied passage: " + std::to_string (longestCopiedPassage (code, text)) + " characters";

    return toUtf8 (text);
}

std::string MarkovRunner::runGraphemes()
{
    // This bound is tighter than the character path's, because here the source is decoded into a
    // wide string and held whole while the chain learns.
    if (countCodePoints (code) > maxGraphemeSourceLength)
        return tooLong (maxGraphemeSourceLength);

    const auto source = toWide (code);
    GraphemeChain chain (countParameter (*this, "prefixLen", maxPrefixLength));
    chain.learn (source);
    const auto text = chain.generate (countParameter (*this, "textLen", maxTextLength), random, static_cast<std::size_t> (maxTextLength));

    statusLine.clear();
    if (getNumberParameter ("reportCopying", 0.0f) != 0)
        statusLine = "longest copied passage: " + std::to_string (longestCopiedPassage (source, text)) + " characters";

    return toUtf8 (text);
}

std::string MarkovRunner::runWords()
{
    // Cleared first, so the notes appended below start from an empty line.
    statusLine.clear();
    // The code is source 0 and takes weights[0]; the further sources follow in order.
    std::vector<std::string> sources { code };
    sources.insert (sources.end(), settings.moreSources.begin(), settings.moreSources.end());

    // A prefix of 0 (absent or non-positive parameter) becomes 1, because at least one word is
    // needed; countParameter has already capped it at maxWordPrefixLength, so 0 gives 1 and 25
    // gives 10.
    WordChain chain (static_cast<std::size_t> (std::clamp (static_cast<int> (countParameter (*this, "prefixLen", maxWordPrefixLength)), 1, maxWordPrefixLength)));
    for (std::size_t i = 0; i < sources.size(); ++i)
    {
        const auto source = toWide (sources[i]);
        // The bound is checked per source on its decoded length, so one source over it fails the
        // run even after earlier sources were learned.
        if (source.size() > maxWordSourceLength)
            return tooLong (maxWordSourceLength);
        // Sources without a matching weight learn with weight 1, and the clamp turns 0 or negative
        // weights into 1.
        const auto weight = i < settings.weights.size() ? settings.weights[i] : 1;
        chain.learn (source, static_cast<uint32_t> (std::clamp (weight, 1, static_cast<int> (WordChain::maxWeight))));
    }

    WordChain::Options options;
    options.words = countParameter (*this, "textLen", maxTextLength);
    options.sentences = static_cast<std::size_t> (std::max (settings.sentences, 0));
    options.start = toWide (settings.start);
    // A negative maxCopy leaves options.maxCopy at its default.
    if (settings.maxCopy >= 0)
        options.maxCopy = static_cast<std::size_t> (settings.maxCopy);

    WordChain::Generated generated;
    try
    {
        // When generate refuses the options by throwing invalid_argument, its message becomes the
        // error report.
        generated = chain.generate (options, random);
    }
    catch (const std::invalid_argument& refused)
    {
        hasErrors = true;
        return std::string (refused.what()) + "\n";
    }

    std::vector<std::string> notes;
    // For example, 1 gives "1 sentence copies more than ..." and 3 gives "3 sentences copy more
    // than ...".
    if (generated.overlongCopies > 0)
        notes.push_back (std::to_string (generated.overlongCopies) + (generated.overlongCopies == 1 ? " sentence copies" : " sentences copy")
                         + " more than " + std::to_string (settings.maxCopy) + " words of the source: the closest of "
                         + std::to_string (WordChain::maxCopyTries) + " draws kept");
    if (getNumberParameter ("reportCopying", 0.0f) != 0)
        notes.push_back ("longest copied passage: " + std::to_string (chain.copiedTokens (generated.tokens)) + " words");
    // Joins the notes with "; ", so both notes fit into one status line.
    for (const auto& note : notes)
        statusLine += (statusLine.empty() ? "" : "; ") + note;

    return toUtf8 (generated.text);
}

std::string MarkovRunner::tooLong (std::size_t maxLength)
{
    hasErrors = true;
    return "the source text is longer than " + std::to_string (maxLength) + " characters\n";
}

std::vector<Example> MarkovRunner::getExamples()
{
    return getMarkovExamples();
}

} // namespace scrivola
