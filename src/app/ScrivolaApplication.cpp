/*
 * Starts and ends the application: it sets the look and feel, creates the main window and opens
 * the file named on the command line, sends a system quit through the window's question, and shows
 * an unhandled exception in an alert.
 */
#include "app/ScrivolaApplication.h"

#include "app/MainWindow.h"

#include <csignal>

ScrivolaApplication::ScrivolaApplication() = default;
ScrivolaApplication::~ScrivolaApplication() = default;

juce::File fileFromCommandLine (const juce::StringArray& arguments, const juce::File& workingFolder)
{
    // The first non-empty argument that does not start with '-' wins: {"--verbose", "notes.txt"}
    // gives notes.txt in the working folder.
    for (const auto& argument : arguments)
        if (argument.isNotEmpty() && ! argument.startsWithChar ('-'))
            return workingFolder.getChildFile (argument);
    // An empty File means no file was named; initialise compares against it.
    return {};
}

void ScrivolaApplication::initialise (const juce::String&)
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    // Beyond a file-size limit, writes then fail and exports report it, rather than the
    // signal ending the app with the work unsaved.
    std::signal (SIGXFSZ, SIG_IGN);
    mainWindow = std::make_unique<MainWindow> (getApplicationName());

    // The parameters one by one from argv, so that any file name survives unquoted.
    const auto file = fileFromCommandLine (getCommandLineParameterArray(), juce::File::getCurrentWorkingDirectory());
    if (file != juce::File())
        mainWindow->openCodeFile (file);
}

void ScrivolaApplication::shutdown()
{
    // The window goes before the look and feel is cleared, since it draws with it.
    mainWindow.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void ScrivolaApplication::systemRequestedQuit()
{
    // With no window there is nothing to ask; otherwise quit waits for the window's callback.
    if (mainWindow == nullptr)
        quit();
    else
        mainWindow->askToQuit ([] { quit(); });
}

juce::String describeException (const std::exception* exception, const juce::String& sourceFilename, int lineNumber)
{
    juce::String report;
    if (exception != nullptr)
        report << exception->what() << "\n";
    // Gives, for example, "bad alloc", a line break, then "in file: "x.cpp" at line number: 12".
    report << "in file: \"" << sourceFilename << "\" at line number: " << lineNumber;
    return report;
}

void ScrivolaApplication::unhandledException (const std::exception* exception, const juce::String& sourceFilename, int lineNumber)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Exception",
                                            describeException (exception, sourceFilename, lineNumber), "");
}
