#include "core/SettingsText.h"

#include "core/TextConversion.h"

#include <juce_core/juce_core.h>

namespace scrivola
{

namespace
{
    bool startsAt (const std::string& text, std::size_t position, const char* prefix)
    {
        return text.compare (position, std::char_traits<char>::length (prefix), prefix) == 0;
    }

    // The end of a tag that opens at position: the '>' outside its quoted attribute
    // values, or a '<' before it, which the settings never hold there (it is written
    // "&lt;"), so that every '<' starts a tag for this measure as for the XML reader.
    std::size_t tagEnd (const std::string& text, std::size_t position)
    {
        char quote = 0;
        for (auto i = position; i < text.size(); ++i)
        {
            const char c = text[i];
            if (c == '<')
                return i;
            if (quote != 0)
                quote = c == quote ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                return i;
        }
        return std::string::npos;
    }

    // The nesting and the number of elements, counted in one pass without recursion.
    std::string structureProblem (const std::string& text)
    {
        int depth = 0, elements = 0;
        for (auto position = text.find ('<'); position != std::string::npos; position = text.find ('<', position))
        {
            std::size_t end = std::string::npos;
            if (startsAt (text, position, "<!--"))
            {
                end = text.find ("-->", position + 4);
                end = end == std::string::npos ? end : end + 2;
            }
            else if (startsAt (text, position, "<![CDATA["))
            {
                end = text.find ("]]>", position + 9);
                end = end == std::string::npos ? end : end + 2;
            }
            else if (startsAt (text, position, "<?"))
            {
                // The XML reader loops for ever on some processing instructions among
                // elements ("<P><?a?>></P>"); the settings have one only, the declaration.
                if (elements > 0)
                    return "it holds a processing instruction among its elements";
                end = text.find ("?>", position + 2);
                end = end == std::string::npos ? end : end + 1;
            }
            else if (startsAt (text, position, "<!"))
            {
                return "it holds a document type or entity declaration";
            }
            else
            {
                end = tagEnd (text, position + 1);
                if (end != std::string::npos && text[end] == '<')
                    return "a tag holds a '<'";
                if (end != std::string::npos)
                {
                    const bool closes = text[position + 1] == '/';
                    if (closes && --depth < 0)
                        return "it closes an element it never opened";
                    if (! closes && text[end - 1] != '/' && ++depth > maxSettingsDepth)
                        return "its elements are nested deeper than " + std::to_string (maxSettingsDepth);
                    if (! closes && ++elements > maxSettingsElements)
                        return "it holds more than " + std::to_string (maxSettingsElements) + " elements";
                }
            }
            if (end == std::string::npos)
                return "it ends inside a tag";
            position = end + 1;
        }
        return depth == 0 ? std::string() : "an element is not closed";
    }
}

std::string settingsTextProblem (const std::string& text)
{
    if (text.size() > maxSettingsBytes)
        return "it is larger than " + std::to_string (maxSettingsBytes >> 20) + " MB";

    // The toolkit decodes bytes that are not UTF-8 past where they end.
    if (! isValidUtf8 (text))
        return "it is not UTF-8 text";
    if (auto problem = structureProblem (text); ! problem.empty())
        return problem;

    juce::XmlDocument document (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
    const auto xml = document.getDocumentElement();
    if (xml == nullptr)
        return "it is not XML: " + document.getLastParseError().toStdString();
    if (! xml->hasTagName ("PROPERTIES"))
        return "its outer element is not PROPERTIES";

    // The settings store writes a value's elements out again on one line, which the
    // toolkit cannot do for some of them; the app keeps no value as elements.
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        for (auto* child : value->getChildIterator())
            if (! child->isTextElement())
                return "a value holds elements";
    return {};
}

} // namespace scrivola
