// Performing: what OSC messages ask of the window (Run, Stop, the examples; the
// StageController reads them); Live restarts the program as its code changes;
// Present covers a display with the show window.
#include "app/MainContentComponent.h"

#include "app/AppServices.h"
#include "engines/program/LuaProgram.h"
#include "modes/ProgramRunner.h"
#include "ui/ShowWindow.h"

juce::String MainContentComponent::listenForOsc (int port, bool allNetworks)
{
    return stage->listen (port, allNetworks);
}

void MainContentComponent::applyOscSettings()
{
    stage->applySettings();
}

int MainContentComponent::getOscPort() const
{
    return stage->getPort();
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
    stage->setDroppedMessages (total);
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
