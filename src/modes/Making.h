// How an export was made: the mode, the code, the drawn text and the parameters,
// stored in the exported file so that opening it puts them back and Run and Show
// make it again. Covered by tests/core/MakingTest.cpp.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace scrivola
{

struct Making
{
    std::string mode;                   // "lsystem" or "program"
    std::string code;                   // UTF-8
    std::string text;                   // the drawn text (L-system), UTF-8
    std::optional<double> angle, deviation;
    std::optional<unsigned int> seed;

    bool operator== (const Making& other) const;
};

/** Named texts as files store them: keyword, UTF-8 text. */
using NamedTexts = std::vector<std::pair<std::string, std::string>>;

/** The making as named texts: "Software" (the program and its version) and one
    "Scrivola ..." entry for each field that is set. */
NamedTexts describeMaking (const Making& making);

/** The making that named texts describe; none when they hold no Scrivola making. */
std::optional<Making> readMaking (const NamedTexts& texts);

/** A program's making as QuickTime tags: the script as the "comment", and the
    software and the seed in the "description". */
NamedTexts movieTagsOf (const Making& making);

/** The making that a movie's tags describe; none when they are not Scrivola's. */
std::optional<Making> readMovieMaking (const NamedTexts& tags);

/** The making stored in an exported file, a PNG drawing or a movie; none when
    the file holds none. */
std::optional<Making> readExportMaking (const std::string& path);

/** The making as lines "name: value" for a terminal, code and text last. */
std::string formatMaking (const Making& making);

} // namespace scrivola
