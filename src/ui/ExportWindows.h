// What the app shows while an export works: the "Exporting" alert around an
// image export and the modal "Exporting..." window of a movie export.
// Covered by tests/modes/LSystemRunnerTest.cpp and tests/modes/ExportTest.cpp.
#pragma once

#include "core/Runner.h"
#include "modes/RunService.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace scrivola
{

/** Time the "Exporting" alert gets to appear before the export blocks the message thread. */
constexpr int imageExportAlertPaintDelayMs = 100;

/** Shows the "Exporting" alert, calls writeImage once the alert is up and tells the
    user when the image was not saved. Returns at once. */
void exportImageBehindAlert (std::function<juce::Result()> writeImage);

/** Watches an export that a worker process makes: a modal "Exporting..." window with
    what has been written so far and Cancel, which calls cancel (from another thread);
    once the export has ended, a warning when nothing was written. start is called at
    once with the reports that the export gives. A drawing's export (isMovie false)
    shows no frames and warns as the image alert does. */
void watchWorkerExport (bool isMovie, std::function<void (RunService::ExportReports)> start, std::function<void()> cancel);

/** Gives a runner the app's export windows: the alert for L-system images, the
    "Exporting..." window for program movies. Other runners have no export. */
void attachExportWindows (Runner& runner);

} // namespace scrivola
