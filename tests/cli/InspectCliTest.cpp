// scrivola-cli inspect on files from anywhere: hostile field values, files that are
// not regular, text that is no export, and what a file holds reaching a terminal.
#include "CliRunner.h"

#include "engines/lsystem/PngWriter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace
{
/** A small PNG holding an L-system making with one field replaced by the value. */
std::string drawingWith (const std::string& name, const std::string& key, const std::string& value)
{
    // Begins from the four default fields, puts the value into the field named by key, or appends
    // a new field when none matches. It then writes a 2×2 RGB PNG with these text fields to a
    // temporary file and returns that file's path.
    scrivola::PngText texts { { "Scrivola mode", "lsystem" }, { "Scrivola code", "F = FF;\n" },
                              { "Scrivola angle", "60" }, { "Scrivola seed", "1" } };
    for (auto& text : texts)
        if (text.first == key)
            text.second = value;
    // Appending covers keys that are not among the defaults, such as "Scrivola deviation".
    if (std::none_of (texts.begin(), texts.end(), [&] (const auto& text) { return text.first == key; }))
        texts.emplace_back (key, value);

    juce::MemoryOutputStream out;
    // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE (scrivola::writePng (juce::Image (juce::Image::RGB, 2, 2, true), out, texts));
    return writeTempFile (name, std::string (static_cast<const char*> (out.getData()), out.getDataSize()));
}

struct HostileField
{
    // key names the PNG text field, value is written into it, and message is the report expected
    // after "path: ".
    std::string key, value, message;
};

TEST (InspectCli, AFieldThatBreaksItsOptionsRulesIsNamedWithStatusOne)
{
    // Seeds must be non-negative whole numbers that fit; angles and deviations must parse fully
    // and be finite; code must be valid UTF-8. The mode must be lsystem or program, and its
    // control byte is shown escaped in the report.
    const HostileField cases[] = {
        { "Scrivola seed", "-1", "the seed field takes a non-negative whole number (was: -1)" },
        { "Scrivola seed", "99999999999999999999999", "the seed field takes a whole number (was: 99999999999999999999999)" },
        { "Scrivola seed", "seven", "the seed field takes a whole number (was: seven)" },
        { "Scrivola seed", "", "the seed field takes a whole number (was: )" },
        { "Scrivola angle", "sixty", "the angle field takes a number (was: sixty)" },
        { "Scrivola angle", "60abc", "the angle field takes a number (was: 60abc)" },
        { "Scrivola angle", "nan", "the angle field takes a finite number (was: nan)" },
        { "Scrivola deviation", "nan", "the deviation field takes a finite number (was: nan)" },
        { "Scrivola code", "F\xff", "the code field is not valid UTF-8" },
        { "Scrivola mode", "\x1b[2J", "the mode field takes lsystem or program (was: \\x1B[2J)" },
    };

    for (const auto& [key, value, message] : cases)
    {
        const auto path = drawingWith ("hostile.png", key, value);
        const auto result = runCli ({ "inspect", path });
        EXPECT_EQ (result.status, 1) << key << " " << value;
        // Each report is prefixed with the file's path, so several files can be told apart.
        EXPECT_EQ (result.err, path + ": " + message + "\n") << key << " " << value;
        EXPECT_EQ (result.out, "");
    }
}

TEST (InspectCli, OnlyARegularFileIsRead)
{
    // createTempFile only picks an unused name; the directory is made on the next line.
    const auto folder = juce::File::createTempFile ("inspect");
    ASSERT_TRUE (folder.createDirectory());
    const auto fifo = folder.getChildFile ("fifo").getFullPathName().toStdString();
    // Opening a FIFO for reading blocks until a writer appears, and /dev/zero never ends, so each
    // of these must be turned down before it is read.
    ASSERT_EQ (mkfifo (fifo.c_str(), 0600), 0);

    for (const auto& path : { fifo, folder.getFullPathName().toStdString(), std::string ("/dev/zero") })
    {
        const auto result = runCli ({ "inspect", path });
        EXPECT_EQ (result.status, 2) << path;
        // Files that are not regular are a usage error, status 2, carrying the tool's own prefix.
        EXPECT_EQ (result.err, "scrivola-cli: " + path + " is not a regular file\n");
    }
    folder.deleteRecursively();
}

TEST (InspectCli, ATextWithAMovieBoxNameIsNoExportAndFfmpegStaysQuiet)
{
    // The bytes "ftyp" at offset 4 are where an ISO media file keeps its first box type, so this
    // plain text looks like a movie at first glance.
    const auto path = writeTempFile ("notes.txt", "abcdftypqt  and then just words\n");
    const auto result = runCli ({ "inspect", path });
    EXPECT_EQ (result.status, 1);
    // Standard error holds only this line, so nothing from the movie probe reaches it.
    EXPECT_EQ (result.err, path + " holds no Scrivola making: it was not exported by Scrivola, or its text was removed\n");
}

TEST (InspectCli, ControlCharactersFromTheFileAreShownEscaped)
{
    // The code holds an escape sequence ended by a BEL byte, a tab, a CR LF pair, and two high
    // bytes after G.
    const auto path = drawingWith ("escapes.png", "Scrivola code", "-- \x1b]0;owned\x07\tF = FF;\r\nG = G\xc2\x9b;\n");
    const auto result = runCli ({ "inspect", path });
    ASSERT_EQ (result.status, 0) << result.err;
    // The fields print in the order mode, angle, seed, code. Tab, CR and LF pass through
    // unchanged, while ESC, BEL and each of the two high bytes become a \xNN escape.
    EXPECT_EQ (result.out, "mode: lsystem\nangle: 60\nseed: 1\ncode:\n-- \\x1B]0;owned\\x07\tF = FF;\r\nG = G\\xC2\\x9B;\n");
}
} // namespace
