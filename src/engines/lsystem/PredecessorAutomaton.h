// All predecessors of a rule set matched at once: an Aho–Corasick automaton of the
// reversed predecessors, run over a text from its end, finds at every position the
// longest predecessor that starts there, in time linear in the text whatever the
// rules. Texts and predecessors are bytes (UTF-8). Covered by tests/engines/lsystem/LSystemTest.cpp (against LSystem::findRule).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace scrivola
{

/** The predecessors of a rule set, numbered by their rules. */
class PredecessorAutomaton
{
public:
    static constexpr std::uint32_t noRule = UINT32_MAX;

    /** Rule i has predecessors[i]; an empty predecessor never matches, and among
        equal predecessors the first rule wins. */
    explicit PredecessorAutomaton (const std::vector<std::string_view>& predecessors);

    /** For the positions first to end of text, the rule of the longest predecessor
        that starts there, or noRule: matches[i] for position first + i. Reads the
        text from end + the longest predecessor back to first. */
    void findLongestMatches (std::string_view text, std::size_t first, std::size_t end,
                             std::vector<std::uint32_t>& matches) const;

private:
    struct Node
    {
        std::int32_t fail = 0;               // the node of the longest proper suffix of this node's text
        std::uint32_t rule = noRule;         // the rule whose predecessor ends here
        std::uint32_t longestRule = noRule;  // the rule of the longest predecessor among this node and its suffixes
        std::uint32_t firstChild = 0;        // children[firstChild, firstChild + childCount), by character
        std::uint32_t childCount = 0;
    };

    struct Edge
    {
        unsigned char c;
        std::int32_t target;
    };

    /** The child of node along c, or -1. */
    std::int32_t childOf (std::int32_t node, unsigned char c) const;

    /** The node after reading c in node: the longest suffix of node's text and c that is a node. */
    std::int32_t step (std::int32_t node, unsigned char c) const;

    std::vector<Node> nodes;
    std::size_t longestPredecessor = 0;
    std::vector<Edge> children;

    // The node after reading a byte at the root: in a text that matches little, nearly
    // every step ends at the root.
    std::vector<std::int32_t> rootTable;
};

} // namespace scrivola
