// scrivola-cli grammar: one text from START (a Tracery grammar: from "origin" or
// --start), or --count N texts, one per line.
#include "cli/Cli.h"

#include "core/TextConversion.h"
#include "engines/grammar/Grammar.h"
#include "engines/grammar/Tracery.h"

#include <algorithm>

namespace cli
{

namespace
{
// More texts than anyone reads; guards against a mistyped count.
constexpr long maxCount = 1000000;

// Texts are written in pieces of about this size, so memory stays flat however many there are.
constexpr size_t outputChunkBytes = 64 * 1024;

/** The texts of a Tracery grammar, read once; any text may come with errors, so nothing
    goes out before the last one is made. */
int writeTraceryTexts (scrivola::TraceryGrammar& grammar, const std::wstring& start, long count)
{
    grammar.random = startingDraws();
    std::string output;

    for (long i = 0; i < std::max (count, 1L); ++i)
    {
        const auto text = grammar.generate (start);

        if (grammar.errorCount > 0)
        {
            writeError (scrivola::toUtf8 (grammar.reportFor (text)));
            return 1;
        }

        output += scrivola::toUtf8 (text);
        if (count > 0)
            output += '\n';
    }

    writeOutput (output);
    return 0;
}
}

int runGrammar (Arguments& arguments)
{
    const long count = arguments.takeInteger ("--count", 0, 1, maxCount); // 0: not given
    const auto start = arguments.takeOption ("--start");
    const auto timeout = takeTimeout (arguments);
    const auto code = scrivola::toWide (readInput (arguments.takeFileArgument()));
    const TimeLimit limit (timeout, timeout ? timedOutMessage (*timeout) : std::string());

    if (start && start->empty())
        throw UsageError ("--start needs the name of a symbol");

    if (const auto tracery = scrivola::TraceryGrammar::fromCode (code))
        return writeTraceryTexts (*tracery, start ? scrivola::toWide (*start) : scrivola::traceryOrigin, count);

    if (start)
        throw UsageError ("--start: " + scrivola::toUtf8 (scrivola::startNeedsTracery));

    // Parsed once; restart() before each further text makes it what a fresh grammar,
    // as every press of Run builds one, would give with the same random draws.
    scrivola::Grammar grammar (code);
    grammar.random = startingDraws();
    grammar.parse();

    // An error report leaves standard output empty, so texts may only go out before the
    // last one is made when none of them can fail.
    const bool writeAsMade = grammar.generationCannotFail();
    std::string output;

    for (long i = 0; i < std::max (count, 1L); ++i)
    {
        if (i > 0)
            grammar.restart();

        const auto text = grammar.generate();

        if (grammar.errorCount > 0)
        {
            writeError (scrivola::toUtf8 (grammar.errors));
            return 1;
        }

        output += scrivola::toUtf8 (text);
        if (count > 0)
            output += '\n';

        if (writeAsMade && output.size() >= outputChunkBytes)
        {
            writeOutput (output);
            output.clear();
        }
    }

    writeOutput (output);
    return 0;
}

} // namespace cli
