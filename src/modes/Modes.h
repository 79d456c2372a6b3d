// The five modes, each a runner over its engine, made by mode number.
#pragma once

#include "core/Runner.h"

#include <memory>

namespace scrivola
{

/** A new runner of the class that drives the given mode number; null for an unknown mode. */
std::shared_ptr<Runner> createRunner (int mode);

/** The show window's drawing of the modes whose result is plain text (Markov,
    Methods, Grammar): the text in black on white, wrapped to the window, as much
    of it as fits. */
DrawFunction drawResultsText();

} // namespace scrivola
