#include "engines/lsystem/LSystem.h"

#include "core/TextConversion.h"
#include "engines/lsystem/PredecessorAutomaton.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined (__linux__)
 #include <sys/mman.h>
#endif

namespace scrivola
{

namespace
{
    /** Asks the system to back a large, not yet touched buffer with huge pages:
        first touching tens of megabytes page by page costs more than the whole
        rewriting. Only a hint; without it the buffer works the same. */
    void adviseHugePages (void* buffer, size_t bytes)
    {
       #if defined (__linux__) && defined (MADV_HUGEPAGE)
        constexpr size_t hugePage = 2 * 1024 * 1024;
        const auto start = (reinterpret_cast<std::uintptr_t> (buffer) + hugePage - 1) & ~(hugePage - 1);
        const auto end = (reinterpret_cast<std::uintptr_t> (buffer) + bytes) & ~(hugePage - 1);
        if (end > start)
            madvise (reinterpret_cast<void*> (start), end - start, MADV_HUGEPAGE);
       #else
        (void) buffer;
        (void) bytes;
       #endif
    }

    bool isBlank (wchar_t c)
    {
        return c == L' ' || c == L'\n' || c == L'\r' || c == L'\t';
    }

    /** Reads rule code character by character; see LSystem for the language. */
    class RuleParser
    {
    public:
        explicit RuleParser (LSystem& target) : system (target) {}

        void parse (const std::wstring& code)
        {
            for (const auto c : code)
            {
                if (! read (c))
                    return;

                if (c == L'\n')
                    ++line;
            }
            // A rule without its closing semicolon is dropped.
        }

    private:
        enum class State { predecessor, beforeEquals, beforeSuccessor, successor };

        /** Handles one character; false when parsing must stop. */
        bool read (wchar_t c)
        {
            if (inComment)
            {
                inComment = (c != L'\n');
                return true;
            }

            if (c == L'#')
            {
                inComment = true;
                return true;
            }

            switch (state)
            {
                case State::predecessor:
                    if (isBlank (c))
                    {
                        if (! predecessor.empty())
                        {
                            escapePending = false;
                            state = State::beforeEquals;
                        }
                    }
                    else if (c == L'\\' && ! escapePending)
                    {
                        escapePending = true;
                    }
                    else if (c == L'=')
                    {
                        escapePending = false;
                        state = State::beforeSuccessor;
                    }
                    else
                    {
                        predecessor += take (c);
                    }
                    return true;

                case State::beforeEquals:
                    if (c == L'=')
                        state = State::beforeSuccessor;
                    else if (! isBlank (c))
                    {
                        system.reportError (L"'=' expected", line);
                        return false;
                    }
                    return true;

                case State::beforeSuccessor:
                    if (isBlank (c))
                        return true;

                    if (c == L'\\' && ! escapePending)
                    {
                        escapePending = true;
                        return true;
                    }

                    // The first character after the blanks always starts the successor,
                    // even a semicolon.
                    successor += take (c);
                    state = State::successor;
                    return true;

                case State::successor:
                    if (c == L'\\' && ! escapePending)
                    {
                        escapePending = true;
                    }
                    else if (c == L';')
                    {
                        system.addRule (predecessor, successor);
                        predecessor.clear();
                        successor.clear();
                        escapePending = false;
                        state = State::predecessor;
                    }
                    else
                    {
                        successor += take (c);
                    }
                    return true;
            }

            return true;
        }

        /** The character as taken into a predecessor or successor, converted when escaped. */
        wchar_t take (wchar_t c)
        {
            if (! escapePending)
                return c;

            escapePending = false;

            switch (c)
            {
                case L's':  return L' ';
                case L'n':  return L'\n';
                case L'\\': return L'\\';
                case L'=':  return L'=';
                default:
                    system.reportError (std::wstring (L"wrong escape sequence '\\") + c + L"'", line);
                    return c;
            }
        }

