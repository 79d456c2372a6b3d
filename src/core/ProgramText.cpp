#include "core/ProgramText.h"

#include "core/Runner.h"

namespace scrivola
{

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
            program += L"local results = grammar [[\n" + code + L"]]\n" + L"showAndSpeak(results, 5)";
            break;

        case lsystemMode:
            program += L"local results = LSystem([[\n" + code + L"]], [[\n" + text + L"]])\n" + L"showAndSpeak(results, 5)";
            break;

        case methodsMode:
            // One show call per line; only double quotes are escaped.
            program += L"show(\"";
            for (auto c : text)
            {
                if (c == L'"')
                    program += L"\\\"";
                else if (c == L'\n')
                    program += L"\", 1)\nshow(\"";
                else
                    program += c;
            }
            program += L"\", 1)\n";
            break;

        default:
            break;
    }

    return program;
}

} // namespace scrivola
