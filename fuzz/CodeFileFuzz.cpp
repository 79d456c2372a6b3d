// The code-file reader on any bytes in a file.
#include "FuzzInput.h"

#include "app/CodeFiles.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const juce::TemporaryFile file (".txt");
    file.getFile().replaceWithData (data, size);
    juce::String text;
    readCodeFile (file.getFile(), text);
    return 0;
}
