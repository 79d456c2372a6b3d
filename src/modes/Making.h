// How an export was made: the mode, the code, the drawn text and the parameters,
// stored in the exported file so that opening it puts them back and Run and Show
// make it again. Reading an export is one unit here: a file's stored fields are
// checked by the rules of the command line's options before anything is restored.
// Covered by tests/app/MakingTest.cpp and tests/modes/RestoreTest.cpp.
#pragma once

#include "core/OptionValues.h"
#include "core/RunRequest.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace scrivola
{

struct Making
{
    std::string mode;                   // "lsystem" or "program"; a sheet's: any mode's command-line name
    std::string code;                   // UTF-8
    std::string text;                   // the drawn text (L-system), the input (Methods), UTF-8
    std::optional<double> angle, deviation;
    std::optional<unsigned int> seed;
    std::optional<SeedRange> seeds;     // a sheet of variations: the seeds of its cells

    bool operator== (const Making& other) const;
};

/** A mode's name on the command line and in a making: "markov", "lsystem", ... */
std::string modeName (Mode mode);

/** The mode of a command-line name, or none. */
std::optional<Mode> modeNamed (const std::string& name);

/** The fields of a making as a file stores them, not yet checked. */
struct StoredMaking
{
    std::string mode, code, text;
    std::optional<std::string> angle, deviation, seed, seeds;
};

/** Named texts as files store them: keyword, UTF-8 text. */
using NamedTexts = std::vector<std::pair<std::string, std::string>>;

/** The making as named texts: "Software" (the program and its version) and one
    "Scrivola ..." entry for each field that is set. */
NamedTexts describeMaking (const Making& making);

/** Why the making cannot be stored in a file's text fields, which end at a NUL
    character: "line N of the code holds a NUL character"; empty when it can. */
std::string findUnstorableCharacter (const Making& making);

/** The fields that named texts store; none when they hold no "Scrivola ..." entry. */
std::optional<StoredMaking> readMaking (const NamedTexts& texts);

/** The making as the keywords of a PDF's document information: printable ASCII
    that a reader finds again with readPdfMaking. */
std::string pdfKeywordsOf (const Making& making);

/** The fields that a PDF's keywords store; none when they are not Scrivola's. Reads
    the stream from its start, at most maxPdfBytes of it. */
std::optional<StoredMaking> readPdfMaking (juce::InputStream& in);

/** The longest PDF searched for a making: far beyond a sheet's. */
inline constexpr juce::int64 maxPdfBytes = juce::int64 (256) << 20;

/** A program's making as QuickTime tags: the script as the "comment", and the
    software and the seed in the "description". */
NamedTexts movieTagsOf (const Making& making);

/** The fields that a movie's tags store; none when the tags are not Scrivola's. */
std::optional<StoredMaking> readMovieMaking (const NamedTexts& tags);

/** A making fit to restore, or what keeps the stored one from being restored. */
struct CheckedMaking
{
    std::optional<Making> making;
    std::string problem;                // names the field, when there is no making
};

/** Checks every stored field as the command line checks its options: valid UTF-8
    everywhere, a mode that exports (any mode for a sheet of seeds), a seed as --seed takes it, an angle and a
    deviation as --angle and --deviation take them, a text an L-system can hold. */
CheckedMaking checkMaking (const StoredMaking& stored);

/** What a file holds as an export. */
struct ExportReading
{
    bool isExport = false;              // a PNG, QuickTime movie or PDF sheet that reads well
    std::optional<Making> making;       // its checked making
    std::string problem;                // why a making it holds cannot be restored
};

/** Reads the stream as an exported PNG drawing or movie, recognised by its
    signature and a successful read of its chunks or atoms, or as a PDF that holds
    a making in its keywords. */
ExportReading readExportMaking (juce::InputStream& in);

/** Reads the file as an export when it is a regular file; otherwise the problem
    says why it is not read ("PATH is not a regular file"). */
ExportReading readExportMaking (const std::string& path);

/** The making as lines "name: value" for a terminal, code and text last, with
    control characters and bytes that are not UTF-8 escaped. */
std::string formatMaking (const Making& making);

/** The text with control characters (but line feeds, tabs, and carriage returns
    before line feeds) and bytes that are not valid UTF-8 written as \xHH, so that
    what a file holds cannot move a terminal's cursor or change its settings. */
std::string escapedForTerminal (const std::string& text);

} // namespace scrivola
