// scrivola-cli: Scrivola's modes without a window, for batch work and pipelines.
#include "cli/Cli.h"
#include "core/OptionValues.h"
#include "core/Version.h"

#include "modes/Examples.h"
#include "modes/RunService.h"
#include "platform/ProcessTree.h"
#include "platform/WorkerProcess.h"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <sstream>

namespace
{

// One mode of the command line: its name, the function that runs it with the words after the name,
// and its usage text.
struct Mode
{
    const char* name;
    int (*run) (cli::Arguments&);
    const char* usage;
};

// findMode, printUsage and takesSeeds all go through this table, so a mode added here is found,
// listed in --help and, if takesSeeds names it, run by --seeds.
const Mode modes[] = {
    { "markov", cli::runMarkov,
      "markov [--prefix N] [--length N] [--report-copying] [--timeout S]\n"
      "       [--graphemes | --words [--sentences N] [--start WORDS] [--max-copy K]] [--weights W,...] [FILE ...]\n"
      "    Learns the source text and prints a generated text.\n"
      "    --prefix 0 to 10 (default 3), --length 0 to 10000000 (default 1000);\n"
      "    --report-copying tells on standard error how long the longest passage is\n"
      "    that the text copied from the source.\n"
      "    --graphemes chains user-perceived characters (a letter with its marks, a\n"
      "    conjunct, a flag or an emoji sequence) instead of code points.\n"
      "    --words chains words instead of characters: prefix and length count words\n"
      "    (a prefix of 0 counts as 1); --sentences N makes N whole sentences instead;\n"
      "    --start gives the first words, which must start a sentence of the source;\n"
      "    --max-copy K redraws sentences that repeat more than K tokens of the source.\n"
      "    Several source files combine, weighted by --weights (whole numbers 1 to 1000).\n"
      "    A source may have up to 100000000 characters (20000000 with --graphemes,\n"
      "    5000000 with --words).\n" },
    { "grammar", cli::runGrammar,
      "grammar [--count N] [--start NAME] [--timeout S] [FILE]\n"
      "    Generates a text from the rule START; with --count N, N texts, one per line.\n"
      "    A Tracery grammar (a JSON object) starts from \"origin\", or from --start NAME.\n" },
    { "lsystem", cli::runLSystem,
      "lsystem [--text T | --text-file F] [--generations N] [--png OUT] [--svg OUT] [--pdf OUT]\n"
      "        [--glyphs text|outlines] [--angle A] [--deviation D] [--timeout S] RULES\n"
      "    Rewrites the text by N generations of RULES (default 1) and prints it;\n"
      "    --png, --svg and --pdf also write the turtle drawing (angle default 60,\n"
      "    deviation default 0), the vector files with their glyphs as real text\n"
      "    (default) or as outlines for plotters and cutters.\n" },
    { "methods", cli::runMethods,
      "methods COMMAND [COMMAND ...]\n"
      "    Applies the text commands in order to the text on standard input; a\n"
      "    character is what a reader sees as one (an extended grapheme cluster).\n" },
    { "program", cli::runProgram,
      "program [--timeout S] [--speak] [--export OUT [--fps N]] [--osc PORT] [FILE]\n"
      "    Runs the Lua script; --export writes a movie of its scene to OUT, or an\n"
      "    animated GIF when OUT ends in .gif (--fps 1 to 50 frames per second,\n"
      "    default 15; movies have 30).\n"
      "    --osc PORT listens for OSC messages on 127.0.0.1 PORT until --timeout or\n"
      "    Ctrl+C, also after the script has ended: /scrivola/run (re)starts it,\n"
      "    /scrivola/stop stops it, /scrivola/example program INDEX runs an example,\n"
      "    /scrivola/key CODE is a key press, any other address goes to the script's\n"
      "    onMessage handler.\n"
      "    os.exit ends the script: status 0 as its end would, any other as an error.\n"
      "--timeout S (markov, grammar, lsystem, program) ends the run after S seconds with\n"
      "status 1, and with it every process the run started.\n" },
    { "convert", cli::runConvert,
      "convert --mode grammar|lsystem|methods [--text-file F] [FILE]\n"
      "    Prints the program-mode script that Convert To Program makes.\n"
      "convert --to tracery [FILE]\n"
      "    Prints the Scrivola grammar in FILE as a Tracery grammar, where it can be expressed.\n" },
    { "examples", cli::runExamples,
      "examples [MODE [INDEX [--parameters]]]\n"
      "    Lists the example collections, their titles, or one example's code or parameters.\n" },
    { "inspect", cli::runInspect,
      "inspect FILE\n"
      "    Prints how an exported PNG, movie or sheet was made: mode, angle, deviation,\n"
      "    seed or seeds, code, text.\n" },
};

/** The words of the text, in lines of at most lineWidth characters after the indent. */
std::string wrapped (const std::string& text, const std::string& indent)
{
    constexpr size_t lineWidth = 76; // fits a terminal of 80 columns and the manual page
    std::string result, line;
    size_t start = 0;
    // Splits at single spaces and fills each line greedily: with 74 characters already on a line,
    // a 4-letter word needs 74 + 1 + 4 = 79 > 76, so the line is written and the word starts the
    // next.
    while (start < text.size())
    {
        auto end = text.find (' ', start);
        if (end == std::string::npos)
            end = text.size();
        const auto word = text.substr (start, end - start);
        // A first word longer than lineWidth still goes on a line of its own, since an empty line
        // is never written out.
        if (! line.empty() && line.size() + 1 + word.size() > lineWidth)
        {
            result += indent + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    // The last, unfinished line is written too; an empty text gives an empty string.
    return line.empty() ? result : result + indent + line + "\n";
}

/** A mode's usage; that of methods also names every text command. */
std::string usageOf (const Mode& mode)
{
    std::string usage = mode.usage;
    // Methods is recognised by its run function, not its name; its usage ends with the command
    // names, wrapped under the same four-space indent.
    if (mode.run == cli::runMethods)
        usage += wrapped ("COMMAND is one of " + cli::listOfCommandNames() + ".", "    ");
    return usage;
}

void printUsage (std::ostream& out)
{
    out << "Usage: scrivola-cli [--seed N | --seeds A-B [--sheet OUT.png|OUT.pdf]] MODE [OPTIONS] [FILE]\n"
           "  or:  scrivola-cli --help | --version\n\n"
           "FILE is the mode's code (markov: the source text); without FILE or with -,\n"
           "it is read from standard input. Exit status: 0 success, 1 the run reported\n"
           "errors (a file that could not be written, a script's os.exit with a status\n"
           "other than 0), 2 a usage error, an unreadable file or input that is not UTF-8.\n"
           "--seeds A-B runs the mode once for every seed from A to B, each output followed\n"
           "by a line feed; with --sheet it writes them side by side as a PNG or PDF sheet\n"
           "(at most 100 seeds), labelled with their seeds and holding how it was made.\n\n"
           "Modes:\n";
    for (const auto& mode : modes)
        out << "  " << usageOf (mode);
}

const Mode* findMode (const std::string& name)
{
    for (const auto& mode : modes)
        if (name == mode.name)
            return &mode;
    return nullptr;
}

/** The modes that draw from a seed, which --seeds runs. */
bool takesSeeds (const Mode& mode)
{
    // Five of the eight modes are listed; convert, examples and inspect are refused with --seeds.
    return mode.run == cli::runMarkov || mode.run == cli::runMethods || mode.run == cli::runLSystem
        || mode.run == cli::runGrammar || mode.run == cli::runProgram;
}

// The global options are read only at the front and in a fixed order: --seeds A-B, then --sheet,
// or else --seed. Each is erased from words once read, so the first remaining word is the mode.
int runCommandLine (std::vector<std::string> words)
{
    std::optional<scrivola::SeedRange> seeds;
    std::optional<std::string> sheetPath;
    if (! words.empty() && words.front() == "--seeds")
    {
        if (words.size() < 2)
            throw cli::UsageError ("--seeds needs a value");
        std::string problem;
        seeds = scrivola::readSeedRange (words[1], "--seeds", problem);
        if (! seeds)
            throw cli::UsageError (problem);
        words.erase (words.begin(), words.begin() + 2);
    }
    if (! words.empty() && words.front() == "--sheet")
    {
        if (words.size() < 2)
            throw cli::UsageError ("--sheet needs a value");
        sheetPath = words[1];
        words.erase (words.begin(), words.begin() + 2);
    }
    // A --sheet that comes before --seeds ends up here too, since --seeds is then not at the
    // front.
    if (sheetPath && ! seeds)
        throw cli::UsageError ("--sheet writes the outcomes of --seeds A-B: give --seeds first");
    // The extension is matched without regard to case, so "out.PNG" and "out.Pdf" are accepted.
    if (sheetPath && ! (juce::String (*sheetPath).endsWithIgnoreCase (".png") || juce::String (*sheetPath).endsWithIgnoreCase (".pdf")))
        throw cli::UsageError ("--sheet writes a .png or a .pdf file (was: " + *sheetPath + ")");

    // --seed right after --seeds is caught here; --seeds or --sheet right after --seed is caught
    // once --seed is read.
    if (seeds && ! words.empty() && words.front() == "--seed")
        throw cli::UsageError ("give either --seed or --seeds, not both");

    if (! words.empty() && words.front() == "--seed")
    {
        if (words.size() < 2)
            throw cli::UsageError ("--seed needs a value");
        std::string problem;
        const auto seed = scrivola::readSeed (words[1], "--seed", problem);
        if (! seed)
            throw cli::UsageError (problem);
        // The seed is stored where the modes read it through givenSeed.
        cli::givenSeed() = *seed;
        words.erase (words.begin(), words.begin() + 2);
        if (! words.empty() && (words.front() == "--seeds" || words.front() == "--sheet"))
            throw cli::UsageError ("give either --seed or --seeds, not both");
    }

    if (words.empty())
        throw cli::UsageError ("no mode given; try --help");

    // --help and --version count only in place of a mode, after any seed options.
    if (words.front() == "--help")
    {
        std::ostringstream usage;
        printUsage (usage);
        cli::writeOutput (usage.str());
        return 0;
    }

    if (words.front() == "--version")
    {
        cli::writeOutput ("scrivola-cli " + std::string (scrivola::version) + "\n");
        return 0;
    }

    const auto* mode = findMode (words.front());
    if (mode == nullptr)
        throw cli::UsageError ("unknown mode " + words.front() + "; try --help");

    words.erase (words.begin());
    // Only a lone --help after the mode prints its usage; with other words it goes to the mode as
    // an argument.
    if (words.size() == 1 && words.front() == "--help")
    {
        cli::writeOutput ("Usage: scrivola-cli [--seed N] " + usageOf (*mode));
        return 0;
    }

    scrivola::loadExamples();
    // With --seeds the mode runs once per seed inside runVariations, which gets the remaining
    // words as they are.
    if (seeds)
    {
        if (! takesSeeds (*mode))
            throw cli::UsageError ("--seeds runs markov, methods, lsystem, grammar or program, not " + std::string (mode->name));
        return cli::runVariations (mode->name, mode->run, *seeds, sheetPath, words);
    }
    // Without --seeds the mode runs once, and Arguments takes the words after the mode name.
    cli::Arguments arguments (std::move (words));
    return mode->run (arguments);
}

} // namespace

int main (int argc, char* argv[])
{
    // Beyond a file-size limit, writes then fail and the exports report it, rather than
    // the signal ending the command with a truncated file.
    std::signal (SIGXFSZ, SIG_IGN);

    // The processes a run starts stay within reach however they leave their parents,
    // so that a time-out ends them all.
    scrivola::adoptOrphans();

    // A run that asks for more memory than a machine should give one command fails
    // with "not enough memory" instead of starving everything else.
    scrivola::limitOwnMemory (scrivola::RunService::defaultMemoryLimit);

    try
    {
        // argv[0], the program's own name, is left out of the words.
        const int status = runCommandLine (std::vector<std::string> (argv + 1, argv + argc));
        // Output is finished only after the run; a write failure there gives status 1 even when
        // the run itself succeeded.
        if (const auto failure = cli::finishStandardOutput())
        {
            std::cerr << "scrivola-cli: cannot write standard output: " << *failure << "\n";
            return 1;
        }
        return status;
    }
    catch (const cli::UsageError& error)
    {
        std::cerr << "scrivola-cli: " << error.what() << "\n";
        return 2;
    }
    catch (const std::bad_alloc&)
    {
        std::cerr << "scrivola-cli: not enough memory\n";
        return 1;
    }
    catch (const std::exception& error)
    {
        // Any other exception is reported like a usage error, with status 2.
        std::cerr << "scrivola-cli: " << error.what() << "\n";
        return 2;
    }
}
