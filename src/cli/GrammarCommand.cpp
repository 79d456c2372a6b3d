// scrivola-cli grammar: one text from START, or --count N texts, one per line.
#include "cli/Cli.h"

#include "core/Runner.h"
#include "engines/grammar/Grammar.h"
#include "modes/Modes.h"

#include <algorithm>

namespace cli
{

namespace
{
// More texts than anyone reads; guards against a mistyped count.
constexpr long maxCount = 1000000;
}

int runGrammar (Arguments& arguments)
{
    const long count = arguments.takeInteger ("--count", 0, 1, maxCount); // 0: not given
    const auto code = readInput (arguments.takeFileArgument());

    auto runner = scrivola::createRunner (scrivola::grammarMode);
    std::string output;

    for (long i = 0; i < std::max (count, 1L); ++i)
    {
        // A fresh grammar on every run, as every press of Run builds one.
        runner->hasErrors = false;
        runner->code = code;
        const auto text = runner->run (nullptr);

        if (runner->hasErrors)
        {
            writeError (text);
            return 1;
        }

        output += count > 0 ? text + "\n" : text;
    }

    writeOutput (output);
    return 0;
}

} // namespace cli
