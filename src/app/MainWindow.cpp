#include "app/MainWindow.h"

#include "app/AppServices.h"
#include "app/MainContentComponent.h"
#include "modes/Examples.h"

MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons)
{
    scrivola::loadExamples();
    setUsingNativeTitleBar (true);

    auto* content = new MainContentComponent();
    setContentOwned (content, true);

   #if ! JUCE_MAC
    // Without a system-wide menu bar the menus show inside the window.
    setMenuBar (content);
   #endif

    addKeyListener (getCommandManager().getKeyMappings());

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        centreWithSize (getWidth(), getHeight());

    setVisible (true);
    setResizable (true, true);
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

    constexpr int quitWithoutSaving = 1;
    const int answer = juce::AlertWindow::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon,
                                                              "Unsaved Changes",
                                                              "You have unsaved changes. Do you want to discard them and quit?",
                                                              "Quit without Saving", "No", "Cancel");
    return answer == quitWithoutSaving;
}
