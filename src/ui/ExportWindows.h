// What the app shows while an export works: the "Exporting" alert around an
// image export and the modal "Exporting..." window of a movie export.
// Covered by tests/core/LSystemRunnerTest.cpp and tests/core/ExportTest.cpp.
#pragma once

#include "core/Runner.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace scrivola
{

/** Time the "Exporting" alert gets to appear before the export blocks the message thread. */
constexpr int imageExportAlertPaintDelayMs = 100;

/** Shows the "Exporting" alert, calls writeImage once the alert is up and tells the
    user when the image was not saved. Returns at once. */
void exportImageBehindAlert (std::function<juce::Result()> writeImage);

/** Gives a runner the app's export windows: the alert for L-system images, the
    "Exporting..." window for program movies. Other runners have no export. */
void attachExportWindows (Runner& runner);

} // namespace scrivola