        LSystem& system;
        State state = State::predecessor;
        std::wstring predecessor, successor;
        int line = 1;
        bool inComment = false;
        bool escapePending = false;
    };
}

std::shared_ptr<LSystem> LSystem::parse (const std::wstring& code)
{
    auto system = std::make_shared<LSystem>();
    RuleParser (*system).parse (code);
    return system;
}

void LSystem::addRule (const std::wstring& predecessor, const std::wstring& successor)
{
    rules.push_back (std::make_shared<LSystemRule> (LSystemRule { predecessor, successor }));
}

void LSystem::reportError (const std::wstring& message, int line)
{
    errors += L"ERROR at line number " + std::to_wstring (line) + L": " + message + L"\n";
    ++errorCount;
}

std::wstring_view LSystem::findRule (std::wstring_view rest, size_t& length) const
{
    const LSystemRule* best = nullptr;
    for (const auto& rule : rules)
        if (! rule->predecessor.empty() && rest.substr (0, rule->predecessor.size()) == rule->predecessor
            && (best == nullptr || rule->predecessor.size() > best->predecessor.size()))
            best = rule.get();

    length = best != nullptr ? best->predecessor.size() : 0;
    return best != nullptr ? std::wstring_view (best->successor) : std::wstring_view();
}

namespace
{
    /** Successors up to this many bytes are copied as a block of this size, with a fixed
        length instead of a call: most successors are short, and a rewrite copies one for
        nearly every character. */
    constexpr size_t shortSuccessor = 16;

    /** A rule in UTF-8, as the text is rewritten. A predecessor begins a character, so
        in valid UTF-8 it can only match where a character begins: matching bytes is
        matching characters. Between two predecessors that match at one place, the one
        longer in bytes is the one longer in characters, as one begins the other. */
    struct Rule
    {
        std::string predecessor, successor;
        size_t successorCharacters = 0;
        std::string paddedSuccessor; // the successor and shortSuccessor bytes of zeros
    };
    using Rules = std::vector<Rule>;

    bool beginsCharacter (char byte)
    {
        return (static_cast<unsigned char> (byte) & 0xC0) != 0x80;
    }

    Rules toUtf8Rules (const std::vector<std::shared_ptr<const LSystem::LSystemRule>>& rules)
    {
        Rules converted;
        converted.reserve (rules.size());
        for (const auto& rule : rules)
        {
            auto successor = toUtf8 (rule->successor);
            auto padded = successor + std::string (shortSuccessor, '\0');
            converted.push_back ({ toUtf8 (rule->predecessor), std::move (successor), rule->successor.size(), std::move (padded) });
        }
        return converted;
    }

    /** The rules by the first byte of their predecessor, longest first and the first
        defined among equals: a position costs one look-up and a comparison with each
        candidate. Made only for rule sets where that stays cheap. */
    class FirstByteIndex
    {
    public:
        /** Beyond this many bytes of predecessors that share a first byte, matching
            them all at once is quicker than one after the other. */
        static constexpr size_t maxCandidateLength = 64;

        explicit FirstByteIndex (const Rules& rules)
        {
            for (const auto& rule : rules)
            {
                if (rule.predecessor.empty())
                    continue;
                const auto first = static_cast<unsigned char> (rule.predecessor.front());
                direct[first].push_back (&rule);
                if (rule.predecessor.size() > 1)
                    startsLonger[first] = true;
                else if (oneByte[first] == nullptr)
                    oneByte[first] = &rule;
            }

            for (auto& candidates : direct)
            {
                size_t length = 0;
                for (const auto* rule : candidates)
                    length += rule->predecessor.size();
                if (length > maxCandidateLength)
                {
                    cheap = false;
                    return;
                }
                std::stable_sort (candidates.begin(), candidates.end(), [] (const Rule* a, const Rule* b)
                                  { return a->predecessor.size() > b->predecessor.size(); });
            }
        }

        bool isCheap() const { return cheap; }

        /** The rule that applies at the head of the available bytes at at, or null. */
        const Rule* match (const char* at, size_t available) const
        {
            // Most rule sets rewrite single characters: one look-up decides.
            const auto first = static_cast<unsigned char> (at[0]);
            if (! startsLonger[first])
                return oneByte[first];

            // The first byte matched through the index.
            for (const auto* rule : direct[first])
            {
                const auto& predecessor = rule->predecessor;
                if (predecessor.size() <= available && std::equal (predecessor.begin() + 1, predecessor.end(), at + 1))
                    return rule;
            }
            return nullptr;
        }

