/*
 * Shows a modal "Exporting..." window while a Lua program exports. watch makes a watcher whose
 * thread polls the program every 20 ms for frames and seconds written, and asks the program to
 * stop when Cancel is pressed. exportEnded stays silent after a written movie and otherwise warns
 * with the errors given.
 */
#include "ui/ExportProgressWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace scrivola
{

namespace
{
    // The window's own thread only watches the export worker: it shows the frames
    // written and, when the user cancels, asks the worker to stop.
    class Watcher : public juce::ThreadWithProgressWindow
    {
    public:
        explicit Watcher (LuaProgram& programToWatch)
            : juce::ThreadWithProgressWindow ("Exporting...", false, true, ExportProgressWindow::cancelTimeoutMs),
              program (programToWatch)
        {
        }

        void run() override
        {
            while (program.isWorking())
            {
                if (threadShouldExit())
                {
                    // Returning right after the request closes the window without waiting for the
                    // program to stop working.
                    program.requestStop();
                    return;
                }

                setStatusMessage (juce::String (program.getExportedFrames()) + " frames, "
                                  + juce::String (program.getExportedSeconds(), 1)
                                  + " seconds");
                wait (20);
            }
        }

    private:
        LuaProgram& program;
    };
}

void ExportProgressWindow::watch (LuaProgram& program)
{
    Watcher watcher (program);
    // The watcher is a local, so this call must block while the window is up and its loop runs.
    watcher.runThread();
}

void ExportProgressWindow::exportEnded (bool movieWritten, const std::string& errors)
{
    if (movieWritten)
        return;

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Export",
                                            "Nothing was written.\n\n" + juce::String::fromUTF8 (errors.c_str()));
}

} // namespace scrivola
