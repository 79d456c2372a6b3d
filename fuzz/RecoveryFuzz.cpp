// The reading of a recovery file on any bytes.
#include "FuzzInput.h"

#include "app/WorkRecovery.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (const auto work = readWork (std::string (reinterpret_cast<const char*> (data), size)))
        describeWork (*work); // what was read is written again
    return 0;
}
