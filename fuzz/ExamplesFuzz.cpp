// The examples loader on any text, as read from an examples file.
#include "FuzzInput.h"

#include "modes/Examples.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    if (! scrivola::isValidUtf8 (bytes))
        return 0;

    scrivola::Examples examples;
    examples.readText (scrivola::toWide (bytes));
    return 0;
}
