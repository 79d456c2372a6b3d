// The sixteen text commands of the "Methods" mode: each maps a text to a new text.
// Covered by tests/engines/textcommands/TextCommandTest.cpp.
#pragma once

#include "core/RandomSequence.h"

#include <cstddef>
#include <string>
#include <vector>

namespace scrivola
{

/** Applies text commands by name. Has no state; "rip", "shuffle" and "part" draw
    from the sequence they are given. */
class TextCommands
{
public:
    /** The command's result; a name that is not a command (compared exactly, case
        and blanks included) leaves the text unchanged. Throws std::length_error when
        the text or the result would be longer than maxTextLength. */
    std::wstring executeCommand (const std::string& command, std::wstring text, RandomSequence& random);

    /** The names of the commands in button order: "dup", "reverse", ..., "convert to program". */
    static const std::vector<std::string>& commandNames();

    /** The longest text a command takes or gives: a few "dup"s would otherwise ask for
        more memory than any machine has, and a longer text can no longer be edited. */
    static constexpr std::size_t maxTextLength = 10'000'000;

    /** The longest text that "permutate" arranges; its output has up to 8! x 9 characters. */
    static constexpr std::size_t maxPermutateLength = 8;
};

} // namespace scrivola
