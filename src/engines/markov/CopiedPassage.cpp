#include "engines/markov/CopiedPassage.h"

#include <cstdint>
#include <vector>

namespace scrivola
{

namespace
{
// The transitions of all states. Most states have one or two, kept in a list of
// edges that are made in order, so a walk stays in nearby memory; the root has
// one per character of the source and gets a table of its own.
class Transitions
{
public:
    explicit Transitions (std::size_t expectedStates)
    {
        firstEdge.reserve (expectedStates);
        edges.reserve (expectedStates * 3 / 2);
    }

    void addState() { firstEdge.push_back (-1); }

    int find (int state, wchar_t c) const
    {
        if (state == 0)
        {
            const auto code = static_cast<std::uint32_t> (c);
            return code < fromRoot.size() ? fromRoot[code] : -1;
        }
        for (int e = firstEdge[static_cast<std::size_t> (state)]; e != -1; e = edges[static_cast<std::size_t> (e)].next)
            if (edges[static_cast<std::size_t> (e)].c == c)
                return edges[static_cast<std::size_t> (e)].target;
        return -1;
    }

    void set (int state, wchar_t c, int target)
    {
        if (state == 0)
        {
            const auto code = static_cast<std::uint32_t> (c);
            if (code >= fromRoot.size())
                fromRoot.resize (code + 1, -1);
            fromRoot[code] = target;
            return;
        }
        for (int e = firstEdge[static_cast<std::size_t> (state)]; e != -1; e = edges[static_cast<std::size_t> (e)].next)
            if (edges[static_cast<std::size_t> (e)].c == c)
            {
                edges[static_cast<std::size_t> (e)].target = target;
                return;
            }
        edges.push_back ({ c, target, firstEdge[static_cast<std::size_t> (state)] });
        firstEdge[static_cast<std::size_t> (state)] = static_cast<int> (edges.size()) - 1;
    }

    /** Gives the clone every transition of the original, which is never the root. */
    void copy (int from, int to)
    {
        for (int e = firstEdge[static_cast<std::size_t> (from)]; e != -1; e = edges[static_cast<std::size_t> (e)].next)
        {
            const auto edge = edges[static_cast<std::size_t> (e)];
            edges.push_back ({ edge.c, edge.target, firstEdge[static_cast<std::size_t> (to)] });
            firstEdge[static_cast<std::size_t> (to)] = static_cast<int> (edges.size()) - 1;
        }
    }

private:
    struct Edge
    {
        wchar_t c;
        int target;
        int next; // the state's next edge, or -1
    };

    std::vector<int> firstEdge;
    std::vector<Edge> edges;
    std::vector<int> fromRoot;
};

struct State
{
    int length = 0;  // the longest substring that ends in this state
    int link = -1;   // the suffix link
};
} // namespace

std::size_t longestCopiedPassage (const std::wstring& source, const std::wstring& text)
{
    // The suffix automaton of the source: every substring of the source is a path from state 0.
    std::vector<State> states (1);
    states.reserve (2 * source.size() + 1);
    Transitions next (2 * source.size() + 1);
    next.addState();
    int last = 0;

    for (const auto c : source)
    {
        const int current = static_cast<int> (states.size());
        states.push_back ({ states[static_cast<std::size_t> (last)].length + 1, -1 });
        next.addState();

        int p = last;
        while (p != -1 && next.find (p, c) < 0)
        {
            next.set (p, c, current);
            p = states[static_cast<std::size_t> (p)].link;
        }

        if (p == -1)
        {
            states[static_cast<std::size_t> (current)].link = 0;
        }
        else
        {
            const int q = next.find (p, c);
            if (states[static_cast<std::size_t> (p)].length + 1 == states[static_cast<std::size_t> (q)].length)
            {
                states[static_cast<std::size_t> (current)].link = q;
            }
            else
            {
                const int clone = static_cast<int> (states.size());
                states.push_back ({ states[static_cast<std::size_t> (p)].length + 1, states[static_cast<std::size_t> (q)].link });
                next.addState();
                next.copy (q, clone);
                while (p != -1 && next.find (p, c) == q)
                {
                    next.set (p, c, clone);
                    p = states[static_cast<std::size_t> (p)].link;
                }
                states[static_cast<std::size_t> (q)].link = clone;
                states[static_cast<std::size_t> (current)].link = clone;
            }
        }
        last = current;
    }

    // Walk the text through the automaton, shortening the match on a mismatch.
    std::size_t longest = 0;
    int state = 0, matched = 0;
    for (const auto c : text)
    {
        while (state != 0 && next.find (state, c) < 0)
        {
            state = states[static_cast<std::size_t> (state)].link;
            matched = states[static_cast<std::size_t> (state)].length;
        }
        if (const int target = next.find (state, c); target >= 0)
        {
            state = target;
            ++matched;
        }
        longest = std::max (longest, static_cast<std::size_t> (matched));
    }
    return longest;
}

} // namespace scrivola
