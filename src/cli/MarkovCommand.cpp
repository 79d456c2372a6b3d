/*
 * Runs the markov mode from the command line: reads the options, reads one or more sources and
 * sends them as one RunRequest to performRun. Options that only the words unit understands, and a
 * second source, are refused unless --words is given. Several sources are read in command-line
 * order, and parseWeights gives one weight to each. Errors from the run go to standard error with
 * status 1; otherwise the text goes to standard output and any status line to standard error.
 */
#include "cli/Cli.h"

#include "engines/markov/WordChain.h"
#include "modes/MarkovRunner.h"
#include "modes/PerformRun.h"

#include <algorithm>
#include <iostream>
#include <utility>

namespace cli
{

namespace
{
// The ranges of the command line; the defaults are the app's slider defaults.
constexpr long maxPrefix = 10;
constexpr long defaultPrefix = 3;
// Taken from the runner, so --length can never ask for more than the runner's own limit.
constexpr long maxLength = static_cast<long> (scrivola::MarkovRunner::maxTextLength);
constexpr long defaultLength = 1000;
constexpr long maxSentences = 1000000;
constexpr long maxCopyLimit = 1000;

// --weights W,W,...: one whole number from 1 to the chain's maximum for each source.
std::vector<int> parseWeights (const std::string& list, std::size_t numSources)
{
    std::vector<int> weights;
    std::size_t from = 0;
    // Splits at commas; "2,5" gives "2" (from 0 to 1) and "5" (from 2 to 3), then from is 4 and
    // the loop ends. A trailing or doubled comma, or an empty list, hands an empty piece to
    // parseInteger.
    while (from <= list.size())
    {
        const auto comma = std::min (list.find (',', from), list.size());
        const auto weight = parseInteger (list.substr (from, comma - from), "--weights");
        if (weight < 1 || weight > static_cast<long> (scrivola::WordChain::maxWeight))
            throw UsageError ("--weights must be whole numbers from 1 to " + std::to_string (scrivola::WordChain::maxWeight));
        weights.push_back (static_cast<int> (weight));
        from = comma + 1;
    }
    // A weight for every source and none more: two files need exactly two weights.
    if (weights.size() != numSources)
        throw UsageError ("--weights gives " + std::to_string (weights.size()) + " weights for " + std::to_string (numSources)
                          + (numSources == 1 ? " source" : " sources"));
    return weights;
}
} // namespace

int runMarkov (Arguments& arguments)
{
    const auto prefix = arguments.takeInteger ("--prefix", defaultPrefix, 0, maxPrefix);
    const auto length = arguments.takeInteger ("--length", defaultLength, 0, maxLength);
    const bool reportCopying = arguments.takeFlag ("--report-copying");
    const bool graphemes = arguments.takeFlag ("--graphemes");
    const bool words = arguments.takeFlag ("--words");
    // 0 means not given, since a given value must be at least 1.
    const auto sentences = arguments.takeInteger ("--sentences", 0, 1, maxSentences);
    const auto start = arguments.takeOption ("--start");
    // -1 means not given, which lets --max-copy 0 be a real limit.
    const auto maxCopy = arguments.takeInteger ("--max-copy", -1, 0, maxCopyLimit);
    const auto weights = arguments.takeOption ("--weights");
    const auto timeout = takeTimeout (arguments);

    auto files = arguments.positionals();
    if (files.empty())
        files.push_back ("-");
    if (graphemes && words)
        throw UsageError ("--graphemes and --words are two different units: give one");
    // Without --words, the first option given that only words use is reported, checked in the
    // order listed.
    if (! words)
        for (const auto* wordsOnly : { sentences > 0 ? "--sentences" : nullptr, start ? "--start" : nullptr,
                                       maxCopy >= 0 ? "--max-copy" : nullptr, weights ? "--weights" : nullptr, files.size() > 1 ? "a second source file" : nullptr })
            if (wordsOnly != nullptr)
                throw UsageError (std::string (wordsOnly) + " needs --words");
    // Without any FILE, "-" is the single source, standard input.
    if (std::count (files.begin(), files.end(), "-") > 1)
        throw UsageError ("standard input can be only one of the sources");

    scrivola::RunRequest request;
    request.mode = scrivola::Mode::markov;
    // The first file is the main source and the rest follow in order as moreSources, which is the
    // order the weights are matched to.
    request.code = readInput (files.front());
    request.markov.prefixLength = static_cast<int> (prefix);
    request.markov.textLength = static_cast<int> (length);
    request.markov.reportCopying = reportCopying;
    request.markov.unit = words ? scrivola::MarkovUnit::words : graphemes ? scrivola::MarkovUnit::graphemes : scrivola::MarkovUnit::characters;
    request.markov.sentences = static_cast<int> (sentences);
    request.markov.start = start.value_or ("");
    request.markov.maxCopy = static_cast<int> (maxCopy);
    for (auto file = files.begin() + 1; file != files.end(); ++file)
        request.markov.moreSources.push_back (readInput (*file));
    if (weights)
        request.markov.weights = parseWeights (*weights, files.size());
    request.seed = givenSeed();
    request.random = startingDraws();

    // The limit lasts for the rest of the function and so covers the whole run.
    const TimeLimit limit (timeout, timeout ? timedOutMessage (*timeout) : std::string());
    const auto result = scrivola::performRun (std::move (request));
    if (result.hasErrors)
    {
        writeError (result.text);
        return 1;
    }

    writeOutput (result.text);
    // The status line, such as the copying report, goes to standard error so standard output holds
    // only the text.
    if (! result.statusLine.empty())
        writeError (result.statusLine + "\n");
    return 0;
}

} // namespace cli
