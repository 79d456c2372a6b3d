/*
 * Turns OSC messages into actions. The listener's thread calls messageArrived, which sends script
 * messages and keys to the run service at once, counts malformed commands, and queues any other
 * command under a lock for handleAsyncUpdate to carry out on the message thread. listen reopens
 * the one listener and starts or stops a timer that refreshes the status line with the port
 * problem and the counts.
 */
#include "app/StageController.h"

#include "app/AppServices.h"

namespace
{
    // Run, Stop and example requests waiting for the message thread; a flood beyond
    // this drops the oldest, so that it never holds up the window.
    constexpr size_t maxWaitingCommands = 64;

    // How often the status line looks at the counts of malformed and dropped messages.
    constexpr int statusIntervalMs = 500;
}

StageController::StageController (RunController& runsToDrive, std::function<void (const scrivola::StageCommand&)> carryOutCommand,
                                  std::function<void (const juce::String&)> showStatusLine)
    : runs (runsToDrive), carryOut (std::move (carryOutCommand)), showStatus (std::move (showStatusLine))
{
}

StageController::~StageController()
{
    // The listener goes first so that no more messageArrived calls come; the pending update is
    // cancelled after that.
    listener.reset(); // its thread ends before what it hands messages to
    cancelPendingUpdate();
}

juce::String StageController::listen (int port, bool allNetworks)
{
    // Created once and reused; each call closes the earlier port before listening anew.
    if (listener == nullptr)
        listener = std::make_unique<scrivola::OscListener> ([this] (scrivola::ScriptMessage&& message)
        {
            messageArrived (std::move (message));
        });

    listener->close();
    // Cleared so that port 0 reports no problem.
    problem.clear();
    if (port != 0)
    {
        using Reach = scrivola::OscListener::Reach;
        problem = listener->listen (port, allNetworks ? Reach::allNetworks : Reach::thisMachine);
    }

    // The timer runs only while listening; a failed or closed port is reported once by the update
    // below.
    if (listener->isListening())
        startTimer (statusIntervalMs);
    else
        stopTimer();
    updateStatus();
    return problem;
}

void StageController::applySettings()
{
    auto& settings = *getAppProperties().getUserSettings();
    const bool shouldListen = settings.getBoolValue (oscListenKey, false);
    // The saved port is used only when listening is on; otherwise 0 stops it.
    listen (shouldListen ? settings.getIntValue (oscPortKey, defaultOscPort) : 0, settings.getBoolValue (oscAllNetworksKey, false));
}

int StageController::getPort() const
{
    return listener != nullptr ? listener->getPort() : 0;
}

void StageController::messageArrived (scrivola::ScriptMessage&& message)
{
    const auto command = scrivola::readStageCommand (message);
    using Kind = scrivola::StageCommand::Kind;
    switch (command.kind)
    {
        // These return before the queue, so they are not held up by the message thread.
        case Kind::forScript: runs.getService()->sendMessage (message); return;
        case Kind::key:       runs.getService()->sendKey (command.keyCode); return;
        case Kind::malformed: ++malformedCommands; return;
        default: break;
    }

    {
        std::lock_guard<std::mutex> guard (waitingLock);
        // With 64 already waiting, the oldest is dropped to make room for the new one.
        if (waiting.size() >= maxWaitingCommands)
            waiting.pop_front();
        waiting.push_back (command);
    }
    triggerAsyncUpdate();
}

void StageController::handleAsyncUpdate()
{
    // The lock is released before each carryOut, so the listener can queue while a command runs,
    // and anything queued meanwhile is taken in this same pass.
    for (;;)
    {
        scrivola::StageCommand command;
        {
            std::lock_guard<std::mutex> guard (waitingLock);
            if (waiting.empty())
                return;
            command = waiting.front();
            waiting.pop_front();
        }
        carryOut (command);
    }
}

void StageController::setDroppedMessages (long long total)
{
    droppedMessages = total;
    updateStatus();
}

void StageController::updateStatus()
{
    juce::StringArray notes;
    if (problem.isNotEmpty())
        notes.add (problem);
    // Malformed packets counted by the listener plus our own malformed commands.
    const long long malformed = (listener != nullptr ? listener->getMalformedCount() : 0) + malformedCommands.load();
    if (malformed > 0)
        notes.add ("OSC: " + juce::String (malformed) + (malformed == 1 ? " malformed packet" : " malformed packets") + " ignored");
    if (droppedMessages > 0)
        notes.add ("OSC: " + juce::String (droppedMessages) + " messages dropped while the script was busy");

    // With no notes nothing is shown, so a cleared problem leaves the status line as it was.
    if (! notes.isEmpty())
        showStatus (notes.joinIntoString ("  "));
}
