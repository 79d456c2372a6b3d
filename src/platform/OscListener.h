// Listens for OSC messages on a UDP port: each message, the messages of a bundle
// in order, goes to a callback on the listener's own thread, which must not wait
// for long. Packets that are not OSC are dropped and counted.
// Covered by tests/modes/OscTest.cpp.
#pragma once

#include "core/ScriptMessage.h"

#include <juce_osc/juce_osc.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace scrivola
{

class OscListener : private juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
{
public:
    /** Who may send: programs on this machine only (127.0.0.1), or any network. */
    enum class Reach { thisMachine, allNetworks };

    using Delivery = std::function<void (ScriptMessage&&)>;

    /** The lowest and highest port a user may choose. */
    static constexpr int minPort = 1;
    static constexpr int maxPort = 65535;

    explicit OscListener (Delivery deliver);
    ~OscListener() override;

    /** Starts listening on the port (after closing an earlier one); returns empty, or
        why it cannot listen, such as the port being in use. */
    std::string listen (int port, Reach reach);

    /** Stops listening; no callback runs after it returns. */
    void close();

    bool isListening() const { return socket != nullptr; }
    int getPort() const { return port; }

    /** Packets dropped since the listener was made because they were not OSC. */
    long long getMalformedCount() const { return malformed.load(); }

    /** The message with JUCE's OSC types turned into a script's: int32, float32 and
        string arguments kept, any other kind as nothing. */
    static ScriptMessage toScriptMessage (const juce::OSCMessage& message);

private:
    void oscMessageReceived (const juce::OSCMessage& message) override;
    void oscBundleReceived (const juce::OSCBundle& bundle) override;

    Delivery deliver;
    juce::OSCReceiver receiver { "OSC listener" };
    std::unique_ptr<juce::DatagramSocket> socket;
    int port = 0;
    std::atomic<long long> malformed { 0 };

    JUCE_DECLARE_NON_COPYABLE (OscListener)
};

} // namespace scrivola
