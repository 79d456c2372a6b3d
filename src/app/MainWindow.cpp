#include "app/MainWindow.h"

#include "app/AppServices.h"
#include "app/MainContentComponent.h"
#include "modes/Examples.h"

#include <algorithm>
#include <limits>

namespace
{
    // The smallest window in which no control covers another and every menu shows.
    constexpr int minimumWidth = 640, minimumHeight = 520;
}

MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons)
{
    scrivola::loadExamples();
    applyUiScale (readUiScaleSetting());
    setUsingNativeTitleBar (true);

    auto* content = new MainContentComponent();
    setContentOwned (content, true);
    content->updateTitle();

   #if ! JUCE_MAC
    // Without a system-wide menu bar the menus show inside the window.
    setMenuBar (content);
   #endif

    addKeyListener (getCommandManager().getKeyMappings());

    // Within the screen, where a small screen at a high scale leaves less room than the window wants.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        centreWithSize (std::max (minimumWidth, std::min (getWidth(), display->userArea.getWidth())),
                        std::max (minimumHeight, std::min (getHeight(), display->userArea.getHeight())));

    setVisible (true);
    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, std::numeric_limits<int>::max() / 2, std::numeric_limits<int>::max() / 2);
    triggerAsyncUpdate();
}

MainWindow::~MainWindow()
{
    setMenuBar (nullptr);
    clearContentComponent();
    releaseAppServices();
}

MainContentComponent& MainWindow::getContent()
{
    return *static_cast<MainContentComponent*> (getContentComponent());
}

void MainWindow::handleAsyncUpdate()
{
    auto& commands = getCommandManager();
    commands.registerAllCommandsForTarget (&getContent());
    if (auto* application = juce::JUCEApplication::getInstance())
        commands.registerAllCommandsForTarget (application);
}

void MainWindow::openCodeFile (const juce::File& file)
{
    if (file.existsAsFile() && file.hasReadAccess())
    {
        getContent().loadFile (file);
        return;
    }

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "File Not Opened",
                                            "\"" + file.getFullPathName() + "\" is not a file that can be read.");
}

void MainWindow::closeButtonPressed()
{
    if (auto* application = juce::JUCEApplication::getInstance())
        application->systemRequestedQuit();
}

bool MainWindow::confirmQuit()
{
    if (! getContent().hasUnsavedChanges())
        return true;

    // The box's answers: 1 for the first button, 2 for the second, 0 for the third.
    constexpr int save = 1, quitWithoutSaving = 2;
    const int answer = juce::AlertWindow::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon,
                                                              "Unsaved Changes",
                                                              "You have unsaved changes. Do you want to discard them and quit?",
                                                              juce::String::fromUTF8 ("Save\xe2\x80\xa6"), "Quit without Saving", "Cancel");
    // A save that is cancelled or fails keeps the application open.
    return answer == quitWithoutSaving || (answer == save && getContent().saveFileAs());
}
