/*
 * Checks that voiceForText picks a speech voice code from the letters in UTF-8 text, and that
 * withVoice and splitVoice carry a voice name along with its text. Text without letters of a
 * listed script gets an empty code. withVoice packs a voice with the text and splitVoice unpacks
 * them again, and an empty voice leaves the text as it was.
 */
#include "core/SpeechVoices.h"

#include <gtest/gtest.h>

using scrivola::voiceForText;

TEST (SpeechVoices, EachScriptGetsItsVoice)
{
    // Latin text, accented Latin, empty text and digits with punctuation all give "". The
    // Arabic-script, Han and Cyrillic cases each map to more than one code, so the choice depends
    // on which letters occur and not only on the script.
    const struct
    {
        // Text is given as UTF-8 bytes, written as escapes so the file stays ASCII.
        const char* text;
        // An empty voice code means no named voice is expected.
        const char* voice;
    } cases[] = {
        { "The sea was calm.", "" },
        { "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln", "" },
        { "", "" },
        { "1234 !?", "" },
        { "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87 \xe0\xa4\xa6\xe0\xa5\x81\xe0\xa4\xa8\xe0\xa4\xbf\xe0\xa4\xaf\xe0\xa4\xbe", "hi" }, // नमस्ते दुनिया
        { "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85", "ar" },                                 // مرحبا بالعالم
        { "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xd8\xaf\xd9\x86\xdb\x8c\xd8\xa7", "fa" },                                                           // سلام دنیا (Persian yeh)
        { "\xd9\xbe\xd8\xaf\xd8\xb1", "fa" },                                                                                                     // پدر
        { "\xd8\xaf\xd9\x86\xdb\x8c\xd8\xa7 \xd8\xa8\xda\x91\xdb\x8c \xdb\x81\xdb\x92", "ur" },                                               // دنیا بڑی ہے
        { "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d", "he" },                                                         // שלום עולם
        { "\xe0\xa6\xb9\xe0\xa7\x8d\xe0\xa6\xaf\xe0\xa6\xbe\xe0\xa6\xb2\xe0\xa7\x8b", "bn" },                                                   // হ্যালো
        { "\xe0\xae\xb5\xe0\xae\xa3\xe0\xae\x95\xe0\xaf\x8d\xe0\xae\x95\xe0\xae\xae\xe0\xaf\x8d", "ta" },                                       // வணக்கம்
        { "\xe0\xb8\xaa\xe0\xb8\xa7\xe0\xb8\xb1\xe0\xb8\xaa\xe0\xb8\x94\xe0\xb8\xb5", "th" },                                                   // สวัสดี
        { "\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c", "cmn" },                                                                           // 你好世界
        { "\xe4\xbd\xa2\xe5\x93\x8b\xe5\x94\x94\xe7\x9f\xa5", "yue" },                                                                           // 佢哋唔知
        { "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\xe4\xb8\x96\xe7\x95\x8c", "ja" },                                       // こんにちは世界
        { "\xec\x95\x88\xeb\x85\x95\xed\x95\x98\xec\x84\xb8\xec\x9a\x94", "ko" },                                                               // 안녕하세요
        { "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xd0\xbc\xd0\xb8\xd1\x80", "ru" },                                                 // Привет мир
        { "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd1\x96\xd1\x82 \xd1\x81\xd0\xb2\xd1\x96\xd1\x82", "uk" },                                         // Привіт світ
        { "\xce\x93\xce\xb5\xce\xb9\xce\xac \xcf\x83\xce\xbf\xcf\x85", "el" },                                                                 // Γειά σου
        { "Hello \xce\xba\xcf\x8c\xcf\x83\xce\xbc\xce\xb5 and all the world", "" }, // most letters are Latin
    };
    // The text itself goes into the failure message to show which case failed.
    for (const auto& c : cases)
        EXPECT_EQ (voiceForText (c.text), c.voice) << c.text;
}

TEST (SpeechVoices, ANamedVoiceTravelsWithTheText)
{
    // The text includes a newline, so packing and unpacking must keep multi-line text whole.
    const auto spoken = scrivola::withVoice ("fa", "salaam\nline two");
    // splitVoice returns a pair whose first element is the voice and whose second is the text.
    const auto [voice, text] = scrivola::splitVoice (spoken);
    EXPECT_EQ (voice, "fa");
    EXPECT_EQ (text, "salaam\nline two");

    // With an empty voice, withVoice gives the text back unchanged, with nothing added.
    EXPECT_EQ (scrivola::withVoice ("", "plain"), "plain");
    // Text that carries no voice splits into an empty voice and the whole text.
    EXPECT_EQ (scrivola::splitVoice ("plain").first, "");
    EXPECT_EQ (scrivola::splitVoice ("plain").second, "plain");
}
