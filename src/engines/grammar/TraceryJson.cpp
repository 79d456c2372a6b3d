// Reading a Tracery grammar's JSON. Covered by tests/engines/grammar/TraceryTest.cpp.
#include "engines/grammar/TraceryJson.h"

#include "engines/grammar/Tracery.h"

#include <algorithm>
#include <optional>

namespace scrivola
{

namespace
{
bool isJsonBlank (wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

/** The line, counted from 1, of the character at position. */
std::size_t lineAt (const std::wstring& code, std::size_t position)
{
    return 1 + static_cast<std::size_t> (std::count (code.begin(), code.begin() + static_cast<std::ptrdiff_t> (std::min (position, code.size())), L'\n'));
}

/** The shape of the text from `first` (a '{'): when it is one JSON value that nests at
    most two deep (an object of arrays) with only blanks after it, the number of its
    members, counted as its commas plus one; otherwise what is wrong, with its line.
    juce::JSON checks neither: it ignores what follows the object and recurses once per
    level of nesting. */
struct ObjectShape
{
    std::optional<std::size_t> members;
    std::wstring fault;
};

ObjectShape shallowObjectMembers (const std::wstring& code, std::size_t first)
{
    int depth = 0;
    bool inString = false;
    std::size_t members = 1;
    const auto faultAt = [&code] (std::size_t position, const std::wstring& what)
    {
        return ObjectShape { {}, L"line " + std::to_wstring (lineAt (code, position)) + L": " + what };
    };

    for (auto i = first; i < code.size(); ++i)
    {
        const auto c = code[i];

        if (inString)
        {
            if (c == L'\\')
                ++i;
            else if (c == L'"')
                inString = false;
        }
        else if (c == L'"')
        {
            inString = true;
        }
        else if (c == L',' && depth == 1)
        {
            ++members;
        }
        else if (c == L'{' || c == L'[')
        {
            if (++depth > 2)
                return faultAt (i, L"nested deeper than an object of lists of texts");
        }
        else if (c == L'}' || c == L']')
        {
            if (--depth == 0)
            {
                for (auto j = i + 1; j < code.size(); ++j)
                    if (! isJsonBlank (code[j]))
                        return faultAt (j, L"text after the object's closing brace");
                return { members, {} };
            }
        }
    }

    return faultAt (code.size(), inString ? L"a text is not closed by '\"'" : L"the object is not closed by '}'");
}

bool isRuleValue (const juce::var& value)
{
    if (value.isString())
        return true;

    if (! value.isArray())
        return false;

    for (const auto& element : *value.getArray())
        if (! element.isString())
            return false;

    return true;
}

/** The byte-order mark that some editors put at the start of a UTF-8 file. */
constexpr wchar_t byteOrderMark = 0xFEFF;
}

GrammarObject readGrammarObject (const std::wstring& code)
{
    std::size_t first = 0;
    if (! code.empty() && code.front() == byteOrderMark)
        ++first;
    while (first < code.size() && isJsonBlank (code[first]))
        ++first;

    if (first == code.size() || code[first] != L'{')
        return {};

    const auto shape = shallowObjectMembers (code, first);
    if (! shape.members)
        return { {}, false, shape.fault };

    if (*shape.members > maxTracerySymbols)
        return { {}, true, {} };

    // juce::JSON counts lines from where it starts reading, and describes a fault as
    // "LINE:COLUMN: error: WHAT".
    juce::var parsed;
    const auto parsing = juce::JSON::parse (juce::String (code.c_str() + first), parsed);
    if (parsing.failed())
    {
        const auto description = parsing.getErrorMessage();
        const auto line = description.upToFirstOccurrenceOf (":", false, false).getIntValue();
        const auto what = description.fromFirstOccurrenceOf ("error: ", false, false);
        return { {}, false, L"line " + std::to_wstring (lineAt (code, first) - 1 + static_cast<std::size_t> (std::max (line, 1)))
                            + L": " + what.toWideCharPointer() };
    }

    for (const auto& property : parsed.getDynamicObject()->getProperties())
        if (! isRuleValue (property.value))
            return { {}, false, L"the value of \"" + std::wstring (property.name.toString().toWideCharPointer())
                                + L"\" is neither a text nor a list of texts" };

    return { parsed, false, {} };
}

std::wstring toWide (const juce::String& text)
{
    return text.toWideCharPointer();
}

bool isTraceryCode (const std::wstring& code)
{
    const auto read = readGrammarObject (code);
    return read.isTooLarge || ! read.object.isVoid();
}

} // namespace scrivola
