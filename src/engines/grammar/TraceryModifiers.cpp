// The English modifiers, applied to the text of a tag: Tracery's own rules, or
// Scrivola's English rules when the grammar asks for them.
// Covered by tests/engines/grammar/TraceryTest.cpp.
#include "engines/grammar/Grammar.h"
#include "engines/grammar/TraceryRules.h"

#include <juce_core/juce_core.h>

#include <cwchar>
#include <locale.h> // newlocale: case tables independent of the process's locale
#include <wctype.h> // towupper_l, towlower_l

namespace scrivola
{

namespace
{
constexpr auto npos = std::wstring::npos;

/** The case tables of all of Unicode (C.UTF-8's), whatever locale the process runs in; null
    where the system lacks them, and then the C locale's (ASCII only) serve. */
locale_t unicodeCase()
{
    static const locale_t tables = newlocale (LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t> (0));
    return tables;
}

wchar_t toLower (wchar_t c) { return static_cast<wchar_t> (unicodeCase() != nullptr ? towlower_l (static_cast<wint_t> (c), unicodeCase()) : towlower (static_cast<wint_t> (c))); }
wchar_t toUpper (wchar_t c) { return static_cast<wchar_t> (unicodeCase() != nullptr ? towupper_l (static_cast<wint_t> (c), unicodeCase()) : towupper (static_cast<wint_t> (c))); }

bool isVowel (wchar_t c)
{
    c = toLower (c);
    return c == L'a' || c == L'e' || c == L'i' || c == L'o' || c == L'u';
}

/** The word in text[start, end) made plural: "bus" → "buses", "church" → "churches",
    "city" → "cities", "key" → "keys", "cat" → "cats". */
void makePlural (std::wstring& text, std::size_t start, std::size_t end)
{
    if (end == start)
        return;

    const auto last = toLower (text[end - 1]);
    const wchar_t beforeLast = end - start >= 2 ? toLower (text[end - 2]) : 0;

    if (last == L's' || last == L'x' || last == L'z' || (last == L'h' && (beforeLast == L's' || beforeLast == L'c')))
        text.insert (end, L"es");
    else if (last == L'y' && beforeLast != 0 && ! isVowel (beforeLast))
        text.replace (end - 1, 1, L"ies");
    else
        text.insert (end, 1, L's');
}

/** The word in text[start, end) in the past tense: "walk" → "walked", "bake" → "baked",
    "cry" → "cried", "play" → "played". */
void makePastTense (std::wstring& text, std::size_t start, std::size_t end)
{
    if (end == start)
        return;

    const auto last = toLower (text[end - 1]);
    const wchar_t beforeLast = end - start >= 2 ? toLower (text[end - 2]) : 0;

    if (last == L'e')
        text.insert (end, 1, L'd');
    else if (last == L'y' && beforeLast != 0 && ! isVowel (beforeLast))
        text.replace (end - 1, 1, L"ied");
    else
        text.insert (end, L"ed");
}

/** "a " or "an " for the text from start: "an" before a vowel letter, except before words
    that sound as if they began with a consonant: those starting "uni", "use", "usu", "uti",
    "eu", "one" or "once" ("a unicorn", "a user", "a one-eyed cat"). */
const wchar_t* articleFor (const std::wstring& text, std::size_t start)
{
    if (start == text.size() || ! isVowel (text[start]))
        return L"a ";

    std::wstring opening;
    for (auto i = start; i < text.size() && i < start + 4; ++i)
        opening += toLower (text[i]);

    for (const auto* soundsLikeConsonant : { L"uni", L"use", L"usu", L"uti", L"eu", L"one", L"once" })
        if (opening.compare (0, std::wcslen (soundsLikeConsonant), soundsLikeConsonant) == 0)
            return L"a ";

    return L"an ";
}

/** Where the first word of the text from start ends: at the first space, or the end. */
std::size_t firstWordEnd (const std::wstring& text, std::size_t start)
{
    const auto space = text.find (L' ', start);
    return space == npos ? text.size() : space;
}

bool isWhitespace (wchar_t c)
{
    return juce::CharacterFunctions::isWhitespace (static_cast<juce::juce_wchar> (c));
}

//==============================================================================
// Tracery's rules, as its JavaScript library applies them: they look at the
// exact last letter (lower case only), work on the whole text and capitalise
// ASCII letters after anything but an ASCII letter or digit.

bool isAsciiLetterOrDigit (wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}

/** "bus" → "buses", "month" → "monthes", "city" → "cities", "key" → "keys", "quiz" → "quizs". */
void traceryPlural (std::wstring& text, std::size_t start, std::size_t end)
{
    const wchar_t last = end > start ? text[end - 1] : 0;

    if (last == L's' || last == L'h' || last == L'x')
        text.insert (end, L"es");
    else if (last == L'y' && ! (end - start >= 2 && isVowel (text[end - 2])))
        text.replace (end - 1, 1, L"ies");
    else
        text.insert (end, 1, L's');
}

/** "bake" → "baked", "cry" → "cried", "play" → "playd", "walk" → "walked". */
void traceryPastTense (std::wstring& text, std::size_t start)
{
    const wchar_t last = text.size() > start ? text.back() : 0;

    if (last == L'e')
        text += L'd';
    else if (last == L'y' && ! (text.size() - start >= 2 && isVowel (text[text.size() - 2])))
        text.replace (text.size() - 1, 1, L"ied");
    else if (last == L'y')
        text += L'd';
    else
        text += L"ed";
}

/** "an " before a vowel letter, except "u?i" ("a unicorn"); "a " otherwise ("an user", "a hour"). */
const wchar_t* traceryArticleFor (const std::wstring& text, std::size_t start)
{
    if (start == text.size())
        return L"a ";

    if (toLower (text[start]) == L'u' && text.size() - start > 2 && toLower (text[start + 2]) == L'i')
        return L"a ";

    return isVowel (text[start]) ? L"an " : L"a ";
}

void traceryCapitalizeAll (std::wstring& text, std::size_t start)
{
    for (auto i = start; i < text.size(); ++i)
        if (text[i] >= L'a' && text[i] <= L'z' && (i == start || ! isAsciiLetterOrDigit (text[i - 1])))
            text[i] = static_cast<wchar_t> (text[i] - L'a' + L'A');
}

/** The first word (up to the first space) made plural; a text of one word gets a space after it. */
void traceryFirstPlural (std::wstring& text, std::size_t start)
{
    const auto space = text.find (L' ', start);
    if (space != npos)
        return traceryPlural (text, start, space);

    traceryPlural (text, start, text.size());
    text += L' ';
}
}

void TraceryGrammar::applyModifier (std::wstring& text, std::size_t start, const Modifier& modifier, const std::wstring* ruleText)
{
    using Kind = Modifier::Kind;
    const bool english = modifierRules == TraceryModifierRules::english;

    switch (modifier.kind)
    {
        case Kind::capitalize:
            if (start < text.size() && text[start] == L'\u00DF' && ! english)
                text.replace (start, 1, L"SS");
            else if (start < text.size())
                text[start] = toUpper (text[start]);
            break;

        case Kind::capitalizeAll:
            if (! english)
                traceryCapitalizeAll (text, start);
            else
                for (auto i = start; i < text.size(); ++i)
                    if (i == start || isWhitespace (text[i - 1]))
                        text[i] = toUpper (text[i]);
            break;

        case Kind::plural:
            if (english)
                makePlural (text, start, text.size());
            else
                traceryPlural (text, start, text.size());
            break;

        case Kind::firstPlural:
            if (english)
                makePlural (text, start, firstWordEnd (text, start));
            else
                traceryFirstPlural (text, start);
            break;

        case Kind::pastTense:
            if (english)
                makePastTense (text, start, firstWordEnd (text, start));
            else
                traceryPastTense (text, start);
            break;

        case Kind::article:
            text.insert (start, english ? articleFor (text, start) : traceryArticleFor (text, start));
            break;

        case Kind::inQuotes:
            text.insert (start, 1, L'"');
            text += L'"';
            break;

        case Kind::comma:
            if (start == text.size() || std::wstring (english ? L",.!?;:" : L",.!?").find (text.back()) == npos)
                text += L',';
            break;

        case Kind::replace:     replaceAll (text, start, modifier.from, modifier.to, ruleText); break;
        case Kind::faulty:      report (modifier.problem, ruleText); break;
    }
}

void TraceryGrammar::replaceAll (std::wstring& text, std::size_t start, const std::wstring& from, const std::wstring& to, const std::wstring* ruleText)
{
    if (from.empty())
        return;

    // Nested replacements can multiply a text's length: the limit is checked before it is built.
    std::size_t count = 0;
    for (auto at = text.find (from, start); at != npos; at = text.find (from, at + from.size()))
        ++count;

    if (to.size() > from.size() && (text.size() - start) + count * (to.size() - from.size()) > maxTextLength)
    {
        stopGeneration (L"generation stopped: the text grew longer than " + std::to_wstring (maxTextLength) + L" characters", ruleText);
        return;
    }

    std::wstring replaced;
    std::size_t copied = start;
    for (auto at = text.find (from, start); at != npos; at = text.find (from, at + from.size()))
    {
        replaced.append (text, copied, at - copied);
        replaced += to;
        copied = at + from.size();
    }
    replaced.append (text, copied, npos);

    text.resize (start);
    text += replaced;
}

} // namespace scrivola