    private:
        std::array<std::vector<const Rule*>, 256> direct;
        std::array<const Rule*, 256> oneByte {};  // the rule whose predecessor is that byte alone
        std::array<bool, 256> startsLonger {};    // whether a longer predecessor starts with that byte
        bool cheap = true;
    };

    /** The automaton's matches, found for a block of positions at a time so that they
        stay in the cache; positions are asked for in increasing order. */
    class BlockMatcher
    {
    public:
        BlockMatcher (std::string_view text, const Rules& rules, const PredecessorAutomaton& automaton)
            : text (text), rules (rules), automaton (automaton) {}

        const Rule* operator() (size_t position)
        {
            if (position >= blockEnd)
            {
                blockStart = position;
                blockEnd = std::min (text.size(), position + blockLength);
                automaton.findLongestMatches (text, blockStart, blockEnd, matches);
            }
            const auto match = matches[position - blockStart];
            return match == PredecessorAutomaton::noRule ? nullptr : &rules[match];
        }

    private:
        static constexpr size_t blockLength = 1 << 16;

        std::string_view text;
        const Rules& rules;
        const PredecessorAutomaton& automaton;
        std::vector<std::uint32_t> matches;
        size_t blockStart = 0, blockEnd = 0;
    };

    /** Writes the next generation of text into output, with the rule that replaces at
        each position from a matcher that newMatcher makes anew for each pass over the
        text; false, and output untouched, when it would be longer than maxCharacters. */
    template <typename NewMatcher>
    bool rewrite (std::string_view text, NewMatcher&& newMatcher, size_t maxCharacters, std::string& output)
    {
        // First the length of the result: a runaway generation stops before it takes
        // any memory, and the result is then written into a buffer of its final size.
        size_t resultBytes = 0, resultCharacters = 0;
        auto countingRuleAt = newMatcher();
        for (size_t position = 0; position < text.size();)
        {
            if (const auto* rule = countingRuleAt (position))
            {
                resultBytes += rule->successor.size();
                resultCharacters += rule->successorCharacters;
                position += rule->predecessor.size();
                if (resultCharacters > maxCharacters)
                    return false;
            }
            else
            {
                ++resultBytes;
                resultCharacters += beginsCharacter (text[position++]) ? 1 : 0;
            }
        }
        if (resultCharacters > maxCharacters)
            return false;

        output.reserve (resultBytes + shortSuccessor);
        adviseHugePages (output.data(), resultBytes);
        output.resize (resultBytes + shortSuccessor);
        auto* out = output.data();

        auto ruleAt = newMatcher();
        for (size_t position = 0; position < text.size();)
        {
            if (const auto* rule = ruleAt (position))
            {
                const auto length = rule->successor.size();
                if (length <= shortSuccessor)
                    std::memcpy (out, rule->paddedSuccessor.data(), shortSuccessor);
                else
                    std::memcpy (out, rule->successor.data(), length);
                out += length;
                position += rule->predecessor.size();
            }
            else
            {
                *out++ = text[position++];
            }
        }
        output.resize (resultBytes);
        return true;
    }
}

void LSystem::iterate()
{
    const std::string_view source (text);
    const auto utf8Rules = toUtf8Rules (rules);
    std::string output;
    bool made = false;

    // Few and short rules are tried one after the other; other sets are matched all at
    // once, which costs a little more for each character but never grows with the rules.
    if (const FirstByteIndex index (utf8Rules); index.isCheap())
    {
        made = rewrite (source, [&] {
            return [&] (size_t position) { return index.match (source.data() + position, source.size() - position); };
        }, maxTextLength, output);
    }
    else
    {
        std::vector<std::string_view> predecessors;
        for (const auto& rule : utf8Rules)
            predecessors.push_back (rule.predecessor);
        const PredecessorAutomaton automaton (predecessors);
        made = rewrite (source, [&] { return BlockMatcher (source, utf8Rules, automaton); }, maxTextLength, output);
    }

    if (! made)
    {
        errors += L"ERROR: the next generation would be longer than " + std::to_wstring (maxTextLength)
                + L" characters, so it was not made\n";
        ++errorCount;
        return;
    }

    text.swap (output);
}

} // namespace scrivola
