#include "cli/Cli.h"

#include "core/TextConversion.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace cli
{

Arguments::Arguments (std::vector<std::string> w) : words (std::move (w)) {}

bool Arguments::takeFlag (const std::string& name)
{
    const auto found = std::find (words.begin(), words.end(), name);
    if (found == words.end())
        return false;

    words.erase (found);
    return true;
}

std::optional<std::string> Arguments::takeOption (const std::string& name)
{
    const auto found = std::find (words.begin(), words.end(), name);
    if (found == words.end())
        return std::nullopt;

    if (found + 1 == words.end())
        throw UsageError ("option " + name + " needs a value");

    std::string value = *(found + 1);
    words.erase (found, found + 2);
    return value;
}

std::optional<unsigned int>& givenSeed()
{
    static std::optional<unsigned int> seed;
    return seed;
}

long parseInteger (const std::string& text, const std::string& what)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol (text.c_str(), &end, 10);

    if (text.empty() || *end != '\0' || errno == ERANGE)
        throw UsageError (what + " takes a whole number (was: " + text + ")");

    return value;
}

long Arguments::takeInteger (const std::string& name, long defaultValue, long minimum, long maximum)
{
    const auto text = takeOption (name);
    if (! text)
        return defaultValue;

    const long value = parseInteger (*text, name);
    if (value < minimum || value > maximum)
        throw UsageError (name + " must be from " + std::to_string (minimum) + " to "
                          + std::to_string (maximum) + " (was: " + *text + ")");
    return value;
}

double Arguments::takeNumber (const std::string& name, double defaultValue)
{
    const auto text = takeOption (name);
    if (! text)
        return defaultValue;

    char* end = nullptr;
    const double value = std::strtod (text->c_str(), &end);
    if (text->empty() || *end != '\0')
        throw UsageError (name + " takes a number (was: " + *text + ")");
    return value;
}

std::vector<std::string> Arguments::positionals() const
{
    for (const auto& word : words)
        if (word.size() > 1 && word[0] == '-')
            throw UsageError ("unknown option " + word);

    return words;
}

std::string Arguments::takeFileArgument() const
{
    const auto rest = positionals();
    if (rest.size() > 1)
        throw UsageError ("too many arguments: " + rest[1]);
    return rest.empty() ? "-" : rest.front();
}

std::string readInput (const std::string& fileOrDash)
{
    std::string bytes;

    if (fileOrDash == "-")
    {
        bytes.assign (std::istreambuf_iterator<char> (std::cin), std::istreambuf_iterator<char>());
    }
    else
    {
        std::error_code error;
        if (std::filesystem::is_directory (fileOrDash, error))
            throw UsageError ("cannot read " + fileOrDash + ": it is a folder");

        std::ifstream in (fileOrDash, std::ios::binary);
        if (! in)
            throw UsageError ("cannot read " + fileOrDash);
        try
        {
            bytes.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
        }
        catch (const std::ios_base::failure&)
        {
            throw UsageError ("cannot read " + fileOrDash);
        }
        if (in.bad())
            throw UsageError ("cannot read " + fileOrDash);
    }

    if (! scrivola::isValidUtf8 (bytes))
        throw UsageError ((fileOrDash == "-" ? std::string ("standard input") : fileOrDash) + " is not valid UTF-8");

    return bytes;
}

void writeOutput (const std::string& text)
{
    std::cout.write (text.data(), static_cast<std::streamsize> (text.size()));
    std::cout.flush();
}

void writeError (const std::string& text)
{
    std::cerr.write (text.data(), static_cast<std::streamsize> (text.size()));
    std::cerr.flush();
}

} // namespace cli
