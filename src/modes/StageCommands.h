// The OSC addresses that drive Scrivola from outside, for the window and for
// scrivola-cli alike: /scrivola/run, /scrivola/stop, /scrivola/example MODE INDEX
// and /scrivola/key CODE. Every other address belongs to the running script.
// Covered by tests/modes/OscTest.cpp.
#pragma once

#include "core/ScriptMessage.h"

namespace scrivola
{

struct StageCommand
{
    enum class Kind
    {
        run,        // Run, restarting a running script
        stop,       // Stop
        example,    // load example `index` of `mode` (and run it, in a program)
        key,        // `keyCode`, as a key press in the show window
        forScript,  // the message goes to the script's message handler
        malformed   // one of our addresses with arguments that do not fit it
    };

    Kind kind = Kind::forScript;
    int mode = 0;    // a mode number (core/Runner.h)
    int index = 0;
    int keyCode = 0;
};

/** What the message asks for. MODE is a mode's name as scrivola-cli spells it
    (markov, grammar, lsystem, program, methods) or its number; numbers may come as
    integers or floats, as tools send them. */
StageCommand readStageCommand (const ScriptMessage& message);

} // namespace scrivola
