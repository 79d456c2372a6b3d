/*
 * Splits a wide string into words, close-up words of unspaced scripts, and marks, and joins tokens
 * back into text. Each character is classified (a table for the Basic Multilingual Plane, range
 * tests above it); apostrophes, hyphens, points and commas stay inside words when flanked
 * suitably, and each token records the whitespace and any blank line before it. tokenise copies
 * the spans found by findTokens into texts. Spacing::learn counts, per mark, which separator stood
 * before and after it. Spacing::join rebuilds text from those counts, falling back to fixed rules
 * for opening and closing marks and alternating straight quotes between opening and closing.
 */
#include "engines/markov/WordTokens.h"

#include <algorithm>
#include <initializer_list>

namespace scrivola
{

namespace
{
bool within (wchar_t c, char32_t first, char32_t last)
{
    return static_cast<char32_t> (c) >= first && static_cast<char32_t> (c) <= last;
}

bool isOneOf (wchar_t c, std::initializer_list<char32_t> characters)
{
    return std::find (characters.begin(), characters.end(), static_cast<char32_t> (c)) != characters.end();
}

bool isSpace (wchar_t c)
{
    return isOneOf (c, { U' ', U'\t', U'\n', U'\r', U'\f', U'\v', 0x85, 0xa0, 0x1680, 0x2028, 0x2029, 0x202f, 0x205f, 0x3000, 0xfeff })
        || within (c, 0x2000, 0x200b);
}

bool isHan (wchar_t c)
{
    return within (c, 0x3400, 0x4dbf) || within (c, 0x4e00, 0x9fff) || within (c, 0xf900, 0xfaff)
        || within (c, 0x20000, 0x3134f) || isOneOf (c, { 0x3005, 0x3007 });
}

bool isHiragana (wchar_t c) { return within (c, 0x3041, 0x309f); }

bool isKatakana (wchar_t c)
{
    // U+30FB is kept out of katakana so that it is classed as a close-up mark instead.
    return (within (c, 0x30a0, 0x30ff) && c != 0x30fb) || within (c, 0x31f0, 0x31ff) || within (c, 0xff66, 0xff9f);
}

// The punctuation of scripts written without spaces: never spaced.
bool isCloseUpMark (wchar_t c)
{
    return within (c, 0x3001, 0x303f) || c == 0x30fb || within (c, 0xfe10, 0xfe19) || within (c, 0xfe30, 0xfe4f)
        || within (c, 0xff01, 0xff65);
}

bool isEmoji (wchar_t c)
{
    return within (c, 0x1f000, 0x1faff) || within (c, 0x2600, 0x27bf) || within (c, 0x2b00, 0x2bff);
}

// What may follow an emoji inside the same picture: a joiner, a variation selector,
// a skin tone, a keycap, tag characters.
bool continuesEmoji (wchar_t c)
{
    return isOneOf (c, { 0x200d, 0xfe0e, 0xfe0f, 0x20e3 }) || within (c, 0x1f3fb, 0x1f3ff) || within (c, 0xe0020, 0xe007f);
}

bool isSentenceEnd (wchar_t c)
{
    return isOneOf (c, { U'.', U'!', U'?', 0x2026, 0x203c, 0x2047, 0x2048, 0x2049, 0x3002, 0xff01, 0xff1f, 0xff0e, 0xff61,
                         0x964, 0x965, 0x61f, 0x6d4, 0x37e, 0x589, 0x1362 });
}

bool isMark (wchar_t c)
{
    // ASCII: the printable characters that are neither letters nor digits (underscore included).
    if (c < 0x80)
        return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
    // In this Latin-1 block the listed exceptions fall through and are classed as letters.
    if (within (c, 0xa1, 0xbf))
        return ! isOneOf (c, { 0xaa, 0xad, 0xb2, 0xb3, 0xb5, 0xb9, 0xba, 0xbc, 0xbd, 0xbe });
    return isOneOf (c, { 0xd7, 0xf7, 0x37e, 0x387, 0x589, 0x58a, 0x5be, 0x5c0, 0x5c3, 0x5c6, 0x5f3, 0x5f4, 0x60c, 0x60d,
                         0x61b, 0x61e, 0x61f, 0x6d4, 0x964, 0x965, 0x970, 0xe4f, 0xe5a, 0xe5b })
        || within (c, 0x55a, 0x55f) || within (c, 0x66a, 0x66d) || within (c, 0x1360, 0x1368) || within (c, 0x2010, 0x2027)
        || within (c, 0x2030, 0x205e) || within (c, 0x20a0, 0x20cf) || within (c, 0x2190, 0x23ff)
        || within (c, 0x2500, 0x25ff) || isCloseUpMark (c) || within (c, 0xfe50, 0xfe6b);
}

bool isDigit (wchar_t c)
{
    return within (c, U'0', U'9') || within (c, 0x660, 0x669) || within (c, 0x6f0, 0x6f9) || within (c, 0x966, 0x96f)
        || within (c, 0xff10, 0xff19);
}

enum class CharClass : uint8_t
{
    space, mark, letter, han, hiragana, katakana, emoji
};

// The order of the tests decides overlaps: 0x3005 and 0x3007 lie in the close-up mark range too,
// but the Han test comes first, so they are Han. Digits reach the last line and count as letters.
CharClass classifyCharacter (wchar_t c)
{
    if (isSpace (c))
        return CharClass::space;
    if (isHan (c))
        return CharClass::han;
    if (isHiragana (c))
        return CharClass::hiragana;
    if (isKatakana (c))
        return CharClass::katakana;
    if (isEmoji (c))
        return CharClass::emoji;
    if (isMark (c))
        return CharClass::mark;
    return CharClass::letter; // letters, digits and marks of every script, and all else
}

// The classes of the Basic Multilingual Plane, looked up; other planes are classified as met.
CharClass classOf (wchar_t c)
{
    // Built once, on the first call, as 65536 entries; later calls only index it.
    static const auto table = []
    {
        std::vector<CharClass> classes (0x10000);
        for (wchar_t character = 0; character < 0x10000; ++character)
            classes[static_cast<std::size_t> (character)] = classifyCharacter (character);
        return classes;
    }();
    // Code points above 0xFFFF skip the table and are classified on each call.
    return static_cast<char32_t> (c) < 0x10000 ? table[static_cast<std::size_t> (c)] : classifyCharacter (c);
}

// An apostrophe or hyphen between letters ("don't", "well-known"), or a point or comma
// between digits ("3.14", "1,000"), belongs to the word.
bool joinsWordAt (const std::wstring& text, std::size_t i)
{
    // A joiner needs a character on both sides, so a mark at either end of the text never joins.
    if (i == 0 || i + 1 >= text.size())
        return false;
    const auto before = text[i - 1], after = text[i + 1];
    const auto c = text[i];
    // Digits class as letters here, so "3-4" is one word as well as "well-known"; "dogs' " ends at
    // the apostrophe because a space follows it.
    if (isOneOf (c, { U'\'', 0x2019, U'-', 0x2010, 0x2011 }))
        return classOf (before) == CharClass::letter && classOf (after) == CharClass::letter;
    // "3.14" joins, while "end.3" does not, since 'd' is not a digit.
    if (c == U'.' || c == U',')
        return isDigit (before) && isDigit (after);
    return false;
}

Separator separatorOf (const std::wstring& text, std::size_t from, std::size_t to)
{
    if (from == to)
        return Separator::none;
    // Only a gap of exactly one U+00A0 keeps that separator; two spaces, or a no-break space next
    // to a space, become a plain space.
    if (to - from == 1 && text[from] == 0xa0)
        return Separator::noBreakSpace;
    if (to - from == 1 && text[from] == 0x202f)
        return Separator::narrowNoBreakSpace;
    return Separator::space;
}

bool holdsBlankLine (const std::wstring& text, std::size_t from, std::size_t to)
{
    // Any two newlines in the gap count, so "\n  \n" is a blank line.
    return std::count (text.begin() + static_cast<std::ptrdiff_t> (from), text.begin() + static_cast<std::ptrdiff_t> (to), L'\n') >= 2;
}

const wchar_t* separatorText (Separator separator)
{
    switch (separator)
    {
        case Separator::space:              return L" ";
        case Separator::noBreakSpace:       return L"\u00a0";
        case Separator::narrowNoBreakSpace: return L"\u202f";
        default:                            return L"";
    }
}

bool isCloseUp (const WordToken& token)
{
    return token.kind == TokenKind::closeUpWord || (token.kind == TokenKind::mark && isCloseUpMark (token.text[0]));
}
} // namespace

std::vector<TokenSpan> findTokens (const std::wstring& text)
{
    std::vector<TokenSpan> tokens;
    tokens.reserve (text.size() / 4);
    // Where the whitespace before the next token begins, that is, the end of the previous token.
    std::size_t spaceStart = 0;
    std::size_t i = 0;

    while (i < text.size())
    {
        const auto c = text[i];
        const auto kind = classOf (c);
        if (kind == CharClass::space)
        {
            ++i;
            continue;
        }

        const auto start = i;
        TokenSpan token;
        if (kind == CharClass::letter || (kind == CharClass::mark && joinsWordAt (text, i)))
        {
            // Continues over letters and joining marks, so "don't" and "1,000" stay one token.
            while (i < text.size() && (classOf (text[i]) == CharClass::letter || joinsWordAt (text, i)))
                ++i;
        }
        else if (kind == CharClass::han)
        {
            // Each Han character is a token of its own.
            token.kind = TokenKind::closeUpWord;
            ++i;
        }
        else if (kind == CharClass::hiragana || kind == CharClass::katakana)
        {
            token.kind = TokenKind::closeUpWord;
            // Runs only over the same kana script: a change from hiragana to katakana starts a new
            // token.
            while (i < text.size() && classOf (text[i]) == kind)
                ++i;
        }
        else if (kind == CharClass::emoji)
        {
            ++i;
            // Takes modifiers, and after a zero-width joiner another emoji, so a joined picture
            // stays one token.
            while (i < text.size() && (continuesEmoji (text[i]) || (text[i - 1] == 0x200d && isEmoji (text[i]))))
                ++i;
        }
        else
        {
            token.kind = TokenKind::mark;
            ++i;
            // Mixed sentence ends such as "?!" form one mark; other marks group only identical
            // repeats, such as "--".
            if (isSentenceEnd (c))
                while (i < text.size() && isSentenceEnd (text[i]))
                    ++i;
            else
                while (i < text.size() && text[i] == c)
                    ++i;
        }

        token.start = static_cast<uint32_t> (start);
        token.length = static_cast<uint32_t> (i - start);
        // The first token keeps Separator::none and no paragraph flag, so leading whitespace is
        // dropped.
        if (! tokens.empty())
        {
            token.before = separatorOf (text, spaceStart, start);
            // A blank line needs at least two characters, so shorter gaps skip the count.
            token.startsParagraph = start - spaceStart >= 2 && holdsBlankLine (text, spaceStart, start);
        }
        tokens.push_back (token);
        spaceStart = i;
    }
    return tokens;
}

std::vector<WordToken> tokenise (const std::wstring& text)
{
    std::vector<WordToken> tokens;
    for (const auto& span : findTokens (text))
        tokens.push_back ({ text.substr (span.start, span.length), span.kind, span.before, span.startsParagraph });
    return tokens;
}

bool endsSentence (std::wstring_view mark)
{
    return ! mark.empty() && std::all_of (mark.begin(), mark.end(), isSentenceEnd);
}

bool isOpeningMark (std::wstring_view mark)
{
    return mark.size() == 1
        && isOneOf (mark[0], { U'(', U'[', U'{', 0x201c, 0x2018, 0xab, 0x2039, 0x201e, 0x201a, 0xbf, 0xa1, 0x300c, 0x300e,
                               0xff08, 0x3010, 0x3008, 0x300a, 0x3014, 0xff3b, 0xff5b, 0x301d });
}

bool isClosingMark (std::wstring_view mark)
{
    if (mark.empty())
        return false;
    if (endsSentence (mark))
        return true;
    return mark.size() == 1
        && isOneOf (mark[0], { U')', U']', U'}', U',', U';', U':', 0x201d, 0x2019, 0xbb, 0x203a, 0x300d, 0x300f, 0xff09,
                               0x3011, 0x3009, 0x300b, 0x3015, 0xff3d, 0xff5d, 0x301e, 0x301f, 0x3001, 0xff0c, 0xff1a,
                               0xff1b, 0x60c, 0x61b });
}

bool isStraightQuote (std::wstring_view mark)
{
    return mark == L"\"" || mark == L"'";
}

void Spacing::learn (const std::wstring& text, const std::vector<TokenSpan>& tokens)
{
    for (std::size_t i = 0; i < tokens.size(); ++i)
    {
        const auto& token = tokens[i];
        const auto* begin = text.data() + token.start;
        // Words are skipped, and so are single straight quotes, which join spaces by whether a
        // quote is open rather than by counts.
        if (token.kind != TokenKind::mark || (token.length == 1 && (*begin == L'"' || *begin == L'\'')))
            continue;

        // Linear search over the few distinct marks; a new mark is appended with zero counts.
        auto found = std::find_if (marks.begin(), marks.end(), [&] (const Learned& learned)
        {
            return learned.mark.size() == token.length && std::equal (begin, begin + token.length, learned.mark.begin());
        });
        if (found == marks.end())
            found = marks.insert (marks.end(), { std::wstring (begin, token.length), {} });

        // The first token has no separator before it and the last has no follower, so those sides
        // go uncounted.
        if (i > 0)
            ++found->counts.before[static_cast<int> (token.before)];
        // The separator after a mark is the one the next token recorded before itself.
        if (i + 1 < tokens.size())
            ++found->counts.after[static_cast<int> (tokens[i + 1].before)];
    }
}

const Spacing::Counts* Spacing::find (const std::wstring& mark) const
{
    const auto found = std::find_if (marks.begin(), marks.end(), [&] (const Learned& learned) { return learned.mark == mark; });
    return found != marks.end() ? &found->counts : nullptr;
}

std::wstring Spacing::join (const std::vector<const WordToken*>& tokens) const
{
    // The separator the source put most often on that side of the mark, if it had the mark.
    auto mostOften = [] (const uint32_t (&counts)[static_cast<int> (Separator::count)], Separator otherwise)
    {
        const auto most = std::max_element (std::begin (counts), std::end (counts));
        // Ties go to the lower separator, so none beats space; all-zero counts mean the source
        // never had the mark, and the rule applies.
        return *most == 0 ? otherwise : static_cast<Separator> (most - std::begin (counts));
    };

    std::wstring text;
    // Whether a " or ' is open, so that the next of the same kind closes it; only read for
    // straight quotes.
    bool quoteOpen[2] = { false, false }; // " and '
    bool previousOpens = false;           // the previous token was an opening mark

    for (std::size_t i = 0; i < tokens.size(); ++i)
    {
        const auto& token = *tokens[i];
        const bool straightQuote = token.kind == TokenKind::mark && isStraightQuote (token.text);
        auto& open = quoteOpen[token.text == L"'" ? 1 : 0];

        if (i > 0)
        {
            const auto& previous = *tokens[i - 1];
            Separator separator = Separator::space;
            // Precedence: close-up on either side, then straight quotes, then the mark's own
            // before counts, then the previous mark's after counts, then an opening mark before a
            // word.
            if (isCloseUp (previous) || isCloseUp (token))
                separator = Separator::none;
            else if (straightQuote)
                separator = open || previousOpens ? Separator::none : Separator::space;
            else if (token.kind == TokenKind::mark)
            {
                const auto* learned = find (token.text);
                const auto rule = isClosingMark (token.text) ? Separator::none : Separator::space;
                // After an opening mark no space goes in, whatever the counts say.
                separator = previousOpens ? Separator::none : learned != nullptr ? mostOften (learned->before, rule) : rule;
            }
            else if (previous.kind == TokenKind::mark && ! isStraightQuote (previous.text))
            {
                const auto* learned = find (previous.text);
                const auto rule = isOpeningMark (previous.text) ? Separator::none : Separator::space;
                // For a source with "a, b" the comma's after counts favour a space, so the word
                // after a generated comma gets one.
                separator = learned != nullptr ? mostOften (learned->after, rule) : rule;
            }
            else if (previousOpens)
                separator = Separator::none;
            text += separatorText (separator);
        }

        text += token.text;
        if (straightQuote)
        {
            // Read before open flips: a quote that finds none open opens, so the next token gets
            // no space.
            previousOpens = ! open;
            open = ! open;
        }
        else
            previousOpens = token.kind == TokenKind::mark && isOpeningMark (token.text);
    }
    return text;
}

} // namespace scrivola
