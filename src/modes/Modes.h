// The five modes, each a runner over its engine, made by mode number.
#pragma once

#include "core/Runner.h"

#include <memory>

namespace scrivola
{

/** A new runner of the class that drives the given mode number; null for an unknown mode. */
std::shared_ptr<Runner> createRunner (int mode);

} // namespace scrivola
