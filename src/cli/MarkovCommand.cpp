#include "cli/Cli.h"

#include "modes/MarkovRunner.h"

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
    const auto source = readInput (arguments.takeFileArgument());

    scrivola::MarkovRunner runner;
    runner.code = source;
    runner.numberParameters["prefixLen"] = static_cast<double> (prefix);
    runner.numberParameters["textLen"] = static_cast<double> (length);

    runner.numberParameters["reportCopying"] = reportCopying ? 1 : 0;

    const auto result = runner.run (nullptr);
    if (runner.hasErrors)
    {
        writeError (result);
        return 1;
    }

    writeOutput (result);
    if (reportCopying)
        std::cerr << runner.statusLine << std::endl;
    return 0;
}

} // namespace cli
