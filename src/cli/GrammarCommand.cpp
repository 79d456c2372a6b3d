// scrivola-cli grammar: one text from START (a Tracery grammar: from "origin" or
// --start), or --count N texts, one per line.
#include "cli/Cli.h"

#include "core/TextConversion.h"
#include "engines/grammar/Grammar.h"
#include "engines/grammar/Tracery.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <system_error>
#include <utility>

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

/** Writes count texts, one per line (one text without a line feed when count is 0),
    each made by makeText, which sets the error report of a text that failed: the first
    report ends the batch with status 1 and nothing on standard output. */
int writeBatch (long count, BatchOutput& output, const std::function<std::string (std::string& errors)>& makeText)
{
    for (long i = 0; i < std::max (count, 1L); ++i)
    {
        std::string errors;
        const auto text = makeText (errors);
        if (! errors.empty())
        {
            writeError (errors);
            return 1;
        }

        if (! output.add (text + (count > 0 ? "\n" : "")))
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
    const auto code = scrivola::toWide (readCode (arguments.takeFileArgument()));
    const TimeLimit limit (timeout, timeout ? timedOutMessage (*timeout) : std::string());

    if (start && start->empty())
        throw UsageError ("--start needs the name of a symbol");

    if (const auto tracery = scrivola::TraceryGrammar::fromCode (code))
    {
        // Read once; any text may come with errors, so the texts wait for the last one.
        const auto symbol = start ? scrivola::toWide (*start) : scrivola::traceryOrigin;
        tracery->random = startingDraws();
        BatchOutput output (false);
        return writeBatch (count, output, [&] (std::string& errors)
        {
            const auto text = tracery->generate (symbol);
            if (tracery->errorCount > 0)
                errors = scrivola::toUtf8 (tracery->reportFor (text));
            return scrivola::toUtf8 (text);
        });
    }

    if (start)
        throw UsageError ("--start: " + scrivola::toUtf8 (scrivola::startNeedsTracery));

    // Parsed once; restart() before each further text makes it what a fresh grammar,
    // as every press of Run builds one, would give with the same random draws.
    scrivola::Grammar grammar (code);
    grammar.random = startingDraws();
    grammar.parse();

    BatchOutput output (grammar.generationCannotFail());
    bool first = true;
    return writeBatch (count, output, [&] (std::string& errors)
    {
        if (! std::exchange (first, false))
            grammar.restart();
        const auto text = grammar.generate();
        if (grammar.errorCount > 0)
            errors = scrivola::toUtf8 (grammar.errors);
        return scrivola::toUtf8 (text);
    });
}

} // namespace cli
