// scrivola-cli grammar: one text from START (a Tracery grammar: from "origin" or
// --start), or --count N texts, one per line.
#include "cli/Cli.h"

#include "core/TextConversion.h"
#include "engines/grammar/Grammar.h"
#include "engines/grammar/Tracery.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace cli
{

namespace
{
// More texts than anyone reads; guards against a mistyped count.
constexpr long maxCount = 1000000;

// Texts are written in pieces of about this size, so memory stays flat however many there are.
constexpr size_t outputChunkBytes = 64 * 1024;

/** The texts of a batch on their way to standard output. An error report leaves standard
    output empty, so while a later text may still fail, the texts wait in an unnamed
    temporary file instead of memory; when none can fail they go out as they are made. */
class BatchOutput
{
public:
    explicit BatchOutput (bool writeAsMade) : writesAsMade (writeAsMade)
    {
        if (! writesAsMade)
        {
            waiting.reset (std::tmpfile());
            if (waiting == nullptr)
                failWithSystemError();
        }
    }

    /** Takes a text; false once the waiting texts could not be stored. */
    bool add (const std::string& text)
    {
        pending += text;
        if (pending.size() >= outputChunkBytes)
            passOn();
        return failure.empty();
    }

    /** Writes out all the texts; false when the waiting ones could not be read back. */
    bool finish()
    {
        passOn();
        if (! writesAsMade && failure.empty())
        {
            std::rewind (waiting.get());
            std::string piece (outputChunkBytes, '\0');
            while (const auto count = std::fread (piece.data(), 1, piece.size(), waiting.get()))
                writeOutput (piece.substr (0, count));
            if (std::ferror (waiting.get()))
                failWithSystemError();
        }
        return failure.empty();
    }

    /** Why the texts could not wait: "cannot keep the texts in a temporary file: reason". */
    std::string getFailure() const { return "scrivola-cli: cannot keep the texts in a temporary file: " + failure + "\n"; }

private:
    void passOn()
    {
        if (writesAsMade)
            writeOutput (pending);
        else if (failure.empty() && std::fwrite (pending.data(), 1, pending.size(), waiting.get()) != pending.size())
            failWithSystemError();
        pending.clear();
    }

    void failWithSystemError()
    {
        if (failure.empty())
            failure = std::generic_category().message (errno);
    }

    struct Closer
    {
        void operator() (std::FILE* file) const { std::fclose (file); }
    };

    const bool writesAsMade;
    std::unique_ptr<std::FILE, Closer> waiting;
    std::string pending, failure;
};

/** The texts of a Tracery grammar, read once; any text may come with errors, so the texts
    wait until the last one is made. */
int writeTraceryTexts (scrivola::TraceryGrammar& grammar, const std::wstring& start, long count)
{
    grammar.random = startingDraws();
    BatchOutput output (false);

    for (long i = 0; i < std::max (count, 1L); ++i)
    {
        const auto text = grammar.generate (start);

        if (grammar.errorCount > 0)
        {
            writeError (scrivola::toUtf8 (grammar.reportFor (text)));
            return 1;
        }

        if (! output.add (scrivola::toUtf8 (text) + (count > 0 ? "\n" : "")))
        {
            writeError (output.getFailure());
            return 1;
        }
    }

    if (! output.finish())
    {
        writeError (output.getFailure());
        return 1;
    }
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

    BatchOutput output (grammar.generationCannotFail());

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

        if (! output.add (scrivola::toUtf8 (text) + (count > 0 ? "\n" : "")))
        {
            writeError (output.getFailure());
            return 1;
        }
    }

    if (! output.finish())
    {
        writeError (output.getFailure());
        return 1;
    }
    return 0;
}

} // namespace cli
