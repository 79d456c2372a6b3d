/*
 * Lists and prints the built-in examples, going by up to two positional words. No word lists each
 * collection with its number of examples, a MODE lists that collection's titles one per line, and
 * MODE INDEX prints one example's code, or with --parameters its parameters one per line. The
 * collections table pairs each mode name with the function that builds its examples. --parameters
 * is refused unless both MODE and INDEX are given.
 */
#include "cli/Cli.h"

#include "core/TextConversion.h"
#include "modes/Examples.h"

namespace cli
{

namespace
{
    struct Collection
    {
        const char* mode;
        // Called each time the examples are needed, so listing the counts builds every collection
        // once.
        std::vector<scrivola::Example> (*examples)();
    };

    const Collection collections[] = {
        { "markov", scrivola::getMarkovExamples },
        { "grammar", scrivola::getGrammarExamples },
        { "lsystem", scrivola::getLSystemExamples },
        { "program", scrivola::getProgramExamples },
    };
}

int runExamples (Arguments& arguments)
{
    const bool parametersOnly = arguments.takeFlag ("--parameters");
    const auto words = arguments.positionals();

    // words[2] is the first word past MODE and INDEX.
    if (words.size() > 2)
        throw UsageError ("too many arguments: " + words[2]);

    if (words.empty())
    {
        if (parametersOnly)
            throw UsageError ("--parameters needs a MODE and an INDEX");
        for (const auto& collection : collections)
            writeOutput (std::string (collection.mode) + "\t" + std::to_string (collection.examples().size()) + "\n");
        return 0;
    }

    const Collection* collection = nullptr;
    // The four names in the table differ, so at most one collection matches.
    for (const auto& c : collections)
        if (words[0] == c.mode)
            collection = &c;
    if (collection == nullptr)
        throw UsageError ("no examples for mode " + words[0] + " (markov, grammar, lsystem or program)");

    const auto examples = collection->examples();

    if (words.size() == 1)
    {
        if (parametersOnly)
            throw UsageError ("--parameters needs an INDEX");
        for (const auto& example : examples)
            writeOutput (example.title + "\n");
        return 0;
    }

    const long index = parseInteger (words[1], "INDEX");
    // With 5 examples, INDEX must be 0 to 4; "5" and "-1" are usage errors.
    if (index < 0 || index >= static_cast<long> (examples.size()))
        throw UsageError ("INDEX " + words[1] + " is out of range (0 to " + std::to_string (static_cast<long> (examples.size()) - 1) + ")");

    const auto& example = examples[static_cast<size_t> (index)];
    if (parametersOnly)
        for (const auto& parameter : example.parameters)
            writeOutput (scrivola::toUtf8 (parameter) + "\n");
    else
        writeOutput (scrivola::toUtf8 (example.code));

    return 0;
}

} // namespace cli
