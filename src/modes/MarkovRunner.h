// The "Markov" mode: generates text that imitates the source text in the code editor.
// Covered by tests/modes/MarkovRunnerTest.cpp.
#pragma once

#include "core/RunRequest.h"
#include "core/Runner.h"
#include "modes/Modes.h"

namespace scrivola
{

/** Reads the prefix length ("prefixLen") and text length ("textLen") from its number
    parameters, learns the code as the source and returns a generated text. Never fails.
    With a non-zero "reportCopying" it also says in its status line how long the
    longest passage is that the text copied from the source. With the words unit in
    its settings it chains words instead (see WordChain), with the graphemes unit
    user-perceived characters (see GraphemeChain). */
class MarkovRunner : public Runner
{
public:
    int getMode() override { return markovMode; }
    std::string run (RunContext* context) override;
    std::vector<Example> getExamples() override;
    DrawFunction getDrawFunction() override { return drawResultsText(); }
    bool isAnimated() override { return true; }
    void exportTo (const std::string&) override {}

    /** The unit and, for words, the sentences, start words, copying limit, further
        sources and weights; prefix and length come from the number parameters. */
    MarkovSettings settings;

    /** The longest prefix the runner passes on; the app's slider stops at 10. */
    static constexpr double maxPrefixLength = 1000;

    /** The longest text the runner generates; the app's slider stops at 10000 and the
        command line at this value. Keeps a stray parameter from exhausting memory. */
    static constexpr double maxTextLength = 10000000;

    /** The longest source text the runner learns, in characters; a longer one is an error
        report. A shelf of books: the chain learns a source of at most 256 distinct characters
        in about 11 bytes per character at its peak, a gigabyte for this length. In the app
        the code editor holds the source, which keeps it far shorter (see docs/guide.md). */
    static constexpr std::size_t maxSourceLength = 100'000'000;

    /** The longest source text of the graphemes unit, in characters: it is held decoded
        while the chain learns the numbers of its clusters, about 20 bytes per character. */
    static constexpr std::size_t maxGraphemeSourceLength = 20'000'000;

    /** The longest source text of the words unit, in characters: the word chain keeps
        tens of bytes per word. */
    static constexpr std::size_t maxWordSourceLength = 5'000'000;

    /** The longest prefix of words. */
    static constexpr int maxWordPrefixLength = 10;

private:
    std::string runWords();
    std::string runGraphemes();
    std::string tooLong (std::size_t maxLength); // the error report of a source beyond maxLength
};

} // namespace scrivola
