// Restoring an export: every stored field is checked by the rules of the command
// line's options (checkMaking), the PNG reader gives back texts of any length an
// L-system keeps, and a NUL character is refused where a file cannot store it.
#include "engines/lsystem/PngWriter.h"
#include "modes/LSystemRunner.h"
#include "modes/Making.h"

#include <gtest/gtest.h>

namespace
{
using namespace std::string_literals;

// A drawing that passes every check, so each test can break a single field and blame any refusal
// on that field alone.
scrivola::StoredMaking storedDrawing()
{
    scrivola::StoredMaking stored;
    stored.mode = "lsystem";
    stored.code = "F = F[+F]F;\n";
    stored.text = "F[+F]F";
    stored.angle = "22.5";
    stored.deviation = "0.25";
    stored.seed = "4242";
    return stored;
}

struct FieldCase
{
    // A pointer to one of the optional string fields (seed, angle, deviation). Code, text and mode
    // are plain strings and need the other test's pointer type.
    std::optional<std::string> scrivola::StoredMaking::* field;
    std::string value;
    std::string problem;
};

TEST (Restore, RefusesEveryFieldThatBreaksTheRulesOfItsOption)
{
    using Stored = scrivola::StoredMaking;
    // A seed that parses as a whole number but lies outside 0..4294967295 gets the non-negative
    // message, as 2^32 = 4294967296 shows. The 23-digit value, words and the empty string get the
    // plain whole-number message. A value with trailing letters is refused whole, and an echoed
    // value longer than 60 characters is cut to 60 plus "...".
    const FieldCase cases[] = {
        { &Stored::seed, "-1", "the seed field takes a non-negative whole number (was: -1)" },
        { &Stored::seed, "4294967296", "the seed field takes a non-negative whole number (was: 4294967296)" },
        { &Stored::seed, "99999999999999999999999", "the seed field takes a whole number (was: 99999999999999999999999)" },
        { &Stored::seed, "seven", "the seed field takes a whole number (was: seven)" },
        { &Stored::seed, "", "the seed field takes a whole number (was: )" },
        { &Stored::seed, "F\xff", "the seed field is not valid UTF-8" },
        { &Stored::angle, "sixty", "the angle field takes a number (was: sixty)" },
        { &Stored::angle, "60abc", "the angle field takes a number (was: 60abc)" },
        { &Stored::angle, "nan", "the angle field takes a finite number (was: nan)" },
        { &Stored::angle, "-inf", "the angle field takes a finite number (was: -inf)" },
        { &Stored::angle, "1e999", "the angle field takes a finite number (was: 1e999)" },
        { &Stored::deviation, "nan", "the deviation field takes a finite number (was: nan)" },
        { &Stored::deviation, std::string (100, '7') + "x",
          "the deviation field takes a number (was: " + std::string (60, '7') + "...)" },
    };

    for (const auto& [field, value, problem] : cases)
    {
        auto stored = storedDrawing();
        // Writes the case's value through the member pointer into a fresh copy, so earlier cases
        // leave nothing behind.
        stored.*field = value;
        const auto checked = scrivola::checkMaking (stored);
        EXPECT_FALSE (checked.making.has_value()) << value;
        EXPECT_EQ (checked.problem, problem) << value;
    }
}

TEST (Restore, RefusesTextsThatAreNotUtf8OrNotOfAnExportingMode)
{
    const std::pair<std::string scrivola::StoredMaking::*, std::string> cases[] = {
        { &scrivola::StoredMaking::code, "the code field is not valid UTF-8" },
        { &scrivola::StoredMaking::text, "the text field is not valid UTF-8" },
        { &scrivola::StoredMaking::mode, "the mode field is not valid UTF-8" },
    };
    for (const auto& [field, problem] : cases)
    {
        auto stored = storedDrawing();
        stored.*field = "F\xff";
        EXPECT_EQ (scrivola::checkMaking (stored).problem, problem);
    }

    auto video = storedDrawing();
    video.mode = "video";
    // Only lsystem and program are accepted as modes, as the message lists.
    EXPECT_EQ (scrivola::checkMaking (video).problem, "the mode field takes lsystem or program (was: video)");
}

TEST (Restore, GivesTheControlsTheValuesAsTheOptionsReadThem)
{
    auto stored = storedDrawing();
    stored.seed = "4294967295";
    // Exponent notation is read as the option reads it: "-1e3" becomes -1000.0. 4294967295 is the
    // largest seed accepted, one below the value refused above.
    stored.angle = "-1e3";
    const auto checked = scrivola::checkMaking (stored);
    ASSERT_TRUE (checked.making.has_value()) << checked.problem;
    EXPECT_EQ (checked.making->seed, std::optional<unsigned int> (4294967295u));
    EXPECT_EQ (checked.making->angle, std::optional<double> (-1000.0));
    // An untouched field keeps the value storedDrawing gave it, "0.25" read as 0.25.
    EXPECT_EQ (checked.making->deviation, std::optional<double> (0.25));
    EXPECT_EQ (checked.making->code, stored.code);
}

/** A small PNG that stores the named texts, read back as an export. */
scrivola::ExportReading readPngHolding (const scrivola::NamedTexts& texts)
{
    // Writes a 2x2 RGB image carrying the texts into memory. The input stream reads that buffer
    // without copying it, so out must outlive in, which it does within this function.
    juce::MemoryOutputStream out;
    EXPECT_TRUE (scrivola::writePng (juce::Image (juce::Image::RGB, 2, 2, true), out, texts));
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    return scrivola::readExportMaking (in);
}

TEST (Restore, AnL_SystemTextOfAnyLengthItMayHaveComesBackWhole)
{
    scrivola::Making making;
    making.mode = "lsystem";
    making.code = "F = FF;\n";
    making.text = std::string (9'000'000, 'F'); // beyond libpng's default of 8,000,000 bytes a chunk
    const auto reading = readPngHolding (scrivola::describeMaking (making));
    ASSERT_TRUE (reading.making.has_value()) << reading.problem;
    EXPECT_EQ (reading.making->text.size(), making.text.size());
    // Round trip through describeMaking, writePng and readExportMaking must give back an equal
    // Making, not only a text of the same length.
    EXPECT_TRUE (*reading.making == making);

    // maxTextLength + 1 characters; the expected message shows the limit is 20000000, so this is
    // 20000001.
    making.text.assign (scrivola::LSystem::maxTextLength + 1, 'F');
    const auto tooLong = readPngHolding (scrivola::describeMaking (making));
    // An over-long text is still recognised as an export; only the making is refused, and a
    // problem is given.
    EXPECT_TRUE (tooLong.isExport);
    EXPECT_FALSE (tooLong.making.has_value());
    EXPECT_EQ (tooLong.problem, "the text field holds 20000001 characters, more than the 20000000 an L-system text may hold");
}

TEST (Restore, ATextChunkBeyondTheLimitIsReportedNotDropped)
{
    // A compressed chunk that inflates past the limit, as a zlib bomb does.
    const scrivola::NamedTexts texts { { "Scrivola mode", "lsystem" },
                                       { "Scrivola text", std::string (scrivola::maxPngTextBytes + 8192, 'F') } };
    // The text chunk is 8192 bytes past maxPngTextBytes, which the message gives as 80000000, so
    // the reader must report the drop rather than return a making without it.
    const auto reading = readPngHolding (texts);
    EXPECT_TRUE (reading.isExport);
    EXPECT_FALSE (reading.making.has_value());
    EXPECT_EQ (reading.problem, "a text chunk was dropped: it is damaged, holds more than 80000000 bytes, or is one of more chunks than a PNG reader keeps");
}

TEST (Restore, AnExportRefusesANulCharacterWithItsLine)
{
    scrivola::LSystemRunner runner;
    // The s suffix keeps the embedded NUL; a plain char literal would end the string at it. The
    // NUL sits in the second line of the code.
    runner.code = "F = FF;\nG = G\0G;\n"s;
    const juce::TemporaryFile png (".png");
    const auto written = runner.writePng (L"F", png.getFile().getFullPathName().toStdString());
    EXPECT_EQ (written.getErrorMessage(), "line 2 of the code holds a NUL character, which an export cannot store");
    // A refused export must not leave a file behind.
    EXPECT_FALSE (png.getFile().exists());

    runner.code = "F = FF;\n";
    EXPECT_EQ (runner.writePng (L"F\nF\nF\0F"s, png.getFile().getFullPathName().toStdString()).getErrorMessage(),
               "line 3 of the text holds a NUL character, which an export cannot store");
}
} // namespace
