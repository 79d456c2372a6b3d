#include "modes/Making.h"

#include "core/Version.h"
#include "engines/lsystem/PngWriter.h"
#include "platform/VideoExporter.h"

#include <cstdlib>
#include <sstream>

namespace scrivola
{

namespace
{
    // The keywords in the files; "Software" is the PNG's own keyword for the maker.
    const std::string software = "Software", modeKey = "Scrivola mode", codeKey = "Scrivola code",
                      textKey = "Scrivola text", angleKey = "Scrivola angle",
                      deviationKey = "Scrivola deviation", seedKey = "Scrivola seed";

    // How a movie's description begins and names its seed.
    constexpr const char* movieSignature = "Made with Scrivola ";
    const std::string seedNote = "; seed ";

    // The shortest decimal form that reads back as the same number (0.3, not 0.29999999999999999).
    std::string number (double value)
    {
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

bool Making::operator== (const Making& other) const
{
    return mode == other.mode && code == other.code && text == other.text && angle == other.angle
        && deviation == other.deviation && seed == other.seed;
}

NamedTexts describeMaking (const Making& making)
{
    NamedTexts texts { { software, std::string ("Scrivola ") + version }, { modeKey, making.mode }, { codeKey, making.code } };
    if (! making.text.empty())
        texts.emplace_back (textKey, making.text);
    if (making.angle)
        texts.emplace_back (angleKey, number (*making.angle));
    if (making.deviation)
        texts.emplace_back (deviationKey, number (*making.deviation));
    if (making.seed)
        texts.emplace_back (seedKey, std::to_string (*making.seed));
    return texts;
}

std::optional<Making> readMaking (const NamedTexts& texts)
{
    Making making;
    bool hasMode = false;
    for (const auto& [key, value] : texts)
    {
        if (key == modeKey)           { making.mode = value; hasMode = true; }
        else if (key == codeKey)      making.code = value;
        else if (key == textKey)      making.text = value;
        else if (key == angleKey)     making.angle = std::strtod (value.c_str(), nullptr);
        else if (key == deviationKey) making.deviation = std::strtod (value.c_str(), nullptr);
        else if (key == seedKey)      making.seed = static_cast<unsigned int> (std::strtoul (value.c_str(), nullptr, 10));
    }

    if (! hasMode || (making.mode != "lsystem" && making.mode != "program"))
        return std::nullopt;
    return making;
}

NamedTexts movieTagsOf (const Making& making)
{
    auto description = std::string (movieSignature) + version + " in the Program mode";
    if (making.seed)
        description += seedNote + std::to_string (*making.seed);
    return { { "comment", making.code }, { "description", description } };
}

std::optional<Making> readMovieMaking (const NamedTexts& tags)
{
    Making making;
    making.mode = "program";
    bool ours = false;
    for (const auto& [key, value] : tags)
    {
        if (key == "comment")
            making.code = value;
        else if (key == "description" && value.rfind (movieSignature, 0) == 0)
        {
            ours = true;
            if (const auto seedAt = value.find (seedNote); seedAt != std::string::npos)
                making.seed = static_cast<unsigned int> (std::strtoul (value.c_str() + seedAt + seedNote.size(), nullptr, 10));
        }
    }
    return ours ? std::optional<Making> (making) : std::nullopt;
}

std::optional<Making> readExportMaking (const std::string& path)
{
    const juce::File file (juce::String::fromUTF8 (path.c_str()));
    if (auto making = readMaking (readPngText (file)))
        return making;
    return readMovieMaking (readMovieTags (path));
}

std::string formatMaking (const Making& making)
{
    std::ostringstream out;
    out << "mode: " << making.mode << "\n";
    if (making.angle)
        out << "angle: " << number (*making.angle) << "\n";
    if (making.deviation)
        out << "deviation: " << number (*making.deviation) << "\n";
    if (making.seed)
        out << "seed: " << *making.seed << "\n";
    out << "code:\n" << making.code;
    if (! making.code.empty() && making.code.back() != '\n')
        out << "\n";
    if (! making.text.empty())
        out << "text:\n" << making.text << "\n";
    return out.str();
}

} // namespace scrivola
