/*
 * Picks an espeak-ng voice for a text by counting its code points per script, each found by a
 * binary search over a sorted table of Unicode ranges. Arabic, Cyrillic and Han are then narrowed
 * by letters that only some of their languages use. A text can also be tagged with a voice as an
 * escape-prefixed first line, and splitVoice takes off the tag that withVoice adds, given a
 * non-empty voice without a line feed.
 */
#include "core/SpeechVoices.h"

#include "core/TextConversion.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace scrivola
{

namespace
{
// The order matches scriptVoices, and numScripts sizes that array and the letter counts.
enum Script
{
    latin, devanagari, bengali, gurmukhi, gujarati, oriya, tamil, telugu, kannada, malayalam, sinhala, thai,
    myanmar, georgian, hangul, ethiopic, greek, cyrillic, armenian, hebrew, arabic, kana, han, numScripts
};

struct Block
{
    char32_t first, last;
    Script script;
};

// The letters of each script that espeak-ng speaks, by Unicode block.
constexpr Block blocks[] = {
    { U'A', U'Z', latin }, { U'a', U'z', latin }, { 0xC0, 0x24F, latin },
    { 0x370, 0x3FF, greek }, { 0x400, 0x52F, cyrillic }, { 0x530, 0x58F, armenian }, { 0x590, 0x5FF, hebrew },
    { 0x600, 0x6FF, arabic }, { 0x750, 0x77F, arabic }, { 0x900, 0x97F, devanagari }, { 0x980, 0x9FF, bengali },
    { 0xA00, 0xA7F, gurmukhi }, { 0xA80, 0xAFF, gujarati }, { 0xB00, 0xB7F, oriya }, { 0xB80, 0xBFF, tamil },
    { 0xC00, 0xC7F, telugu }, { 0xC80, 0xCFF, kannada }, { 0xD00, 0xD7F, malayalam }, { 0xD80, 0xDFF, sinhala },
    { 0xE00, 0xE7F, thai }, { 0x1000, 0x109F, myanmar }, { 0x10A0, 0x10FF, georgian }, { 0x1100, 0x11FF, hangul },
    { 0x1200, 0x139F, ethiopic }, { 0x1E00, 0x1EFF, latin }, { 0x1F00, 0x1FFF, greek }, { 0x2D00, 0x2D2F, georgian },
    { 0x3040, 0x30FF, kana }, { 0x3130, 0x318F, hangul }, { 0x31F0, 0x31FF, kana }, { 0x3400, 0x4DBF, han },
    { 0x4E00, 0x9FFF, han }, { 0xA8E0, 0xA8FF, devanagari }, { 0xAC00, 0xD7AF, hangul }, { 0xF900, 0xFAFF, han },
    { 0xFB1D, 0xFB4F, hebrew }, { 0xFB50, 0xFDFF, arabic }, { 0xFE70, 0xFEFF, arabic }, { 0xFF66, 0xFF9F, kana },
    { 0x20000, 0x3134F, han },
};

// The voice of each script when its letters tell no language apart; empty: the default voice.
constexpr std::array<const char*, numScripts> scriptVoices = {
    "", "hi", "bn", "pa", "gu", "or", "ta", "te", "kn", "ml", "si", "th",
    "my", "ka", "ko", "am", "el", "ru", "hy", "he", "ar", "ja", "cmn",
};

// Letters that only some of the languages of a script use.
constexpr std::u32string_view urduLetters = U"\u0679\u0688\u0691\u06BA\u06BE\u06C1\u06D2";   // ٹ ڈ ڑ ں ھ ہ ے
constexpr std::u32string_view persianLetters = U"\u067E\u0686\u0698\u06A9\u06AF\u06CC";      // پ چ ژ ک گ ی
constexpr std::u32string_view ukrainianLetters = U"\u0454\u0456\u0457\u0491\u0404\u0406\u0407\u0490"; // є і ї ґ
constexpr std::u32string_view cantoneseCharacters = U"\u4F62\u54CB\u54D7\u5514\u5605\u55BA\u5187\u561B\u4E5C"; // 佢 哋 咗 唔 嘅 喺 冇 嘛 乜

// upper_bound needs blocks sorted by first and not overlapping. It finds the first block starting
// after c, and the block before it holds c only if c is within its last. Example: 0x5B finds {
// 'a', 'z' }, and the block before it, { 'A', 'Z' }, ends at 0x5A, so the result is null.
const Block* blockOf (char32_t c)
{
    const auto after = std::upper_bound (std::begin (blocks), std::end (blocks), c,
                                         [] (char32_t value, const Block& block) { return value < block.first; });
    if (after == std::begin (blocks))
        return nullptr;
    const auto block = std::prev (after);
    return c <= block->last ? block : nullptr;
}

bool isAmong (char32_t c, std::u32string_view letters)
{
    return letters.find (c) != std::u32string_view::npos;
}

// splitVoice takes the voice name from after this prefix up to the first line feed.
const std::string voiceMarker = "\x1b" "voice=";
} // namespace

std::string voiceForText (std::string_view utf8)
{
    std::array<std::size_t, numScripts> letters {};
    bool urdu = false, persian = false, ukrainian = false, cantonese = false;

    const std::string text (utf8);
    // Decoding stops at the first invalid sequence, so letters after it are not counted.
    for (const auto c : toWideUpToInvalid (text))
    {
        const auto code = static_cast<char32_t> (c);
        if (const auto* block = blockOf (code))
            ++letters[block->script];
        // Each flag is set by a single occurrence anywhere and matters only if its script has the
        // most letters.
        urdu = urdu || isAmong (code, urduLetters);
        persian = persian || isAmong (code, persianLetters);
        ukrainian = ukrainian || isAmong (code, ukrainianLetters);
        cantonese = cantonese || isAmong (code, cantoneseCharacters);
    }

    // Japanese writes Chinese characters among its kana.
    if (letters[kana] > 0)
    {
        // Example: 3 kana and 10 han become 13 kana and 0 han, so the voice is ja, not cmn.
        letters[kana] += letters[han];
        letters[han] = 0;
    }

    // max_element returns the first of equal counts, so a tie goes to the script earlier in the
    // enum; latin wins every tie it is in and gives the default voice.
    const auto most = static_cast<Script> (std::max_element (letters.begin(), letters.end()) - letters.begin());
    // No letter of any block was counted, as with digits or punctuation only.
    if (letters[most] == 0)
        return {};
    switch (most)
    {
        // Urdu is tested before Persian, so a text holding letters of both gets ur.
        case arabic:   return urdu ? "ur" : persian ? "fa" : "ar";
        case cyrillic: return ukrainian ? "uk" : "ru";
        case han:      return cantonese ? "yue" : "cmn";
        default:       return scriptVoices[most];
    }
}

std::string withVoice (const std::string& voice, const std::string& text)
{
    return voice.empty() ? text : voiceMarker + voice + "\n" + text;
}

std::pair<std::string, std::string_view> splitVoice (std::string_view spoken)
{
    // substr clamps, so a text shorter than the marker simply fails this comparison.
    if (spoken.substr (0, voiceMarker.size()) != voiceMarker)
        return { {}, spoken };
    const auto end = spoken.find ('\n');
    if (end == std::string_view::npos)
        return { {}, spoken };
    return { std::string (spoken.substr (voiceMarker.size(), end - voiceMarker.size())), spoken.substr (end + 1) };
}

} // namespace scrivola
