// The application's single main window, hosting the main editor component.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainContentComponent;

class MainWindow : public juce::DocumentWindow,
                   private juce::AsyncUpdater
{
public:
    explicit MainWindow (const juce::String& name);
    ~MainWindow() override;

    /** True when the application may quit: nothing unsaved, or the user saved it or
        chose "Quit without Saving". */
    bool confirmQuit();

    /** Loads the file as the code, as File > Open does. A name that is not a
        readable file is reported in a message box and the code stays. */
    void openCodeFile (const juce::File& file);

    void closeButtonPressed() override;

    MainContentComponent& getContent();

private:
    /** Registers the commands once start-up has returned. */
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
