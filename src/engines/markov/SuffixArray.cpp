#include "engines/markov/SuffixArray.h"

#include "core/Preconditions.h"

#include <algorithm>
#include <stdexcept>

namespace scrivola
{

namespace
{
using Index = std::int32_t;
constexpr Index empty = -1;

// A suffix is S-type when it is smaller than the suffix after it, L-type when larger;
// an LMS position is an S-type one right after an L-type one.
class SuffixTypes
{
public:
    template <typename Symbol>
    SuffixTypes (const Symbol* s, Index n) : smaller (static_cast<std::size_t> (n))
    {
        smaller[static_cast<std::size_t> (n - 1)] = true;
        for (Index i = n - 2; i >= 0; --i)
            smaller[static_cast<std::size_t> (i)] = s[i] < s[i + 1] || (s[i] == s[i + 1] && smaller[static_cast<std::size_t> (i + 1)]);
    }

    bool isS (Index i) const { return smaller[static_cast<std::size_t> (i)] != 0; }
    bool isLms (Index i) const { return i > 0 && isS (i) && ! isS (i - 1); }

private:
    std::vector<std::uint8_t> smaller;
};

/** Each symbol's bucket in the suffix array: where it starts, or where it ends. */
template <typename Symbol>
void findBuckets (const Symbol* s, Index n, std::vector<Index>& bucket, bool ends)
{
    std::fill (bucket.begin(), bucket.end(), 0);
    for (Index i = 0; i < n; ++i)
        ++bucket[static_cast<std::size_t> (s[i])];

    Index sum = 0;
    for (auto& b : bucket)
    {
        sum += b;
        b = ends ? sum : sum - b;
    }
}

/** From LMS suffixes placed in sa, places the L-type suffixes from the left and
    then the S-type suffixes from the right, each after the suffix that follows it. */
template <typename Symbol>
void induce (const Symbol* s, Index* sa, Index n, const SuffixTypes& types, std::vector<Index>& bucket)
{
    findBuckets (s, n, bucket, false);
    for (Index i = 0; i < n; ++i)
        if (const auto j = sa[i] - 1; sa[i] > 0 && ! types.isS (j))
            sa[bucket[static_cast<std::size_t> (s[j])]++] = j;

    findBuckets (s, n, bucket, true);
    for (Index i = n - 1; i >= 0; --i)
        if (const auto j = sa[i] - 1; sa[i] > 0 && types.isS (j))
            sa[--bucket[static_cast<std::size_t> (s[j])]] = j;
}

template <typename Symbol>
void sortSuffixes (const Symbol* s, Index* sa, Index n, Index alphabetSize)
{
    const SuffixTypes types (s, n);
    std::vector<Index> bucket (static_cast<std::size_t> (alphabetSize));

    // Sort the LMS substrings (from one LMS position to the next) by inducing from
    // the LMS positions in any order.
    findBuckets (s, n, bucket, true);
    std::fill (sa, sa + n, empty);
    for (Index i = 1; i < n; ++i)
        if (types.isLms (i))
            sa[--bucket[static_cast<std::size_t> (s[i])]] = i;
    induce (s, sa, n, types, bucket);

    // Name them in that order, equal substrings alike; the names, in text order, make
    // the reduced string, at most half as long, in the back half of sa.
    Index lmsCount = 0;
    for (Index i = 0; i < n; ++i)
        if (types.isLms (sa[i]))
            sa[lmsCount++] = sa[i];

    std::fill (sa + lmsCount, sa + n, empty);
    Index names = 0;
    for (Index i = 0, previous = empty; i < lmsCount; ++i)
    {
        const auto position = sa[i];
        bool differs = previous == empty;
        for (Index d = 0; ! differs; ++d)
        {
            if (s[position + d] != s[previous + d] || types.isS (position + d) != types.isS (previous + d))
                differs = true;
            else if (d > 0 && (types.isLms (position + d) || types.isLms (previous + d)))
                break;
        }
        if (differs)
        {
            ++names;
            previous = position;
        }
        sa[lmsCount + position / 2] = names - 1; // LMS positions are at least two apart
    }
    for (Index i = n - 1, j = n - 1; i >= lmsCount; --i)
        if (sa[i] != empty)
            sa[j--] = sa[i];

    // Sort the suffixes of the reduced string: directly when the names are all
    // different, else by the same method.
    auto* reducedSa = sa;
    auto* reduced = sa + n - lmsCount;
    if (names < lmsCount)
        sortSuffixes (static_cast<const Index*> (reduced), reducedSa, lmsCount, names);
    else
        for (Index i = 0; i < lmsCount; ++i)
            reducedSa[reduced[i]] = i;

    // The LMS suffixes in their final order, at the ends of their buckets; the
    // other suffixes follow from them.
    for (Index i = 1, j = 0; i < n; ++i)
        if (types.isLms (i))
            reduced[j++] = i;
    for (Index i = 0; i < lmsCount; ++i)
        reducedSa[i] = reduced[reducedSa[i]];
    std::fill (sa + lmsCount, sa + n, empty);

    findBuckets (s, n, bucket, true);
    for (Index i = lmsCount - 1; i >= 0; --i)
    {
        const auto j = sa[i];
        sa[i] = empty;
        sa[--bucket[static_cast<std::size_t> (s[j])]] = j;
    }
    induce (s, sa, n, types, bucket);
}
} // namespace

std::vector<std::int32_t> makeSuffixArray (const std::vector<std::uint32_t>& symbols, std::uint32_t alphabetSize)
{
    if (symbols.size() > static_cast<std::size_t> (INT32_MAX))
        throw std::length_error ("too long for a suffix array");

    // Induced sorting reads buckets by symbol and stops at the one 0 at the end: a
    // symbol beyond the alphabet or a missing sentinel reads out of bounds.
    SCRIVOLA_PRECONDITION (symbols.empty() || symbols.back() == 0);
    SCRIVOLA_PRECONDITION (std::count (symbols.begin(), symbols.end(), 0u) <= 1);
    SCRIVOLA_PRECONDITION (std::all_of (symbols.begin(), symbols.end(),
                                        [alphabetSize] (std::uint32_t symbol) { return symbol < alphabetSize; }));

    const auto n = static_cast<Index> (symbols.size());
    std::vector<Index> sa (symbols.size());
    if (n == 1)
        sa[0] = 0;
    else if (n > 1)
        sortSuffixes (symbols.data(), sa.data(), n, static_cast<Index> (alphabetSize));
    return sa;
}

} // namespace scrivola
