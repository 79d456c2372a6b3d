// Example programs: the line-tagged file format and the four collections
// read at start-up. Covered by tests/modes/ExamplesTest.cpp.
#pragma once

#include "core/Runner.h"

#include <map>
#include <string>
#include <vector>

namespace scrivola
{

/** One loaded examples file.

    Format, one tag per line: "TITLE:" title, "PAR:" parameter (any number),
    "CODE:" opens the code block, "$CODE" closes it, "$$" ends the example. */
class Examples
{
public:
    /** Reads the named file from the application's resource folder. */
    explicit Examples (const std::string& fileName);

    Examples() = default;

    /** Feeds a whole file's text, split at line feeds. */
    void readText (const std::wstring& text);

    /** Processes one line (without its line feed). */
    void readLine (const std::wstring& line);

    std::vector<Example> items;

private:
    void closeOpenProperty();

    std::multimap<std::string, std::wstring> properties;
    std::string currentName;
    std::wstring currentValue;
};

/** The whole file decoded from UTF-8, up to the first invalid sequence; empty when
    it cannot be opened. A byte order mark is kept as U+FEFF. */
std::wstring readWideFile (const std::string& path);

/** The text without leading and trailing white space (std::ctype<wchar_t>, default locale). */
std::wstring trim (const std::wstring& text);

/** Loads the four collections, replacing earlier ones. */
void loadExamples();

std::vector<Example> getLSystemExamples();
std::vector<Example> getGrammarExamples();
std::vector<Example> getMarkovExamples();
std::vector<Example> getProgramExamples();

} // namespace scrivola
