// The reading of an export from any bytes: a PNG's text chunks or a movie's tags
// (FFmpeg's QuickTime reader on the bytes in memory), then the check of the making
// they store. A making that comes back is fit to restore and to print.
#include "FuzzInput.h"

#include "modes/Making.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    const auto reading = scrivola::readExportMaking (in);
    if (reading.making.has_value())
    {
        const auto& making = *reading.making;
        if (! reading.isExport || ! scrivola::isValidUtf8 (making.code) || ! scrivola::isValidUtf8 (making.text)
            || (making.angle && ! std::isfinite (*making.angle)))
            __builtin_trap();
        scrivola::formatMaking (making);
    }
    return 0;
}
