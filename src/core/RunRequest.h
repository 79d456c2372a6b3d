// A Run as values: what the window or the command line asks for, and what the
// Run gives back. Requests and results cross threads and processes whole, so
// that no two threads ever write one object. Covered by tests/core/RandomSequenceTest.cpp.
#pragma once

#include "core/RandomSequence.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace scrivola
{

/** The five modes, numbered as the mode numbers of core/Runner.h. */
enum class Mode
{
    grammar = 0,
    lsystem = 1,
    markov = 2,
    program = 3,
    methods = 4
};

/** The most bytes the code of a Run may have (a grammar, rules, a script): far beyond
    any written by hand, and little enough that a larger file is refused as soon as
    this much has been read, not read whole. */
constexpr std::size_t maxCodeBytes = std::size_t (16) << 20;

/** The mode with that number, or none. */
std::optional<Mode> modeFromNumber (int number);

enum class MarkovUnit
{
    characters,
    words,
    graphemes // user-perceived characters: extended grapheme clusters
};

struct MarkovSettings
{
    int prefixLength = 3;
    int textLength = 1000;
    bool reportCopying = false; // says in the status line how long a passage the text copied

    // Chaining words or grapheme clusters instead of characters; prefix and length then count them.
    MarkovUnit unit = MarkovUnit::characters;
    int sentences = 0;                    // this many whole sentences instead of textLength words
    std::string start;                    // UTF-8: the first words of the text
    int maxCopy = -1;                     // redraw sentences that copy more source tokens; -1: no limit
    std::vector<std::string> moreSources; // UTF-8: sources learned after the code
    std::vector<int> weights;             // one per source, the code's first; empty: all 1
};

struct LSystemSettings
{
    double angle = 60.0;     // degrees the turtle turns
    double deviation = 0.0;  // the random share of each turn, 0..1
};

struct GrammarSettings
{
    std::string startSymbol; // UTF-8: the Tracery symbol to start from; empty: "origin", or START
};

struct MethodsSettings
{
    std::string command; // a button's name: "dup", "reverse", ...
};

struct ProgramSettings
{
    bool keepScene = false; // the script starts on the scene the last one left (a live restart)
    std::string voice;      // the user's choice of speech voice (see chooseVoice); empty: by each text's script
};

/** Everything one Run needs. */
struct RunRequest
{
    Mode mode = Mode::markov;
    std::string code;      // UTF-8: the source text, rules, grammar or script
    std::string inputText; // UTF-8: the text the Run works on
    MarkovSettings markov;
    LSystemSettings lsystem;
    GrammarSettings grammar;
    MethodsSettings methods;
    ProgramSettings program;

    /** The locked seed, if any: drawings and exports start their draws from it. */
    std::optional<unsigned int> seed;

    /** The draws of this Run: from the seed, or where the caller's sequence stands. */
    RandomSequence random;

    /** A request whose draws start from the seed when there is one, else continue
        the given sequence. */
    static RunRequest withDraws (Mode mode, std::optional<unsigned int> seed, const RandomSequence& unseeded);
};

/** What one Run gives. */
struct RunResult
{
    std::string text;       // UTF-8: the new text, or the error report when hasErrors is set
    bool hasErrors = false;
    std::string statusLine; // a line about the Run for the status line, or empty
    RandomSequence random;  // where the Run's draws ended
};

void write (juce::OutputStream& out, const RunRequest& request);
bool read (juce::InputStream& in, RunRequest& request);
void write (juce::OutputStream& out, const RunResult& result);
bool read (juce::InputStream& in, RunResult& result);

/** Strings and sequences in the binary form that requests and results use. */
void writeText (juce::OutputStream& out, const std::string& text);
bool readText (juce::InputStream& in, std::string& text);
void writeRandom (juce::OutputStream& out, const RandomSequence& random);
bool readRandom (juce::InputStream& in, RandomSequence& random);

} // namespace scrivola
