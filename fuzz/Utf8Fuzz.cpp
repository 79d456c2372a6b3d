// The UTF-8 conversions: valid text survives the round trip, and the replacement of
// invalid sequences always gives valid text.
#include "FuzzInput.h"

#include "engines/program/LuaProgram.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    if (scrivola::isValidUtf8 (bytes) && scrivola::toUtf8 (scrivola::toWide (bytes)) != bytes)
        __builtin_trap();

    const auto replaced = scrivola::replaceInvalidUtf8 (bytes);
    if (! scrivola::isValidUtf8 (replaced))
        __builtin_trap();
    return 0;
}
