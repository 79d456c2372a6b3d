#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/MainWindow.h"
#include "core/Version.h"
#include "ui/Theme.h"

/** The version that --version prints and the application reports. */
inline constexpr const char* scrivolaVersion = scrivola::version;

/** The file named on the command line, the first argument that is not an option,
    taken relative to the working folder; no file when none is named. */
juce::File fileFromCommandLine (const juce::StringArray& arguments, const juce::File& workingFolder);

/** The exception report: the description (when there is an exception object), then the place. */
juce::String describeException (const std::exception* exception, const juce::String& sourceFilename, int lineNumber);

/** The application object: owns the main window, and opens in it the file named
    on the command line (as the desktop entry passes it). */
class ScrivolaApplication : public juce::JUCEApplication
{
public:
    ScrivolaApplication();
    ~ScrivolaApplication() override;

    const juce::String getApplicationName() override { return "Scrivola"; }
    const juce::String getApplicationVersion() override { return scrivolaVersion; }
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
