#include "core/ProgramText.h"

#include "core/Runner.h"

namespace scrivola
{

namespace
{
    /** The closing long bracket "]", n times "=", "]" of the lowest level n at which a long
        string holding the text ends right after it: the text contains no such bracket,
        nor does one start inside the text and end in the closing bracket itself. */
    std::wstring closingBracketFor (const std::wstring& text)
    {
        for (std::wstring equals;; equals += L'=')
        {
            const auto closing = L"]" + equals + L"]";
            if ((text + closing).find (closing) == text.size())
                return closing;
        }
    }

    std::wstring openingBracketFor (const std::wstring& closing)
    {
        return L"[" + closing.substr (1, closing.size() - 2) + L"[";
    }

    /** The text as a Lua long string that ends with the given closing bracket. Lua drops a
        line feed right after the opening bracket, so one is written there: the text keeps
        a line feed of its own at its start. */
    std::wstring longString (const std::wstring& text, const std::wstring& closing)
    {
        return openingBracketFor (closing) + L"\n" + text + closing;
    }
}

std::wstring makeProgramText (const std::wstring& code, const std::wstring& text, int mode)
{
    std::wstring program = L"-- copy this to Program mode to execute there\n"
                           L"screen(1920, 1080)\n"
                           L"color(\"black\")\n"
                           L"background(\"white\")\n"
                           L"size(30)\n"
                           L"center()\n";

    switch (mode)
    {
        case grammarMode:
            program += L"local results = grammar " + longString (code, closingBracketFor (code)) + L"\n"
                     + L"showAndSpeak(results, 5)";
            break;

        case lsystemMode:
            program += L"local results = LSystem(" + longString (code, closingBracketFor (code)) + L", "
                     + longString (text, closingBracketFor (text)) + L")\n" + L"showAndSpeak(results, 5)";
            break;

        case methodsMode:
        {
            // One show call per line (a line feed, a carriage return or both end a line),
            // each line a long string, so that no character needs an escape.
            const auto showLine = [] (const std::wstring& line)
            {
                const auto closing = closingBracketFor (line);
                return L"show(" + openingBracketFor (closing) + line + closing + L", 1)\n";
            };

            std::wstring line;
            for (size_t i = 0; i < text.size(); ++i)
            {
                const auto c = text[i];
                if (c == L'\r' || c == L'\n')
                {
                    program += showLine (line);
                    line.clear();
                    if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
                        ++i;
                }
                else
                {
                    line += c;
                }
            }
            program += showLine (line);
            break;
        }

        default:
            break;
    }

    return program;
}

} // namespace scrivola
