#include "engines/lsystem/LSystem.h"

#include <algorithm>
#include <cstdint>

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

    // A rule with an empty predecessor never applies, so it is not indexed.
    if (predecessor.empty())
        return;

    const auto first = predecessor.front();
    auto& candidates = static_cast<size_t> (first) < directIndexSize ? directIndex[static_cast<size_t> (first)]
                                                                      : otherIndex[first];

    // After every rule at least as long, so the first defined wins among equals.
    const auto position = std::find_if (candidates.begin(), candidates.end(), [&] (const LSystemRule* rule)
                                        { return rule->predecessor.size() < predecessor.size(); });
    candidates.insert (position, rules.back().get());
}

void LSystem::reportError (const std::wstring& message, int line)
{
    errors += L"ERROR at line number " + std::to_wstring (line) + L": " + message + L"\n";
    ++errorCount;
}

const LSystem::LSystemRule* LSystem::match (const wchar_t* at, size_t available) const
{
    const auto first = at[0];
    const Candidates* candidates = nullptr;

    if (static_cast<size_t> (first) < directIndexSize)
        candidates = &directIndex[static_cast<size_t> (first)];
    else if (! otherIndex.empty())
        if (const auto found = otherIndex.find (first); found != otherIndex.end())
            candidates = &found->second;

    if (candidates != nullptr)
    {
        // The first character matched through the index.
        for (const auto* rule : *candidates)
        {
            const auto& predecessor = rule->predecessor;
            if (predecessor.size() <= available && std::equal (predecessor.begin() + 1, predecessor.end(), at + 1))
                return rule;
        }
    }

    return nullptr;
}

std::wstring_view LSystem::findRule (std::wstring_view rest, size_t& length) const
{
    const auto* rule = rest.empty() ? nullptr : match (rest.data(), rest.size());
    length = rule != nullptr ? rule->predecessor.size() : 0;
    return rule != nullptr ? std::wstring_view (rule->successor) : std::wstring_view();
}

void LSystem::iterate()
{
    const auto* const source = text.data();
    const auto sourceLength = text.size();

    // First the length of the result: a runaway generation stops before it takes
    // any memory, and the result is then written into a buffer of its final size.
    size_t resultLength = 0;

    for (size_t position = 0; position < sourceLength;)
    {
        if (const auto* rule = match (source + position, sourceLength - position))
        {
            resultLength += rule->successor.size();
            position += rule->predecessor.size();
        }
        else
        {
            ++resultLength;
            ++position;
        }

        if (resultLength > maxTextLength)
        {
            errors += L"ERROR: the next generation would be longer than " + std::to_wstring (maxTextLength)
                    + L" characters, so it was not made\n";
            ++errorCount;
            return;
        }
    }

    std::wstring output;
    output.reserve (resultLength);
    adviseHugePages (output.data(), resultLength * sizeof (wchar_t));
    output.resize (resultLength);
    auto* out = output.data();

    for (size_t position = 0; position < sourceLength;)
    {
        if (const auto* rule = match (source + position, sourceLength - position))
        {
            out = std::copy (rule->successor.begin(), rule->successor.end(), out);
            position += rule->predecessor.size();
        }
        else
        {
            *out++ = source[position++];
        }
    }

    text = std::move (output);
}

} // namespace scrivola
