// A deterministic prose-like text for the Markov and text-command benchmarks:
// sentences of invented words with a few frequent ones, punctuation, umlauts and line breaks.
#pragma once

#include <cstdint>
#include <cwctype>
#include <string>
#include <vector>

// Returns exactly length characters, and an empty string for zero. The fixed seed makes each call
// repeat the same text, so a shorter sample is a prefix of a longer one.
inline std::wstring makeProseSample (std::size_t length)
{
    static const wchar_t* const syllables[] = {
        L"an", L"be", L"da", L"er", L"fa", L"gen", L"hol", L"im", L"ka", L"lo", L"mer", L"nu",
        L"or", L"pa", L"ri", L"sa", L"te", L"un", L"ver", L"wo", L"zu", L"sch\u00f6", L"m\u00fc", L"tr\u00e4",
        L"the", L"ing", L"ly", L"ous", L"ch", L"st", L"qu", L"ight",
    };
    constexpr std::size_t numSyllables = sizeof (syllables) / sizeof (syllables[0]);
    constexpr std::size_t vocabularySize = 6000;
    constexpr std::size_t lineWidth = 72;

    uint64_t state = 0x9e3779b97f4a7c15ULL;
    // A linear congruential step; the bits from 33 up, taken modulo n, give a value from 0 to n -
    // 1.
    auto next = [&state] (std::size_t n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::size_t> ((state >> 33) % n);
    };

    std::vector<std::wstring> vocabulary;
    for (std::size_t i = 0; i < vocabularySize; ++i)
    {
        std::wstring word;
        // One to three syllables per word.
        for (auto n = 1 + next (3); n > 0; --n)
            word += syllables[next (numSyllables)];
        vocabulary.push_back (word);
    }

    std::wstring text;
    std::size_t lineStart = 0;
    while (text.size() < length)
    {
        // Sentences have 4 to 15 words.
        const auto words = 4 + next (12);
        for (std::size_t w = 0; w < words; ++w)
        {
            // Cubing favours the first words, so some are frequent and most are rare.
            const auto u = static_cast<double> (next (1000000)) / 1000000.0;
            // u runs from 0 to 0.999999, so the index stays below 6000; u = 0.5 gives index 750,
            // so half of all draws fall among the first 750 words.
            auto word = vocabulary[static_cast<std::size_t> (u * u * u * vocabularySize)];
            if (w == 0)
                word[0] = static_cast<wchar_t> (std::towupper (word[0]));
            text += word;
            // A sentence ends with "?" one time in four; other words take a comma one time in six.
            text += w + 1 == words ? (next (4) == 0 ? L"?" : L".") : (next (6) == 0 ? L"," : L"");
            if (text.size() - lineStart > lineWidth)
            {
                text += L'\n';
                lineStart = text.size();
            }
            else
            {
                text += L' ';
            }
        }
    }
    // Cuts the last sentence, which may overrun, to the exact length.
    text.resize (length);
    return text;
}
