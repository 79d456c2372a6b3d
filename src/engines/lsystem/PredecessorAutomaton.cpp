#include "engines/lsystem/PredecessorAutomaton.h"

#include <algorithm>

namespace scrivola
{

// The trie holds the predecessors read backwards, so that a walk over the text from
// its end reaches, at each position, the predecessors that start there: those whose
// reversed text is a suffix of what was read, found through the suffix links.
PredecessorAutomaton::PredecessorAutomaton (const std::vector<std::string_view>& predecessors)
{
    // Sorted, the reversed predecessors make the trie in one pass: each shares with
    // the one before it the nodes of their common beginning and adds the rest.
    std::vector<std::uint32_t> order;
    for (std::uint32_t rule = 0; rule < predecessors.size(); ++rule)
        if (! predecessors[rule].empty())
            order.push_back (rule);

    std::stable_sort (order.begin(), order.end(), [&] (std::uint32_t a, std::uint32_t b) {
        // By unsigned bytes, the order in which children are looked up.
        return std::lexicographical_compare (predecessors[a].rbegin(), predecessors[a].rend(),
                                             predecessors[b].rbegin(), predecessors[b].rend(), [] (char x, char y) {
            return static_cast<unsigned char> (x) < static_cast<unsigned char> (y);
        });
    });

    struct ParentEdge
    {
        std::int32_t parent;
        Edge edge;
    };
    std::size_t totalLength = 0;
    for (const auto rule : order)
        totalLength += predecessors[rule].size();
    std::vector<ParentEdge> edges;
    edges.reserve (totalLength);
    nodes.reserve (totalLength + 1);
    std::vector<std::int32_t> path { 0 }; // the nodes of the previous predecessor, by depth
    std::string_view previous;
    nodes.emplace_back();

    for (const auto rule : order)
    {
        const auto predecessor = predecessors[rule];
        longestPredecessor = std::max (longestPredecessor, predecessor.size());
        const auto common = static_cast<std::size_t> (
            std::mismatch (predecessor.rbegin(), predecessor.rend(), previous.rbegin(), previous.rend()).first
            - predecessor.rbegin());
        path.resize (common + 1);

        for (auto c = predecessor.rbegin() + static_cast<std::ptrdiff_t> (common); c != predecessor.rend(); ++c)
        {
            const auto child = static_cast<std::int32_t> (nodes.size());
            nodes.emplace_back();
            edges.push_back ({ path.back(), { static_cast<unsigned char> (*c), child } });
            path.push_back (child);
        }

        // Equal predecessors come in order of their rules; the first keeps the node.
        auto& end = nodes[static_cast<std::size_t> (path.back())];
        if (end.rule == noRule)
            end.rule = rule;
        previous = predecessor;
    }

    // Each node's children in one run, in order of character as the sorting made them.
    for (const auto& e : edges)
        ++nodes[static_cast<std::size_t> (e.parent)].childCount;
    std::uint32_t first = 0;
    for (auto& node : nodes)
    {
        node.firstChild = first;
        first += node.childCount;
        node.childCount = 0;
    }
    children.resize (edges.size());
    for (const auto& e : edges)
    {
        auto& parent = nodes[static_cast<std::size_t> (e.parent)];
        children[parent.firstChild + parent.childCount++] = e.edge;
    }

    rootTable.assign (256, 0);
    for (std::uint32_t i = 0; i < nodes[0].childCount; ++i)
        rootTable[children[i].c] = children[i].target;

    // Suffix links breadth first, so that a node's link, being shorter, is done before it.
    std::vector<std::int32_t> queue { 0 };
    for (std::size_t next = 0; next < queue.size(); ++next)
    {
        const auto parent = queue[next];
        const auto& parentNode = nodes[static_cast<std::size_t> (parent)];
        for (auto i = parentNode.firstChild; i < parentNode.firstChild + parentNode.childCount; ++i)
        {
            const auto [c, child] = children[i];
            auto& node = nodes[static_cast<std::size_t> (child)];
            node.fail = parent == 0 ? 0 : step (parentNode.fail, c);
            node.longestRule = node.rule != noRule ? node.rule : nodes[static_cast<std::size_t> (node.fail)].longestRule;
            queue.push_back (child);
        }
    }
}

std::int32_t PredecessorAutomaton::childOf (std::int32_t node, unsigned char c) const
{
    const auto& n = nodes[static_cast<std::size_t> (node)];
    const auto begin = children.begin() + n.firstChild;
    const auto end = begin + n.childCount;
    const auto found = std::lower_bound (begin, end, c, [] (const Edge& edge, unsigned char value) { return edge.c < value; });
    return found != end && found->c == c ? found->target : -1;
}

std::int32_t PredecessorAutomaton::step (std::int32_t node, unsigned char c) const
{
    for (; node != 0; node = nodes[static_cast<std::size_t> (node)].fail)
        if (nodes[static_cast<std::size_t> (node)].childCount > 0)
            if (const auto child = childOf (node, c); child >= 0)
                return child;

    return rootTable[c];
}

void PredecessorAutomaton::findLongestMatches (std::string_view text, std::size_t first, std::size_t end,
                                               std::vector<std::uint32_t>& matches) const
{
    // What starts at a position lies within the longest predecessor from it, so a
    // walk begun that far behind is in step with one over the whole text.
    std::int32_t node = 0;
    for (auto position = std::min (text.size(), end + longestPredecessor); position > end;)
        node = step (node, static_cast<unsigned char> (text[--position]));

    matches.resize (end - first);
    for (auto position = end; position > first;)
    {
        node = step (node, static_cast<unsigned char> (text[--position]));
        matches[position - first] = nodes[static_cast<std::size_t> (node)].longestRule;
    }
}

} // namespace scrivola
