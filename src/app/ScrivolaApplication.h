#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/MainWindow.h"
#include "ui/Theme.h"

/** The exception report: the description (when there is an exception object), then the place. */
juce::String describeException (const std::exception* exception, const juce::String& sourceFilename, int lineNumber);

/** The application object: owns the main window. */
class ScrivolaApplication : public juce::JUCEApplication
{
public:
    ScrivolaApplication();
    ~ScrivolaApplication() override;

    const juce::String getApplicationName() override { return "Scrivola"; }
    const juce::String getApplicationVersion() override { return "0.1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override;
    void unhandledException (const std::exception* exception, const juce::String& sourceFilename, int lineNumber) override;

private:
    ScrivolaLookAndFeel lookAndFeel; // outlives the window, which draws with it
    std::unique_ptr<MainWindow> mainWindow;
};
