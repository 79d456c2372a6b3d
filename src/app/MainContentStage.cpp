// Performing: OSC messages from other programs drive Run, Stop, the examples and
// the show window's keys, and reach the running script's message handler; Live
// restarts the program as its code changes; Present covers a display with the
// show window.
#include "app/MainContentComponent.h"

#include "app/AppServices.h"
#include "engines/program/LuaProgram.h"
#include "modes/ProgramRunner.h"
#include "ui/ShowWindow.h"

namespace
{
    // Run, Stop and example requests waiting for the message thread; a flood beyond
    // this drops the oldest, so that it never holds up the window.
    constexpr size_t maxWaitingStageCommands = 64;

    // How often the status line looks at the counts of malformed and dropped messages.
    constexpr int oscStatusIntervalMs = 500;
}

juce::String MainContentComponent::listenForOsc (int port, bool allNetworks)
{
    if (oscListener == nullptr)
        oscListener = std::make_unique<scrivola::OscListener> ([this] (scrivola::ScriptMessage&& message)
        {
            oscMessageArrived (std::move (message));
        });

    oscListener->close();
    oscProblem.clear();
    if (port != 0)
    {
        using Reach = scrivola::OscListener::Reach;
        oscProblem = oscListener->listen (port, allNetworks ? Reach::allNetworks : Reach::thisMachine);
    }

    if (oscListener->isListening())
    {
        oscStatusTimer.tick = [this] { updateOscStatus(); };
        oscStatusTimer.startTimer (oscStatusIntervalMs);
    }
    else
        oscStatusTimer.stopTimer();
    updateOscStatus();
    return oscProblem;
}

void MainContentComponent::applyOscSettings()
{
    auto& settings = *getAppProperties().getUserSettings();
    const bool listen = settings.getBoolValue (oscListenKey, false);
    listenForOsc (listen ? settings.getIntValue (oscPortKey, defaultOscPort) : 0,
                  settings.getBoolValue (oscAllNetworksKey, false));
}

int MainContentComponent::getOscPort() const
{
    return oscListener != nullptr ? oscListener->getPort() : 0;
}

void MainContentComponent::oscMessageArrived (scrivola::ScriptMessage&& message)
{
    // On the listener's thread: the script's messages and keys go straight to the worker.
    const auto command = scrivola::readStageCommand (message);
    using Kind = scrivola::StageCommand::Kind;
    switch (command.kind)
    {
        case Kind::forScript: runs.getService()->sendMessage (message); return;
        case Kind::key:       runs.getService()->sendKey (command.keyCode); return;
        case Kind::malformed: ++malformedCommands; return;
        default: break;
    }

    bool wasEmpty;
    {
        std::lock_guard<std::mutex> guard (stageLock);
        wasEmpty = stageCommands.empty();
        if (stageCommands.size() >= maxWaitingStageCommands)
            stageCommands.pop_front();
        stageCommands.push_back (command);
    }
    if (wasEmpty)
        postToMessageThread ([] (MainContentComponent& c) { c.carryOutStageCommands(); });
}

void MainContentComponent::carryOutStageCommands()
{
    for (;;)
    {
        scrivola::StageCommand command;
        {
            std::lock_guard<std::mutex> guard (stageLock);
            if (stageCommands.empty())
                return;
            command = stageCommands.front();
            stageCommands.pop_front();
        }
        carryOut (command);
    }
}

void MainContentComponent::carryOut (const scrivola::StageCommand& command)
{
    using Kind = scrivola::StageCommand::Kind;
    if (command.kind == Kind::stop)
    {
        stopRun();
        return;
    }

    // A question on screen comes first: what the window asks about (work to restore,
    // changes to save) must not change under it, and no run may start behind it.
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
    {
        statusLine->setText (juce::String ("OSC: /scrivola/") + (command.kind == Kind::example ? "example" : "run")
                                 + " ignored while a dialog is open",
                             juce::dontSendNotification);
        return;
    }

    if (command.kind == Kind::example)
    {
        // Sent from afar, it must not throw away unsaved code, nor ask about it.
        if (hasUnsavedChanges())
        {
            statusLine->setText ("OSC: /scrivola/example ignored: the code has unsaved changes", juce::dontSendNotification);
            return;
        }
        if (command.mode != currentMode())
            setMode (command.mode);
        if (command.index >= static_cast<int> (runner->getExamples().size()))
        {
            statusLine->setText ("OSC: no example " + juce::String (command.index) + " in this mode", juce::dontSendNotification);
            return;
        }
        loadExample (command.index);
    }

    // Run while a program runs stops it: it starts again once it has ended.
    if (runs.isProgramRunning() && currentMode() == scrivola::programMode)
    {
        runs.restartProgram (makeRunRequest());
        return;
    }
    runCode();
}

void MainContentComponent::messagesDropped (long long total)
{
    droppedMessages = total;
    updateOscStatus();
}

void MainContentComponent::updateOscStatus()
{
    juce::StringArray notes;
    if (oscProblem.isNotEmpty())
        notes.add (oscProblem);
    const long long malformed = (oscListener != nullptr ? oscListener->getMalformedCount() : 0) + malformedCommands.load();
    if (malformed > 0)
        notes.add ("OSC: " + juce::String (malformed) + (malformed == 1 ? " malformed packet" : " malformed packets") + " ignored");
    if (droppedMessages > 0)
        notes.add ("OSC: " + juce::String (droppedMessages) + " messages dropped while the script was busy");

    const auto text = notes.joinIntoString ("  ");
    if (text.isNotEmpty() && statusLine->getText() != text)
        statusLine->setText (text, juce::dontSendNotification);
}

//==============================================================================
void MainContentComponent::setLive (bool shouldBeLive)
{
    runs.setLive (shouldBeLive, [this] { return makeRunRequest(); });
    getCommandManager().commandStatusChanged();
}

//==============================================================================
void MainContentComponent::presentOn (int displayIndex)
{
    if (showWindow != nullptr && showWindow->isPresenting() && presentingDisplay == displayIndex)
    {
        showWindow->endPresenting();
        return;
    }

    const auto displays = presentableDisplays();
    if (displays.isEmpty())
        return;
    if (displayIndex < 0 || displayIndex >= displays.size())
        displayIndex = 0;
    getAppProperties().getUserSettings()->setValue (presentDisplayKey, displayIndex);

    if (showWindow == nullptr)
        showResults (-1, -1);
    presentingDisplay = displayIndex;
    showWindow->presentOn (displays.getReference (displayIndex).totalArea);
}

juce::Array<juce::Displays::Display> MainContentComponent::presentableDisplays()
{
    juce::Array<juce::Displays::Display> displays;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        if (! display.totalArea.isEmpty())
            displays.add (display);
    return displays;
}

int MainContentComponent::presentedDisplay() const
{
    return showWindow != nullptr && showWindow->isPresenting() ? presentingDisplay : -1;
}
