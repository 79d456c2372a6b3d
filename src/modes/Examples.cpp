/*
 * Loads example collections from resource text files, one Examples object per file. readText
 * splits the file into lines, and readLine treats them as tagged properties: TITLE: and PAR: take
 * the rest of their line, CODE: starts a code property that collects the following lines until
 * $CODE, and $$ turns the properties gathered so far into one Example. loadExamples reads all four
 * files before publishing them. Until it has run, the getters return empty lists.
 */
#include "modes/Examples.h"

#include "core/Resources.h"
#include "core/TextConversion.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <locale>
#include <memory>

namespace scrivola
{

namespace
{
    bool startsWith (const std::wstring& line, const wchar_t* tag)
    {
        // For a line shorter than the tag, the compare sees only the line's characters, so the
        // test simply fails.
        return line.compare (0, std::char_traits<wchar_t>::length (tag), tag) == 0;
    }

    std::wstring restAfter (const std::wstring& line, const wchar_t* tag)
    {
        // Called only after startsWith has matched, so the tag length never exceeds the line's.
        return line.substr (std::char_traits<wchar_t>::length (tag));
    }

    struct Collections
    {
        Examples lsystem, grammar, markov, program;
    };

    // Stays null until loadExamples runs. After that it is only replaced as a whole.
    std::shared_ptr<Collections> collections;

    std::vector<Example> itemsOf (Examples Collections::* which)
    {
        // Returns a copy of the items, never a reference into the shared collections.
        return collections != nullptr ? ((*collections).*which).items : std::vector<Example>();
    }
}

std::wstring readWideFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    // An unreadable or missing file gives an empty text and therefore no examples.
    if (! in)
        return {};

    const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    return toWideUpToInvalid (bytes);
}

std::wstring trim (const std::wstring& text)
{
    // The default-constructed locale is the global one, so what counts as space follows the
    // program's current global locale.
    const auto& ctype = std::use_facet<std::ctype<wchar_t>> (std::locale());
    size_t start = 0, end = text.size();

    while (start < end && ctype.is (std::ctype_base::space, text[start]))
        ++start;
    while (end > start && ctype.is (std::ctype_base::space, text[end - 1]))
        --end;

    return text.substr (start, end - start);
}

Examples::Examples (const std::string& fileName)
{
    readText (readWideFile (getResourcePath (fileName)));
}

// Only line feeds split lines, so a carriage return stays at the end of a CRLF line. A final line
// without a line feed is still read.
void Examples::readText (const std::wstring& text)
{
    size_t lineStart = 0;

    for (;;)
    {
        const auto lineEnd = text.find (L'\n', lineStart);
        if (lineEnd == std::wstring::npos)
        {
            if (lineStart < text.size())
                readLine (text.substr (lineStart));
            return;
        }

        readLine (text.substr (lineStart, lineEnd - lineStart));
        lineStart = lineEnd + 1;
    }
}

void Examples::closeOpenProperty()
{
    // currentValue is stored only under an open name. Otherwise the collected lines are discarded.
    if (! currentName.empty())
        properties.emplace (currentName, currentValue);

    currentName.clear();
    currentValue.clear();
}

void Examples::readLine (const std::wstring& line)
{
    if (startsWith (line, L"TITLE:"))
    {
        // Clearing here drops any unclosed code: lines after CODE: but before a TITLE: line are
        // lost.
        properties.emplace ("title", trim (restAfter (line, L"TITLE:")));
        currentName.clear();
        currentValue.clear();
    }
    else if (startsWith (line, L"PAR:"))
    {
        properties.emplace ("parameter", trim (restAfter (line, L"PAR:")));
        currentName.clear();
        currentValue.clear();
    }
    else if (startsWith (line, L"CODE:"))
    {
        // Text after "CODE:" on the same line is ignored; the value starts with the next line.
        currentName = "code";
        currentValue.clear();
    }
    else if (startsWith (line, L"$CODE"))
    {
        if (currentName == "code")
            closeOpenProperty();
        else
            std::cerr << "end tag mismatches property named \"" << currentName << "\"" << std::endl;
    }
    else if (startsWith (line, L"$$"))
    {
        // A $$ line also stores code whose $CODE line is missing.
        closeOpenProperty();

        Example example;
        if (auto title = properties.find ("title"); title != properties.end())
            example.title = toUtf8 (title->second);
        if (auto code = properties.find ("code"); code != properties.end())
            example.code = code->second;

        const auto parameters = properties.equal_range ("parameter");
        for (auto p = parameters.first; p != parameters.second; ++p)
            example.parameters.push_back (p->second);

        items.push_back (std::move (example));
        properties.clear();
    }
    else
    {
        // Every collected line ends with a line feed, so stored code ends with one too. Lines
        // outside a code property collect here as well and are dropped by the next tag.
        currentValue += line;
        currentValue += L'\n';
    }
}

void loadExamples()
{
    // The four files are read into a fresh object before it is assigned, so a getter sees either
    // no collections or all four.
    auto loaded = std::make_shared<Collections>();
    loaded->lsystem = Examples ("examples-lsystem.txt");
    loaded->grammar = Examples ("examples-grammar.txt");
    loaded->markov = Examples ("examples-markov.txt");
    loaded->program = Examples ("examples-program.txt");
    collections = loaded;
}

std::vector<Example> getLSystemExamples() { return itemsOf (&Collections::lsystem); }
std::vector<Example> getGrammarExamples() { return itemsOf (&Collections::grammar); }
std::vector<Example> getMarkovExamples()  { return itemsOf (&Collections::markov); }
std::vector<Example> getProgramExamples() { return itemsOf (&Collections::program); }

} // namespace scrivola
