// On stage, other programs drive the window through OSC: messages read on the
// listener's thread. The running script's own messages and keys go straight to
// the worker; Run, Stop and the examples wait in a short queue for the message
// thread, where the window carries them out. The status line hears of a port that
// cannot be listened on, of malformed packets and of messages that the running
// script's queue dropped.
// Covered by tests/app/StageTest.cpp.
#pragma once

#include "app/RunController.h"
#include "modes/StageCommands.h"
#include "platform/OscListener.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class StageController : private juce::AsyncUpdater,
                        private juce::Timer
{
public:
    /** carryOut takes Run, Stop and the examples on the message thread; showStatus
        puts a line in the status line. */
    StageController (RunController& runs, std::function<void (const scrivola::StageCommand&)> carryOut,
                     std::function<void (const juce::String&)> showStatus);

    /** Stops listening; commands still waiting are dropped. */
    ~StageController() override;

    /** Listens on the port, from this machine or from all networks, after closing an
        earlier port; port 0 stops listening. Returns empty, or why it cannot listen,
        which the status line shows too. */
    juce::String listen (int port, bool allNetworks);

    /** Listens as the settings say. */
    void applySettings();

    /** The port listened on, or 0. */
    int getPort() const;

    /** Why the port asked for cannot be listened on, or empty. */
    juce::String getProblem() const { return problem; }

    /** The running script's queue has dropped this many messages in all. */
    void setDroppedMessages (long long total);

private:
    /** On the listener's thread. */
    void messageArrived (scrivola::ScriptMessage&& message);

    /** Carries out the commands waiting, on the message thread. */
    void handleAsyncUpdate() override;

    void timerCallback() override { updateStatus(); }
    void updateStatus();

    RunController& runs;
    std::function<void (const scrivola::StageCommand&)> carryOut;
    std::function<void (const juce::String&)> showStatus;

    std::unique_ptr<scrivola::OscListener> listener;
    std::mutex waitingLock;
    std::deque<scrivola::StageCommand> waiting;     // under waitingLock
    std::atomic<long long> malformedCommands { 0 }; // our addresses with arguments that do not fit
    long long droppedMessages = 0;
    juce::String problem;                           // why the port cannot be listened on, or empty

    JUCE_DECLARE_NON_COPYABLE (StageController)
};
