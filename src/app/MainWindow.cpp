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
    documents = std::make_unique<DocumentsController> (
        DocumentsController::Work { [content] { return content->hasUnsavedChanges(); },
                                    [content] { return content->haveResultsChanged(); },
                                    [content] { return content->getSaveCodeButtonText(); },
                                    [content] { return content->saveCode(); },
                                    [content] { return content->saveResultsAs(); } },
        [this] (const DocumentsController::Question& question, std::function<void (int)> answered)
        {
            putQuitQuestion (question, std::move (answered));
        });
    ScrivolaLookAndFeel::setDialogOwner (this);
    content->updateTitle();

   #if ! JUCE_MAC
    // Without a system-wide menu bar the menus show inside the window.
    setMenuBar (content);
   #endif

    addKeyListener (getCommandManager().getKeyMappings());

    // Within the screen, where a small screen at a high scale leaves less room than the window wants.
    const auto smallest = getSmallestSize();
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        centreWithSize (std::max (smallest.x, std::min (getWidth(), display->userArea.getWidth())),
                        std::max (smallest.y, std::min (getHeight(), display->userArea.getHeight())));

    // The window itself has no use for keys: when the toolkit gives it the focus,
    // it passes it to the component inside that had it last.
    setWantsKeyboardFocus (false);
    setVisible (true);
    setResizable (true, true);
    setResizeLimits (smallest.x, smallest.y, std::numeric_limits<int>::max() / 2, std::numeric_limits<int>::max() / 2);
    updateScaledLimits();
    content->updateTitle(); // again, on the window as the display now has it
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

juce::Point<int> MainWindow::getSmallestSize()
{
    // No larger than the screen: at a high scale a small screen holds less than the
    // smallest window, which would run past its edges.
    juce::Point<int> smallest (minimumWidth, minimumHeight);
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        smallest = { std::min (smallest.x, display->userArea.getWidth()), std::min (smallest.y, display->userArea.getHeight()) };
    return smallest;
}

void MainWindow::updateScaledLimits()
{
    // The toolkit tells the window manager the smallest size from the constrainer of
    // the window's peer, scaled by the display's scale but not by the UI scale: the
    // peer gets limits that include it, and the hint is renewed at once.
    const auto uiScale = juce::Desktop::getInstance().getGlobalScaleFactor();
    const auto smallest = getSmallestSize();
    const auto width = static_cast<int> (std::ceil (smallest.x * uiScale));
    const auto height = static_cast<int> (std::ceil (smallest.y * uiScale));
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

    // A dialog this window waits for (an export's progress, a question) stays above it.
    if (isCurrentlyBlockedByAnotherModalComponent())
        if (auto* modal = juce::Component::getCurrentlyModalComponent(); modal != nullptr && modal->isOnDesktop())
            if (auto* modalPeer = modal->getPeer())
                scrivola::raiseWhereNoWindowManager (reinterpret_cast<std::uintptr_t> (modalPeer->getNativeHandle()));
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
    if (! documents->askToQuit (std::move (quit)) && quitQuestion != nullptr)
        quitQuestion->toFront (true);
}

void MainWindow::putQuitQuestion (const DocumentsController::Question& question, std::function<void (int)> answered)
{
    auto* box = new juce::AlertWindow (question.title, question.message, juce::MessageBoxIconType::QuestionIcon, this);
    for (const auto& [text, answer] : question.buttons)
    {
        // Return saves the code; Escape cancels.
        const auto key = answer == DocumentsController::saveCode ? juce::KeyPress (juce::KeyPress::returnKey)
                       : answer == DocumentsController::cancel   ? juce::KeyPress (juce::KeyPress::escapeKey)
                                                                 : juce::KeyPress();
        box->addButton (text, answer, key);
    }
    quitQuestion = box;

    juce::Component::SafePointer<MainWindow> window (this);
    box->enterModalState (true, juce::ModalCallbackFunction::create ([window, answered] (int answer)
    {
        if (window != nullptr)
            answered (answer);
    }), true);
}
