// The 24 script functions, each called inside pcall with values decoded from the input,
// in a script that the Lua host runs with its memory cap on; a stop request ends any
// script still running after a short time, as a second Run would.
#include "FuzzInput.h"

#include "engines/grammar/Grammar.h"
#include "engines/program/LuaProgram.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const char* const functionNames[] = {
    "print", "screen", "show", "showAndSpeak", "addText", "removeText", "clear", "color",
    "background", "left", "right", "center", "position", "randomPosition", "rotation",
    "randomRotation", "size", "wait", "speak", "onKey", "waitForKey", "forever", "grammar", "LSystem",
};
constexpr unsigned functionCount = sizeof (functionNames) / sizeof (functionNames[0]);

// Calls per script and arguments per call: enough to combine the functions.
constexpr unsigned maxCalls = 16;
constexpr unsigned maxArguments = 4;

// A script still running after this long is stopped.
constexpr int runMs = 100;

class SilentContext : public scrivola::RunContext
{
public:
    void changeOutput (const std::string&) override {}
    void setErrors (const std::string&) override {}
    void changeShowSize (float, float) override {}
    void speak (std::string) override {}
};

/** Every byte as a decimal escape: any bytes make a valid literal. */
std::string luaLiteral (const std::string& bytes)
{
    std::string literal = "\"";
    for (unsigned char byte : bytes)
        literal += "\\" + std::to_string (byte);
    return literal + "\"";
}

std::string takeValue (fuzz::Input& input)
{
    switch (input.takeByte() % 7)
    {
        case 0: return "nil";
        case 1:
        {
            // Small whole numbers most of the time, any float otherwise (NaN, infinities, huge values).
            const unsigned kind = input.takeByte();
            if (kind < 200)
                return std::to_string (static_cast<int> (input.takeByte()) - 64);
            uint32_t bits = 0;
            for (int i = 0; i < 4; ++i)
                bits = (bits << 8) | input.takeByte();
            float value;
            std::memcpy (&value, &bits, sizeof (value));
            if (std::isnan (value))
                return "(0/0)";
            if (std::isinf (value))
                return value > 0 ? "math.huge" : "-math.huge";
            char text[64];
            std::snprintf (text, sizeof (text), "%.9g", static_cast<double> (value));
            return text;
        }
        case 2: return input.takeByte() % 2 == 0 ? "true" : "false";
        case 3: return "function() print('key') end";
        case 4: return "{}";
        case 5: return "string.rep('ab', " + std::to_string (input.takeByte() * 4096) + ")";
        default:
        {
            std::string bytes;
            for (unsigned length = input.takeByte() % 32; length > 0; --length)
                bytes += static_cast<char> (input.takeByte());
            return luaLiteral (bytes);
        }
    }
}
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz::Input input (data, size);
    std::string script;
    for (unsigned call = 0; call < maxCalls && input.takeByte() != 0; ++call)
    {
        script += "pcall(";
        script += functionNames[input.takeByte() % functionCount];
        for (unsigned argument = input.takeByte() % (maxArguments + 1); argument > 0; --argument)
            script += ", " + takeValue (input);
        script += ")\n";
    }

    SilentContext context;
    scrivola::LuaProgram program;
    program.code = script;
    program.start (&context);
    if (! program.waitForEnd (runMs) && ! program.stopAndWait (scrivola::LuaProgram::runStopTimeoutMs))
        __builtin_trap(); // a script the stop request cannot end
    return 0;
}
