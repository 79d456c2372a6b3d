// The restore step on any field values: checkMaking either refuses them with a
// message or gives what the window's controls take, which must then convert and
// print without fault.
#include "FuzzInput.h"

#include "modes/Making.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz::Input input (data, size);
    const auto present = input.takeByte(); // which optional fields the file stores
    scrivola::StoredMaking stored;
    stored.mode = input.takeText();
    if (present & 1) stored.angle = input.takeText();
    if (present & 2) stored.deviation = input.takeText();
    if (present & 4) stored.seed = input.takeText();
    stored.code = input.takeText();
    stored.text = input.takeRest();

    const auto checked = scrivola::checkMaking (stored);
    if (checked.making.has_value() == ! checked.problem.empty())
        __builtin_trap();
    if (! checked.making)
        return 0;

    const auto& making = *checked.making;
    if ((making.angle && ! std::isfinite (*making.angle)) || (making.deviation && ! std::isfinite (*making.deviation))
        || (making.mode != "lsystem" && making.mode != "program"))
        __builtin_trap();
    scrivola::toWide (making.code);
    scrivola::toWide (making.text);
    if (! scrivola::isValidUtf8 (scrivola::formatMaking (making)))
        __builtin_trap();
    return 0;
}
