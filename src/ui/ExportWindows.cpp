/*
 * Presents exports to the user. An image export shows an alert and runs the write in a timer
 * callback a little later, so that the alert can paint first. A worker's export shares one
 * ExportState between its report callbacks, which only store into atomics, and a progress window
 * whose thread polls that state every 20 ms until the export has ended or is cancelled.
 * attachExportWindows chooses the presenter by the runner's concrete type.
 */
#include "ui/ExportWindows.h"

#include "modes/LSystemRunner.h"
#include "modes/ProgramRunner.h"
#include "ui/ExportProgressWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace scrivola
{

void exportImageBehindAlert (std::function<juce::Result()> writeImage)
{
    // Shared ownership keeps the alert alive inside the timer callback after this function has
    // returned.
    auto alert = std::make_shared<juce::AlertWindow> ("Exporting", "Exporting image...",
                                                      juce::MessageBoxIconType::InfoIcon);
    // The alert is not run in a blocking loop, so the function returns at once and the message
    // loop can paint it during the delay.
    alert->enterModalState (false);

    juce::Timer::callAfterDelay (imageExportAlertPaintDelayMs, [writeImage = std::move (writeImage), alert]
    {
        const auto result = writeImage();

        // The alert is closed before any failure message appears, so the two are never shown
        // together.
        alert->exitModalState (1);
        alert->setVisible (false);

        if (result.failed())
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::WarningIcon)
                                              .withTitle ("Image Not Saved")
                                              .withMessage ("The image was not saved: " + result.getErrorMessage() + ".")
                                              .withButton ("OK"),
                                          nullptr);
    });
}

namespace
{
    // What a worker's export has reported, shared by its reports and the window.
    struct ExportState
    {
        std::atomic<long long> frames { 0 };
        std::atomic<double> seconds { 0.0 };
        // While this is below zero the worker is still measuring, and the opening status message
        // stays.
        std::atomic<double> drawn { -1.0 }; // a drawing's glyphs: none reported yet
        std::atomic<bool> hasEnded { false };
        std::atomic<bool> wasCancelled { false }; // by the user, who needs no warning then
    };

    class WorkerExportWatcher : public juce::ThreadWithProgressWindow
    {
    public:
        WorkerExportWatcher (bool movie, std::shared_ptr<ExportState> watched, std::function<void()> cancelExport)
            : juce::ThreadWithProgressWindow ("Exporting...", false, true, cancelWaitMs),
              isMovie (movie), state (std::move (watched)), cancel (std::move (cancelExport))
        {
            // A drawing's export starts on this message, which stays until the first drawing
            // report arrives.
            if (! isMovie)
                setStatusMessage (juce::String::fromUTF8 ("Measuring the drawing\xe2\x80\xa6"));
        }

        void run() override
        {
            while (! state->hasEnded)
            {
                if (threadShouldExit())
                {
                    // This is set before cancel is called, so an ended report that follows finds
                    // it and shows no warning.
                    state->wasCancelled = true;
                    cancel();
                    return;
                }
                if (isMovie)
                    setStatusMessage (juce::String (state->frames.load()) + " frames, "
                                      + juce::String (state->seconds.load(), 1) + " seconds");
                else
                    showDrawingProgress (state->drawn);
                wait (20);
            }
        }

    private:
        // In words only: the window's progress bar reads its value on the message thread
        // without a lock, while its status message is handed over under one.
        void showDrawingProgress (double drawn)
        {
            if (drawn < 0)
                return; // still measuring
            // For example, drawn 0.456 shows "Drawing the glyphs: 46%", and drawn 1 or more shows
            // the writing message.
            setStatusMessage (drawn < 1 ? "Drawing the glyphs: " + juce::String (juce::roundToInt (drawn * 100)) + "%"
                                        : juce::String::fromUTF8 ("Writing the file\xe2\x80\xa6"));
        }

        // The watcher only watches: it ends at once when asked.
        static constexpr int cancelWaitMs = 1000;

        bool isMovie;
        std::shared_ptr<ExportState> state;
        std::function<void()> cancel;
    };

    void warnNothingWritten (bool isMovie, const std::string& errors)
    {
        // trimEnd drops trailing line breaks, so the closing period comes right after the text.
        const auto text = juce::String::fromUTF8 (errors.c_str()).trimEnd();
        if (isMovie)
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Export", "Nothing was written.\n\n" + text);
        else
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::WarningIcon)
                                              .withTitle ("Image Not Saved")
                                              .withMessage ("The image was not saved: " + text + ".")
                                              .withButton ("OK"),
                                          nullptr);
    }
}

void watchWorkerExport (bool isMovie, std::function<void (RunService::ExportReports)> start, std::function<void()> cancel)
{
    auto state = std::make_shared<ExportState>();
    RunService::ExportReports reports;
    // Each report only stores into the shared atomics, so the worker's thread can call it without
    // touching the UI.
    reports.progress = [state] (long long frames, double seconds)
    {
        state->frames = frames;
        state->seconds = seconds;
    };
    reports.drawingProgress = [state] (double drawn) { state->drawn = drawn; };
    reports.ended = [state, isMovie] (bool written, const std::string& errors)
    {
        state->hasEnded = true;
        // The ended report may arrive on another thread, so the warning is posted to the message
        // thread with copies of isMovie and errors.
        if (! written && ! state->wasCancelled)
            juce::MessageManager::callAsync ([isMovie, errors] { warnNothingWritten (isMovie, errors); });
    };
    // start runs before the watcher, so the reports are already in place when the window blocks.
    start (std::move (reports));

    WorkerExportWatcher watcher (isMovie, state, std::move (cancel));
    // This blocks until the state has ended or Cancel has been handled; the reports keep the state
    // alive through their shared pointers.
    watcher.runThread();
}

void attachExportWindows (Runner& runner)
{
    // A runner that matches neither type is left unchanged.
    if (auto* lsystem = dynamic_cast<LSystemRunner*> (&runner))
        lsystem->setExportPresenter (exportImageBehindAlert);
    else if (auto* program = dynamic_cast<ProgramRunner*> (&runner))
        program->setExportMonitor (std::make_shared<ExportProgressWindow>());
}

} // namespace scrivola
