/*
 * Turns a making (the mode, code, text and parameters behind an export) into named texts, PDF
 * keywords or movie tags for writing, and reads it back from a PNG, a QuickTime movie or a PDF.
 * Reading runs in two stages: readMaking, readPdfMaking or readMovieMaking gather the raw fields
 * into a StoredMaking, then checkMaking checks every field before a Making is handed out.
 * readExportMaking picks the reader from the file's first bytes and joins the two stages.
 * formatMaking and escapedForTerminal render a making for a terminal. The keys and signatures here
 * are shared by the writers and the readers, so renaming one leaves files written before
 * unrecognised.
 */
#include "modes/Making.h"

#include "core/OptionValues.h"
#include "core/RunRequest.h"
#include "core/TextConversion.h"
#include "core/Version.h"
#include "engines/lsystem/LSystem.h"
#include "engines/lsystem/PngWriter.h"
#include "platform/MovieTags.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace scrivola
{

namespace
{
    // The keywords in the files; "Software" is the PNG's own keyword for the maker.
    const std::string software = "Software", modeKey = "Scrivola mode", codeKey = "Scrivola code",
                      textKey = "Scrivola text", angleKey = "Scrivola angle",
                      deviationKey = "Scrivola deviation", seedKey = "Scrivola seed",
                      seedsKey = "Scrivola seeds";

    // How a PDF's keywords begin when they hold a making (base64 of its named texts).
    const std::string pdfSignature = "Scrivola-making:";

    // modeName and modeNamed both search this table, so a mode missing from it has no name and no
    // name can restore it.
    const std::pair<Mode, const char*> modeNames[] = { { Mode::markov, "markov" }, { Mode::methods, "methods" },
                                                       { Mode::lsystem, "lsystem" }, { Mode::grammar, "grammar" },
                                                       { Mode::program, "program" } };

    // How a movie's description begins and names its seed.
    constexpr const char* movieSignature = "Made with Scrivola ";
    // readMovieMaking takes everything after this note as the seed, so it must stay the last part
    // of the description.
    const std::string seedNote = "; seed ";

    // The shortest decimal form that reads back as the same number (0.3, not 0.29999999999999999).
    std::string number (double value)
    {
        // Tries 15 digits, then 17; 17 digits always read back exactly, so the loop ends there.
        // For 0.1 + 0.2, 15 digits give "0.3", which reads back as another number, so 17 are
        // written: "0.30000000000000004".
        for (int digits = 15; ; digits += 2)
        {
            std::ostringstream out;
            out.precision (digits);
            out << value;
            if (digits >= 17 || std::strtod (out.str().c_str(), nullptr) == value)
                return out.str();
        }
    }
}

std::string modeName (Mode mode)
{
    for (const auto& [each, name] : modeNames)
        if (each == mode)
            return name;
    // A mode missing from the table gets an empty name.
    return {};
}

std::optional<Mode> modeNamed (const std::string& name)
{
    for (const auto& [mode, each] : modeNames)
        if (name == each)
            return mode;
    return std::nullopt;
}

bool Making::operator== (const Making& other) const
{
    // Compares every field, so two makings that differ only in seeds are unequal.
    return mode == other.mode && code == other.code && text == other.text && angle == other.angle
        && deviation == other.deviation && seed == other.seed && seeds == other.seeds;
}

NamedTexts describeMaking (const Making& making)
{
    // Software, mode and code are always written, in this order; the optional fields follow only
    // when set, and an empty text counts as unset.
    NamedTexts texts { { software, std::string ("Scrivola ") + version }, { modeKey, making.mode }, { codeKey, making.code } };
    if (! making.text.empty())
        texts.emplace_back (textKey, making.text);
    if (making.angle)
        texts.emplace_back (angleKey, number (*making.angle));
    if (making.deviation)
        texts.emplace_back (deviationKey, number (*making.deviation));
    if (making.seed)
        texts.emplace_back (seedKey, std::to_string (*making.seed));
    if (making.seeds)
        texts.emplace_back (seedsKey, describeSeedRange (*making.seeds));
    return texts;
}

std::string findUnstorableCharacter (const Making& making)
{
    for (const auto& [name, field] : { std::pair { "code", &making.code }, std::pair { "text", &making.text } })
        if (const auto nul = field->find ('\0'); nul != std::string::npos)
            return "line " + std::to_string (std::count (field->begin(), field->begin() + static_cast<std::ptrdiff_t> (nul), '\n') + 1)
                 + " of the " + name + " holds a NUL character, which an export cannot store";
    return {};
}

std::optional<StoredMaking> readMaking (const NamedTexts& texts)
{
    StoredMaking making;
    // "Software" and unknown keys are skipped, so texts holding only those read as no making at
    // all.
    bool ours = false;
    for (const auto& [key, value] : texts)
    {
        // A key that appears twice keeps its last value.
        if (key == modeKey)           making.mode = value;
        else if (key == codeKey)      making.code = value;
        else if (key == textKey)      making.text = value;
        else if (key == angleKey)     making.angle = value;
        else if (key == deviationKey) making.deviation = value;
        else if (key == seedKey)      making.seed = value;
        else if (key == seedsKey)     making.seeds = value;
        else                          continue;
        ours = true;
    }
    return ours ? std::optional<StoredMaking> (making) : std::nullopt;
}

std::string pdfKeywordsOf (const Making& making)
{
    juce::MemoryOutputStream out;
    const auto texts = describeMaking (making);
    // The count comes first so that the reader can refuse an implausible one before reading any
    // text.
    out.writeInt ((int) texts.size());
    for (const auto& [key, value] : texts)
    {
        writeText (out, key);
        writeText (out, value);
    }
    // Base64 holds no parentheses or backslashes, so the keywords can stand in a PDF literal
    // string unescaped and the reader can stop at the first ")".
    return pdfSignature + juce::Base64::toBase64 (out.getData(), out.getDataSize()).toStdString();
}

std::optional<StoredMaking> readPdfMaking (juce::InputStream& in)
{
    // The keywords stand in the document information as a literal string; base64
    // needs no escapes there, so the text runs from the signature to the ")".
    const std::string start = "/Keywords (" + pdfSignature;
    // A stream that cannot seek back to its start yields no making.
    if (! in.setPosition (0))
        return std::nullopt;
    juce::MemoryBlock file;
    in.readIntoMemoryBlock (file, maxPdfBytes);
    const std::string_view bytes (static_cast<const char*> (file.getData()), file.getSize());

    // The last occurrence of the signature is the one taken when a file holds more than one.
    const auto found = bytes.rfind (start);
    // Without a closing parenthesis after the signature the keywords are incomplete and nothing is
    // read.
    const auto end = found == std::string_view::npos ? found : bytes.find (')', found);
    if (end == std::string_view::npos)
        return std::nullopt;

    const auto encoded = bytes.substr (found + start.size(), end - found - start.size());
    juce::MemoryOutputStream decoded;
    // Text that is not valid base64 yields no making.
    if (! juce::Base64::convertFromBase64 (decoded, juce::String (encoded.data(), encoded.size())))
        return std::nullopt;

    juce::MemoryInputStream texts (decoded.getData(), decoded.getDataSize(), false);
    const int count = texts.readInt();
    // describeMaking writes at most eight entries, so a count beyond 16, or a negative one, marks
    // foreign or damaged data, and it is refused before any reading.
    if (count < 0 || count > 16)
        return std::nullopt;
    NamedTexts named;
    for (int i = 0; i < count; ++i)
    {
        std::string key, value;
        // One failed read of a key or a value refuses the whole making; no partial fields are
        // returned.
        if (! readText (texts, key) || ! readText (texts, value))
            return std::nullopt;
        named.emplace_back (std::move (key), std::move (value));
    }
    // The decoded texts must still hold a Scrivola key to count as a making.
    return readMaking (named);
}

NamedTexts movieTagsOf (const Making& making)
{
    // With seed 42 and the version in place of V, the description reads "Made with Scrivola V in
    // the Program mode; seed 42".
    auto description = std::string (movieSignature) + version + " in the Program mode";
    if (making.seed)
        description += seedNote + std::to_string (*making.seed);
    return { { "comment", making.code }, { "description", description } };
}

std::optional<StoredMaking> readMovieMaking (const NamedTexts& tags)
{
    StoredMaking making;
    // A movie can only come from the Program mode, so the mode is not stored in its tags.
    making.mode = "program";
    bool ours = false;
    for (const auto& [key, value] : tags)
    {
        if (key == "comment")
            making.code = value;
        else if (key == "description" && value.rfind (movieSignature, 0) == 0)
        {
            ours = true;
            // The seed is copied as text, unchecked; checkMaking refuses it later when --seed
            // would.
            if (const auto seedAt = value.find (seedNote); seedAt != std::string::npos)
                making.seed = value.substr (seedAt + seedNote.size());
        }
    }
    return ours ? std::optional<StoredMaking> (making) : std::nullopt;
}

CheckedMaking checkMaking (const StoredMaking& stored)
{
    const auto refuse = [] (const std::string& problem) { return CheckedMaking { std::nullopt, problem }; };

    const auto given = [] (const std::optional<std::string>& field) { return field ? &*field : nullptr; };
    const std::pair<const char*, const std::string*> fields[] = {
        { "mode", &stored.mode }, { "code", &stored.code }, { "text", &stored.text },
        { "angle", given (stored.angle) }, { "deviation", given (stored.deviation) }, { "seed", given (stored.seed) },
        { "seeds", given (stored.seeds) } };
    for (const auto& [name, value] : fields)
        if (value != nullptr && ! isValidUtf8 (*value))
            return refuse (std::string ("the ") + name + " field is not valid UTF-8");

    // With seeds (a sheet) any mode in the table is accepted; without them only the exporting
    // modes lsystem and program are.
    if (stored.seeds ? ! modeNamed (stored.mode) : stored.mode != "lsystem" && stored.mode != "program")
        return refuse (std::string ("the mode field takes ")
                       + (stored.seeds ? "markov, methods, lsystem, grammar or program" : "lsystem or program")
                       + wasGiven (stored.mode));

    // Counts code points by skipping UTF-8 continuation bytes (10xxxxxx); the text is already
    // known to be valid UTF-8, so "é" (C3 A9) counts as one.
    const auto characters = static_cast<size_t> (std::count_if (stored.text.begin(), stored.text.end(),
                                                                [] (char byte) { return (byte & 0xc0) != 0x80; }));
    // A text longer than an L-system may hold could never have been drawn, so it is refused here
    // rather than on Run.
    if (characters > LSystem::maxTextLength)
        return refuse ("the text field holds " + std::to_string (characters) + " characters, more than the "
                       + std::to_string (LSystem::maxTextLength) + " an L-system text may hold");

    Making making;
    making.mode = stored.mode;
    making.code = stored.code;
    making.text = stored.text;
    std::string problem;
    // Each parser sets problem, naming the field, when it returns nothing; the first field that
    // fails stops the check.
    if (stored.angle && ! (making.angle = readFiniteNumber (*stored.angle, "the angle field", problem)))
        return refuse (problem);
    if (stored.deviation && ! (making.deviation = readFiniteNumber (*stored.deviation, "the deviation field", problem)))
        return refuse (problem);
    if (stored.seed && ! (making.seed = readSeed (*stored.seed, "the seed field", problem)))
        return refuse (problem);
    if (stored.seeds && ! (making.seeds = readSeedRange (*stored.seeds, "the seeds field", problem)))
        return refuse (problem);
    return { making, {} };
}

ExportReading readExportMaking (juce::InputStream& in)
{
    // Eight bytes cover the longest signature tested, the PNG's; a stream shorter than that is not
    // an export.
    constexpr size_t startSize = 8;
    char start[startSize] = {};
    if (! in.setPosition (0) || in.read (start, startSize) != startSize)
        return {};

    // A PNG starts with its signature; a QuickTime movie with its "ftyp" atom.
    ExportReading reading;
    std::optional<StoredMaking> stored;
    if (std::memcmp (start, "\x89PNG\r\n\x1a\n", startSize) == 0)
    {
        auto png = readPngText (in);
        reading.isExport = png.isPng;
        // A dropped chunk may have held part of the making, so nothing is restored, and the
        // problem says why.
        if (png.isPng && png.droppedText)
        {
            reading.problem = "a text chunk was dropped: it is damaged, holds more than " + std::to_string (maxPngTextBytes)
                            + " bytes, or is one of more chunks than a PNG reader keeps";
            return reading;
        }
        stored = readMaking (png.texts);
    }
    else if (std::memcmp (start + 4, "ftyp", 4) == 0)
    {
        const auto tags = readMovieTags (in);
        // A PNG or movie that reads well counts as an export even without a making; a PDF counts
        // only when it holds one.
        reading.isExport = tags.has_value();
        if (tags)
            stored = readMovieMaking (*tags);
    }
    else if (std::memcmp (start, "%PDF-", 5) == 0)
    {
        stored = readPdfMaking (in);
        reading.isExport = stored.has_value();
    }

    // A non-export, or an export without a making, is returned with neither a making nor a
    // problem.
    if (reading.isExport && stored)
    {
        auto checked = checkMaking (*stored);
        reading.making = std::move (checked.making);
        reading.problem = std::move (checked.problem);
    }
    return reading;
}

ExportReading readExportMaking (const std::string& path)
{
    RegularFile file (path);
    // A path that does not open as a regular file gives no making, only the problem the file
    // reports.
    if (! file.isOpen())
    {
        ExportReading reading;
        reading.problem = file.getProblem();
        return reading;
    }
    return readExportMaking (file);
}

std::string formatMaking (const Making& making)
{
    std::ostringstream out;
    // Mode and parameters come first and the code and text last, as the code and text may run over
    // many lines.
    out << "mode: " << making.mode << "\n";
    if (making.angle)
        out << "angle: " << number (*making.angle) << "\n";
    if (making.deviation)
        out << "deviation: " << number (*making.deviation) << "\n";
    if (making.seed)
        out << "seed: " << *making.seed << "\n";
    if (making.seeds)
        out << "seeds: " << describeSeedRange (*making.seeds) << "\n";
    out << "code:\n" << making.code;
    // A line feed is added only when the code lacks one, so "text:" always starts on its own line.
    if (! making.code.empty() && making.code.back() != '\n')
        out << "\n";
    if (! making.text.empty())
        out << "text:\n" << making.text << "\n";
    // Escaping the whole output covers code and text read from files, so they cannot send control
    // sequences to the terminal.
    return escapedForTerminal (out.str());
}

namespace
{
    /** The length of the valid UTF-8 sequence at the start of the bytes, or 0. */
    size_t utf8SequenceLength (const unsigned char* bytes, size_t available)
    {
        // The caller must pass at least one byte. Leads 0x80 to 0xC1 and 0xF5 to 0xFF match no
        // branch and give 0; 0xC0 and 0xC1 could only start overlong two-byte forms.
        const auto lead = bytes[0];
        if (lead < 0x80)
            return 1;

        size_t length = 0;
        std::uint32_t codePoint = 0;
        if (lead >= 0xc2 && lead <= 0xdf)      { length = 2; codePoint = lead & 0x1fu; }
        else if ((lead & 0xf0) == 0xe0)        { length = 3; codePoint = lead & 0x0fu; }
        else if (lead >= 0xf0 && lead <= 0xf4) { length = 4; codePoint = lead & 0x07u; }
        // A sequence cut off by the end of the text is invalid.
        if (length == 0 || length > available)
            return 0;

        for (size_t k = 1; k < length; ++k)
        {
            if ((bytes[k] & 0xc0) != 0x80)
                return 0;
            codePoint = (codePoint << 6) | (bytes[k] & 0x3fu);
        }
        // Shortest-form rule: E0 80 80 decodes to 0, which fits in fewer bytes, so it gives 0.
        // Surrogates (ED A0 80 is U+D800) and F4 90 80 80 (U+110000) give 0 too.
        const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        const bool surrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;
        return overlong || surrogate || codePoint > 0x10ffff ? 0 : length;
    }

    bool isControl (const unsigned char* sequence, size_t length)
    {
        // C0 controls and DEL are single bytes; the C1 controls are the two-byte forms C2 80 to C2
        // 9F.
        if (length == 1)
            return sequence[0] < 0x20 || sequence[0] == 0x7f;
        return length == 2 && sequence[0] == 0xc2 && sequence[1] < 0xa0; // U+0080 to U+009F
    }
}

std::string escapedForTerminal (const std::string& text)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.data());
    std::string escaped;
    escaped.reserve (text.size());

    for (size_t i = 0; i < text.size();)
    {
        const auto c = bytes[i];
        // Line feeds and tabs are controls but are kept; a carriage return is kept only before a
        // line feed, so a lone one, which could overwrite a line, becomes "\x0D".
        const bool keptAsItIs = c == '\n' || c == '\t' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        auto length = keptAsItIs ? 1 : utf8SequenceLength (bytes + i, text.size() - i);
        if (keptAsItIs || (length > 0 && ! isControl (bytes + i, length)))
        {
            escaped.append (text, i, length);
        }
        else
        {
            // An invalid byte has length 0, which would stall the loop; it is escaped as one byte
            // and the scan resumes at the next. ESC then "[2J" becomes "\x1B[2J", and a lone 0xFF
            // becomes "\xFF".
            length = std::max<size_t> (length, 1);
            for (size_t k = 0; k < length; ++k)
                escaped += std::string ("\\x") + hexDigits[bytes[i + k] >> 4] + hexDigits[bytes[i + k] & 0xf];
        }
        i += length;
    }
    return escaped;
}

} // namespace scrivola
