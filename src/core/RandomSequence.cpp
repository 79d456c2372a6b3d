#include "core/RandomSequence.h"

namespace scrivola
{

namespace
{
    // The distance between the generator's two taps, and the draws thrown away after
    // seeding, so that the first numbers do not follow the seed too closely.
    constexpr int tapSeparation = 3;
    constexpr int warmUpDraws = 10 * RandomSequence::stateWords;
}

RandomSequence::RandomSequence (unsigned int seed)
{
    reseed (seed);
}

void RandomSequence::reseed (unsigned int seed)
{
    if (seed == 0)
        seed = 1;

    // The state starts as a Lehmer sequence (16807 * previous mod 2^31 - 1),
    // computed by Schrage's method so that nothing overflows.
    std::int32_t word = static_cast<std::int32_t> (seed);
    state[0] = word;
    for (int i = 1; i < stateWords; ++i)
    {
        const long hi = word / 127773;
        const long lo = word % 127773;
        long next = 16807 * lo - 2836 * hi;
        if (next < 0)
            next += 2147483647;
        word = static_cast<std::int32_t> (next);
        state[static_cast<std::size_t> (i)] = word;
    }

    front = tapSeparation;
    rear = 0;
    for (int i = 0; i < warmUpDraws; ++i)
        next();
}

std::int32_t RandomSequence::next()
{
    auto& sum = state[static_cast<std::size_t> (front)];
    sum = static_cast<std::int32_t> (static_cast<std::uint32_t> (sum) + static_cast<std::uint32_t> (state[static_cast<std::size_t> (rear)]));
    const auto result = static_cast<std::int32_t> (static_cast<std::uint32_t> (sum) >> 1);

    if (++front == stateWords)
        front = 0;
    if (++rear == stateWords)
        rear = 0;
    return result;
}

} // namespace scrivola
