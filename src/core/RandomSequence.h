// A generator of pseudo-random numbers that each Run owns, so that the draws a
// Run sees depend on its own seed alone, whatever else runs beside it.
// Covered by tests/core/RandomSequenceTest.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace scrivola
{

/** The additive feedback generator of the GNU C library's random() (its default
    state of 128 bytes), with its state held by value: a sequence seeded with s
    gives exactly the numbers that rand() gives after srand(s), so outputs made
    with a seed stay as they were when every draw came from rand(). A sequence
    that was never seeded is seeded with 1, as rand() is. Copying a sequence
    copies its position. */
class RandomSequence
{
public:
    /** The largest number next() returns, RAND_MAX. */
    static constexpr std::int32_t maxValue = 2147483647;

    /** The sequence of rand() without srand(), as seeded with 1. */
    RandomSequence() : RandomSequence (1) {}
    explicit RandomSequence (unsigned int seed);

    /** Starts the sequence again from a seed, as srand() does. */
    void reseed (unsigned int seed);

    /** The next number, 0 to maxValue. */
    std::int32_t next();

    /** The next number reduced to an index below count (count > 0). */
    std::size_t nextIndex (std::size_t count) { return static_cast<std::size_t> (next()) % count; }

    /** The next number as a fraction in [0, 1). */
    double nextUnit() { return static_cast<double> (next()) / 2147483648.0; }

    /** The whole state, for passing a sequence between processes. */
    static constexpr int stateWords = 31;
    std::array<std::int32_t, stateWords> state {};
    int front = 3, rear = 0; // the two taps of the feedback, indices into state

    bool operator== (const RandomSequence& other) const
    {
        return state == other.state && front == other.front && rear == other.rear;
    }
};

} // namespace scrivola
