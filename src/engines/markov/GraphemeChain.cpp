/*
 * Splits the text into clusters, gives each distinct one a number held in a single wchar_t, and
 * has the MarkovChain learn the string of numbers. generate then maps each number the chain draws
 * back to its cluster.
 */
#include "engines/markov/GraphemeChain.h"

#include "core/GraphemeClusters.h"

#include <string_view>
#include <unordered_map>

namespace scrivola
{

void GraphemeChain::learn (const std::wstring& text)
{
    clusters.clear();
    std::unordered_map<std::wstring_view, wchar_t> numbers;
    std::wstring numbered;

    for (std::size_t position = 0; position < text.size();)
    {
        const auto length = clusterLength (text, position);
        const auto cluster = std::wstring_view (text).substr (position, length);
        position += length;
        // A cluster that begins with a mark had nothing before it to combine with, so it gets no
        // number.
        if (isCombiningMark (cluster.front()))
            continue;

        // The map's keys are views into text, which lasts only for this call. clusters keeps its
        // own copies for generate.
        const auto [entry, isNew] = numbers.try_emplace (cluster, static_cast<wchar_t> (clusters.size()));
        if (isNew)
            clusters.emplace_back (cluster);
        numbered += entry->second;
    }
    chain.learn (std::move (numbered));
}

std::wstring GraphemeChain::generate (std::size_t length, RandomSequence& random, std::size_t maxCharacters)
{
    std::wstring text;
    for (const auto number : chain.generate (length, random))
    {
        const auto& cluster = clusters[static_cast<std::size_t> (number)];
        if (text.size() + cluster.size() > maxCharacters)
            break;
        text += cluster;
    }
    return text;
}

} // namespace scrivola
