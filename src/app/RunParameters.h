// The parameters of a document's Runs that an example sets: the Markov mode's and
// the L-System mode's angle. An example's parameters start from the defaults, so
// that nothing of the example loaded before it stays.
// Covered by tests/app/RunParametersTest.cpp.
#pragma once

#include "core/RunRequest.h"
#include "core/Runner.h"

#include <optional>
#include <string>

struct RunParameters
{
    // The Markov mode's.
    int prefix = 3;
    int textLength = 1000;     // characters or words, or sentences when countsSentences
    scrivola::MarkovUnit unit = scrivola::MarkovUnit::characters;
    bool countsSentences = false;
    std::string start;         // the words a text starts with, or empty for any sentence start
    int maxCopy = -1;          // the longest copied passage in words, or -1 for any

    // The L-System mode's.
    double angle = 60.0;

    /** The example's parameters ("key: value" lines) over the defaults; the L-System's
        axiom, the results the example starts from, in axiom. */
    static RunParameters ofExample (const scrivola::Example& example, std::optional<std::wstring>& axiom);
};
