#include "app/ScrivolaApplication.h"

#include "app/MainWindow.h"

ScrivolaApplication::ScrivolaApplication() = default;
ScrivolaApplication::~ScrivolaApplication() = default;

void ScrivolaApplication::initialise (const juce::String&)
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void ScrivolaApplication::shutdown()
{
    mainWindow.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void ScrivolaApplication::systemRequestedQuit()
{
    if (mainWindow == nullptr || mainWindow->confirmQuit())
        quit();
}

juce::String describeException (const std::exception* exception, const juce::String& sourceFilename, int lineNumber)
{
    juce::String report;
    if (exception != nullptr)
        report << exception->what() << "\n";
    report << "in file: \"" << sourceFilename << "\" at line number: " << lineNumber;
    return report;
}

void ScrivolaApplication::unhandledException (const std::exception* exception, const juce::String& sourceFilename, int lineNumber)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Exception",
                                            describeException (exception, sourceFilename, lineNumber), "");
}
