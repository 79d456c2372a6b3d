#include "cli/Cli.h"

#include "modes/MarkovRunner.h"
#include "modes/PerformRun.h"

#include <iostream>

namespace cli
{

namespace
{
// The ranges of the command line; the defaults are the app's slider defaults.
constexpr long maxPrefix = 10;
constexpr long defaultPrefix = 3;
constexpr long maxLength = static_cast<long> (scrivola::MarkovRunner::maxTextLength);
constexpr long defaultLength = 1000;
} // namespace

int runMarkov (Arguments& arguments)
{
    const auto prefix = arguments.takeInteger ("--prefix", defaultPrefix, 0, maxPrefix);
    const auto length = arguments.takeInteger ("--length", defaultLength, 0, maxLength);
    const bool reportCopying = arguments.takeFlag ("--report-copying");
    const auto timeout = takeTimeout (arguments);

    scrivola::RunRequest request;
    request.mode = scrivola::Mode::markov;
    request.code = readInput (arguments.takeFileArgument());
    request.markov = { static_cast<int> (prefix), static_cast<int> (length), reportCopying };
    request.seed = givenSeed();
    request.random = startingDraws();

    const TimeLimit limit (timeout, timeout ? timedOutMessage (*timeout) : std::string());
    const auto result = scrivola::performRun (request);
    if (result.hasErrors)
    {
        writeError (result.text);
        return 1;
    }

    writeOutput (result.text);
    if (reportCopying)
        writeError (result.statusLine + "\n");
    return 0;
}

} // namespace cli
