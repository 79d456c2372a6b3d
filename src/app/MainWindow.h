// The application's single main window, hosting the main editor component.
#pragma once

#include "app/DocumentsController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class MainContentComponent;
class WorkRecovery;

class MainWindow : public juce::DocumentWindow,
                   private juce::AsyncUpdater,
                   private juce::FocusChangeListener
{
public:
    explicit MainWindow (const juce::String& name);
    ~MainWindow() override;

    /** Calls quit at once when nothing is unsaved; else asks, offering to save the
        code ("Save…") and the results ("Save Results As…"), and calls it after "Quit
        without Saving", or after saves that leave nothing unsaved. The question is
        asynchronous, and asked once at a time. */
    void askToQuit (std::function<void()> quit);

    /** Loads the file as the code, as File > Open does. A name that is not a
        readable file is reported in a message box and the code stays. */
    void openCodeFile (const juce::File& file);

    void closeButtonPressed() override;
    void broughtToFront() override;
    void moved() override;
    void resized() override;

    MainContentComponent& getContent();

private:
    /** The smallest size in which every control shows, within the screen's usable area. */
    static juce::Point<int> getSmallestSize();

    /** Tells the window manager the smallest size at the UI scale in force, which
        the toolkit's own hints leave unscaled; after every move and resize, which a
        change of the scale brings too. */
    void updateScaledLimits();

    /** Registers the commands once start-up has returned. */
    void handleAsyncUpdate() override;

    /** Gives the keyboard focus back to where it was in this window when a dialog
        that held it closes. A window manager gives the focus to the window below;
        without one it would stay nowhere until a click. */
    void globalFocusChanged (juce::Component* focused) override;

    void putQuitQuestion (const DocumentsController::Question& question, std::function<void (int)> answered);

    std::unique_ptr<DocumentsController> documents;
    std::unique_ptr<WorkRecovery> recovery;
    juce::Component::SafePointer<juce::AlertWindow> quitQuestion;
    juce::Component::SafePointer<juce::Component> lastFocused; // within this window
    juce::ComponentBoundsConstrainer scaledLimits; // the smallest size, as the window manager hears it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
