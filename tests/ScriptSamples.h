// Texts in eleven scripts, and an OCR engine (tesseract) that reads drawn text
// back, for the tests of everything that draws text.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <ostream>
#include <string>

namespace scriptsamples
{

struct Script
{
    const char* name;
    const char* text;
    const char* ocrLanguage; // tesseract's
};

inline const Script scripts[] = {
    { "Latin", "Hello world", "eng" },
    { "Greek", "Καλημέρα κόσμε", "ell" },
    { "Cyrillic", "Привет мир", "rus" },
    { "Arabic", "مرحبا بالعالم", "ara" },
    { "Persian", "سلام دنیا", "fas" },
    { "Hebrew", "שלום עולם", "heb" },
    { "Devanagari", "नमस्ते दुनिया", "hin" },
    { "Bengali", "নমস্কার পৃথিবী", "ben" },
    { "Thai", "สวัสดีชาวโลก", "tha" },
    { "Chinese", "你好世界", "chi_sim" },
    { "Korean", "안녕하세요 세계", "kor" },
};

// Test names and messages show the script's name.
[[maybe_unused]] inline void PrintTo (const Script& script, std::ostream* out)
{
    *out << script.name;
}

inline juce::String textOf (const Script& script)
{
    return juce::String::fromUTF8 (script.text);
}

inline std::string run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return "(cannot start " + command[0].toStdString() + ")";
    return process.readAllProcessOutput().toStdString();
}

/** What tesseract reads in the image, as one line, without whitespace (it spaces
    Chinese and Thai as it likes). */
inline juce::String readBack (const juce::Image& image, const char* language)
{
    const auto file = juce::File::createTempFile (".png");
    {
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
    const auto read = run ({ "tesseract", file.getFullPathName(), "-", "-l", language, "--psm", "7" });
    file.deleteFile();
    return juce::String::fromUTF8 (read.c_str()).removeCharacters (" \t\r\n");
}

} // namespace scriptsamples
