#include "app/MainWindow.h"

#include "app/AppServices.h"
#include "app/MainContentComponent.h"
#include "app/WorkRecovery.h"
#include "modes/Examples.h"
#include "platform/X11Windows.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>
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
    ScrivolaLookAndFeel::setDialogOwner (this);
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

    // The window itself has no use for keys: when the toolkit gives it the focus,
    // it passes it to the component inside that had it last.
    setWantsKeyboardFocus (false);
    setVisible (true);
    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, std::numeric_limits<int>::max() / 2, std::numeric_limits<int>::max() / 2);
    updateScaledLimits();
    triggerAsyncUpdate();
    juce::Desktop::getInstance().addFocusChangeListener (this);

    recovery = std::make_unique<WorkRecovery> (*content, WorkRecovery::getDefaultFolder());
    recovery->offerToRestore();
}

MainWindow::~MainWindow()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    recovery.reset(); // the window closes in order: its recovery file goes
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

void MainWindow::updateScaledLimits()
{
    // The toolkit tells the window manager the smallest size from the constrainer of
    // the window's peer, scaled by the display's scale but not by the UI scale: the
    // peer gets limits that include it, and the hint is renewed at once.
    const auto uiScale = juce::Desktop::getInstance().getGlobalScaleFactor();
    const auto width = static_cast<int> (std::ceil (minimumWidth * uiScale));
    const auto height = static_cast<int> (std::ceil (minimumHeight * uiScale));
    scaledLimits.setSizeLimits (width, height, std::numeric_limits<int>::max() / 4, std::numeric_limits<int>::max() / 4);

    if (auto* peer = getPeer())
    {
        peer->setConstrainer (&scaledLimits);
        scrivola::setMinimumSizeHint (reinterpret_cast<std::uintptr_t> (peer->getNativeHandle()),
                                      static_cast<int> (std::ceil (width * peer->getPlatformScaleFactor())),
                                      static_cast<int> (std::ceil (height * peer->getPlatformScaleFactor())));
    }
}

// The toolkit gives the peer the window's own limits again after every move, and
// places a window with hints that drop the smallest size.
void MainWindow::moved()
{
    DocumentWindow::moved();
    updateScaledLimits();
}

void MainWindow::resized()
{
    DocumentWindow::resized();
    updateScaledLimits();
}

void MainWindow::broughtToFront()
{
    DocumentWindow::broughtToFront();
    if (auto* peer = getPeer())
        scrivola::raiseWhereNoWindowManager (reinterpret_cast<std::uintptr_t> (peer->getNativeHandle()));
}

void MainWindow::globalFocusChanged (juce::Component* focused)
{
    if (focused != nullptr)
    {
        if (isParentOf (focused))
            lastFocused = focused;
        return;
    }

    auto* peer = getPeer();
    if (lastFocused != nullptr && lastFocused->isShowing() && peer != nullptr
        && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0
        && scrivola::takeKeyboardFocusLeftNowhere (reinterpret_cast<std::uintptr_t> (peer->getNativeHandle())))
        lastFocused->grabKeyboardFocus();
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

void MainWindow::askToQuit (std::function<void()> quit)
{
    if (quitQuestion != nullptr)
    {
        quitQuestion->toFront (true);
        return;
    }

    auto& content = getContent();
    const bool codeChanged = content.hasUnsavedChanges(), resultsChanged = content.haveResultsChanged();
    if (! codeChanged && ! resultsChanged)
        return quit();

    const juce::String what = codeChanged && resultsChanged ? "the code and the results" : codeChanged ? "the code" : "the results";
    constexpr int cancel = 0, saveCode = 1, saveResults = 2, quitWithoutSaving = 3;
    auto* box = new juce::AlertWindow ("Unsaved Changes", "You have unsaved changes in " + what + ". Do you want to discard them and quit?",
                                       juce::MessageBoxIconType::QuestionIcon, this);
    if (codeChanged)
        box->addButton (content.getSaveCodeButtonText(), saveCode, juce::KeyPress (juce::KeyPress::returnKey));
    if (resultsChanged)
        box->addButton (juce::String::fromUTF8 ("Save Results As\xe2\x80\xa6"), saveResults);
    box->addButton ("Quit without Saving", quitWithoutSaving);
    box->addButton ("Cancel", cancel, juce::KeyPress (juce::KeyPress::escapeKey));
    quitQuestion = box;

    juce::Component::SafePointer<MainWindow> window (this);
    box->enterModalState (true, juce::ModalCallbackFunction::create ([window, quit] (int answer)
    {
        if (window == nullptr)
            return;
        auto& work = window->getContent();
        if (answer == quitWithoutSaving)
            quit();
        else if ((answer == saveCode && work.saveCode()) || (answer == saveResults && work.saveResultsAs()))
            window->askToQuit (quit); // about what is still unsaved, if anything
    }), true);
}
