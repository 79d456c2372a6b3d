// OSC messages from a sender on this machine to a script's message handler: the
// arguments as the script sees them, bundles, packets that are not OSC, a flood,
// a port in use and the address listened on.
#include "engines/program/ProgramTestSupport.h"

#include "modes/StageCommands.h"
#include "platform/OscListener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using scrivola::OscListener;
using scrivola::ScriptMessage;

// Prints each message as its address and its arguments with their Lua types.
const std::string describingScript = R"(
onMessage (function (address, ...)
    local parts = { address }
    for i = 1, select ("#", ...) do
        local value = select (i, ...)
        parts[#parts + 1] = (math.type (value) or type (value)) .. ":" .. tostring (value)
    end
    print (table.concat (parts, " "))
end)
print ("ready")
forever ()
)";

/** A port that nothing listens on now. */
int freePort()
{
    // Binding to port 0 lets the system choose an unused port. The probe closes when it goes out
    // of scope, leaving the port for the listener to bind next.
    juce::DatagramSocket probe;
    probe.bindToPort (0, "127.0.0.1");
    return probe.getBoundPort();
}

class OscTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        program.code = describingScript;
        program.start (&context);
        // Waiting for "ready" makes sure onMessage has registered the handler before any message
        // is sent.
        ASSERT_TRUE (context.waitForOutput ("ready\n"));
    }

    void TearDown() override { program.stopAndWait (scrivola::LuaProgram::runStopTimeoutMs); }

    /** Listens on a free port of 127.0.0.1 for the program; returns the port. */
    int listen (OscListener& listener)
    {
        const int port = freePort();
        // An empty string from listen means it is listening; otherwise the string holds the
        // problem.
        EXPECT_EQ (listener.listen (port, OscListener::Reach::thisMachine), "");
        return port;
    }

    std::function<void (ScriptMessage&&)> toProgram()
    {
        // Each message the listener decodes is queued to the running script. The lambda holds
        // this, so a listener must not outlive the fixture.
        return [this] (ScriptMessage&& message) { program.addMessage (std::move (message)); };
    }

    scrivola::LuaProgram program;
    RecordingContext context;
};
}

TEST_F (OscTest, MessagesReachTheHandlerWithTheirArgumentsExactly)
{
    OscListener listener (toProgram());
    const int port = listen (listener);
    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));

    struct Case
    {
        juce::OSCMessage message;
        std::string printed;
    };
    // -2147483648 cannot be written directly as an int32 literal, since 2147483648 alone does not
    // fit an int. Subtracting 1 from -2147483647 gives the smallest int32. A message without
    // arguments prints only its address.
    const Case cases[] = {
        { juce::OSCMessage ("/int", 42), "/int integer:42" },
        { juce::OSCMessage ("/negative", (juce::int32) -2147483647 - 1), "/negative integer:-2147483648" },
        { juce::OSCMessage ("/float", 2.5f), "/float float:2.5" },
        { juce::OSCMessage ("/string", juce::String::fromUTF8 ("h\xc3\xa9llo")), "/string string:h\xc3\xa9llo" },
        { juce::OSCMessage ("/empty", juce::String()), "/empty string:" },
        { juce::OSCMessage ("/none"), "/none" },
        { juce::OSCMessage ("/several", 1, -0.75f, juce::String ("x"), -7), "/several integer:1 float:-0.75 string:x integer:-7" },
    };

    std::string expected = "ready\n";
    // The expected text grows with each case, so every wait checks all lines printed so far and
    // their order, one message at a time.
    for (const auto& c : cases)
    {
        ASSERT_TRUE (sender.send (c.message));
        expected += c.printed + "\n";
        EXPECT_TRUE (context.waitForOutput (expected)) << c.printed << "\nwas:\n" << context.getOutput();
    }
}

TEST_F (OscTest, ABundleArrivesAsItsMessagesInOrder)
{
    OscListener listener (toProgram());
    const int port = listen (listener);
    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));

    juce::OSCBundle inner;
    inner.addElement (juce::OSCMessage ("/second", juce::String ("two")));
    inner.addElement (juce::OSCMessage ("/third", 3.5f));
    juce::OSCBundle bundle;
    bundle.addElement (juce::OSCMessage ("/first", 1));
    // The inner bundle is one element of the outer one. The expected output shows its two messages
    // in its place, between /first and /fourth.
    bundle.addElement (inner);
    bundle.addElement (juce::OSCMessage ("/fourth"));
    ASSERT_TRUE (sender.send (bundle));

    EXPECT_TRUE (context.waitForOutput ("ready\n/first integer:1\n/second string:two\n/third float:3.5\n/fourth\n"))
        << context.getOutput();
}

TEST_F (OscTest, PacketsThatAreNotOscAreCountedAndTheNextMessageStillArrives)
{
    OscListener listener (toProgram());
    const int port = listen (listener);

    // Constructing with a length keeps the embedded NUL bytes that a plain C string would stop at.
    // The raw socket sends these bytes as they are, where an OSCSender only builds well-formed
    // packets.
    const std::string packets[] = {
        std::string ("no slash at all"),
        std::string ("/address\0\0\0,i\0\0", 16),     // an int32 announced, none there
        std::string ("#bundle\0\0\0\0\0\0\0\0\0\0\0\0\xff", 20), // an element longer than the packet
    };
    juce::DatagramSocket raw;
    for (const auto& packet : packets)
        ASSERT_EQ (raw.write ("127.0.0.1", port, packet.data(), (int) packet.size()), (int) packet.size());

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));
    ASSERT_TRUE (sender.send (juce::OSCMessage ("/after", 1)));

    EXPECT_TRUE (context.waitForOutput ("ready\n/after integer:1\n")) << context.getOutput();
    // All three bad packets are counted, and the listener still decodes the valid message that
    // follows them.
    EXPECT_EQ (listener.getMalformedCount(), 3);
}

TEST (OscHandler, AHandlerErrorEndsTheScriptAsAnyScriptError)
{
    scrivola::LuaProgram program;
    RecordingContext context;
    program.code = "onMessage (function (address, n) error ('bad ' .. address .. ' ' .. n) end) print ('ready') forever ()";
    program.start (&context);
    ASSERT_TRUE (context.waitForOutput ("ready\n"));

    // The message goes straight to the program, with no listener. The handler raises an error
    // naming the address and the argument 7.
    program.addMessage ({ "/boom", { std::int32_t (7) } });
    ASSERT_TRUE (program.waitForEnd (5000));
    // The error ends the script, so waitForEnd returns true, and the recorded errors carry the
    // handler's message.
    EXPECT_NE (program.getErrors().find ("bad /boom 7"), std::string::npos) << program.getErrors();
}

TEST (OscQueue, AFloodDropsTheOldestMessagesAndCountsThem)
{
    // The first message's handler keeps the script busy while the flood is queued:
    // only the newest messages fit the queue.
    scrivola::LuaProgram program;
    RecordingContext context;
    // os.clock measures CPU time, so the handler of message 0 spins for about a second while the
    // flood is queued. taken counts handler calls and last holds the latest n. Message 5000 is the
    // newest, so it is always kept, and it ends the script.
    program.code = R"(
        local taken, last = 0, 0
        onMessage (function (address, n)
            if n == 0 then
                print ("busy")
                local start = os.clock ()
                while os.clock () - start < 1 do end
            end
            taken, last = taken + 1, n
            if n == 5000 then print (taken, " ", last) os.exit (0) end
        end)
        print ("ready")
        forever ()
    )";
    program.start (&context);
    ASSERT_TRUE (context.waitForOutput ("ready\n"));
    program.addMessage ({ "/n", { std::int32_t (0) } });
    ASSERT_TRUE (context.waitForOutput ("busy\n"));

    const int sent = 5000;
    for (int i = 1; i <= sent; ++i)
        program.addMessage ({ "/n", { std::int32_t (i) } });

    ASSERT_TRUE (program.waitForEnd (10000)) << context.getOutput();
    const auto kept = (long long) scrivola::LuaProgram::maxQueuedMessages;
    // Only maxQueuedMessages of the 5000 fit. For a limit of 1000, 4000 would be dropped and "1001
    // 5000" printed, since message 0 was taken before the flood.
    EXPECT_EQ (program.getDroppedMessages(), sent - kept);
    EXPECT_EQ (context.getOutput(), "ready\nbusy\n" + std::to_string (kept + 1) + " 5000\n");
}

TEST (OscPort, APortInUseIsReported)
{
    // holder keeps the port bound for the whole test, so the listener's bind on it must fail.
    juce::DatagramSocket holder (false);
    ASSERT_TRUE (holder.bindToPort (0, "127.0.0.1"));
    const int port = holder.getBoundPort();

    OscListener listener ([] (ScriptMessage&&) {});
    const auto problem = listener.listen (port, OscListener::Reach::thisMachine);
    EXPECT_NE (problem.find ("port " + std::to_string (port) + " is in use"), std::string::npos) << problem;
    EXPECT_FALSE (listener.isListening());

    // A second listener on a port that the first holds is refused as well.
    OscListener first ([] (ScriptMessage&&) {});
    const int free = freePort();
    ASSERT_EQ (first.listen (free, OscListener::Reach::thisMachine), "");
    // The refusal holds even when the second listener asks for all networks on the port the first
    // holds on loopback.
    EXPECT_NE (listener.listen (free, OscListener::Reach::allNetworks), "");
}

TEST (OscReach, ThisMachineListensOnLoopbackOnly)
{
    // Another address of this machine: a packet to it must not reach a listener of 127.0.0.1.
    juce::String other;
    // Lists IPv4 addresses only; the last one outside 127.x becomes the other address.
    for (const auto& address : juce::IPAddress::getAllAddresses (false))
        if (! address.isNull() && address.toString() != "127.0.0.1" && ! address.toString().startsWith ("127."))
            other = address.toString();
    if (other.isEmpty())
        GTEST_SKIP() << "this machine has no IPv4 address besides the loopback (ip -4 addr)";

    // Atomic because the callback counts on the listener's thread while this thread reads the
    // count.
    std::atomic<int> received { 0 };
    for (const auto reach : { OscListener::Reach::thisMachine, OscListener::Reach::allNetworks })
    {
        received = 0;
        // A new listener per reach, destroyed at the end of each pass, on a port chosen afresh.
        OscListener listener ([&] (ScriptMessage&&) { ++received; });
        const int port = freePort();
        ASSERT_EQ (listener.listen (port, reach), "");

        juce::OSCSender toOther, toLoopback;
        ASSERT_TRUE (toOther.connect (other, port));
        ASSERT_TRUE (toLoopback.connect ("127.0.0.1", port));
        ASSERT_TRUE (toOther.send (juce::OSCMessage ("/other")));
        ASSERT_TRUE (toLoopback.send (juce::OSCMessage ("/loopback")));

        // The loopback message comes after the other one: once it is in, so is the other, if ever.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        // A loopback-only listener should get just /loopback; one on all networks gets both
        // messages.
        const int expected = reach == OscListener::Reach::thisMachine ? 1 : 2;
        while (received < expected && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        // The extra wait after the count is reached lets a message that should not arrive show up
        // as one count too many.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        EXPECT_EQ (received.load(), expected) << "to " << other << (reach == OscListener::Reach::thisMachine ? " (this machine)" : " (all networks)");
    }
}

TEST (StageCommands, OurAddressesAndTheirArguments)
{
    using Kind = scrivola::StageCommand::Kind;
    struct Case
    {
        ScriptMessage message;
        Kind kind;
        int mode, index, keyCode;
    };
    // A float key code of 13.0 is read as 13. The mode may be a number as well as a name: 1
    // selects lsystemMode, and a float index of 0 is read as 0. Missing or wrongly typed
    // arguments, an unknown mode name, a negative index and a mode number such as 9 are all
    // malformed. Other addresses, even under /scrivola/, are left for the script.
    const Case cases[] = {
        { { "/scrivola/run", {} }, Kind::run, 0, 0, 0 },
        { { "/scrivola/stop", {} }, Kind::stop, 0, 0, 0 },
        { { "/scrivola/key", { std::int32_t (65) } }, Kind::key, 0, 0, 65 },
        { { "/scrivola/key", { 13.0f } }, Kind::key, 0, 0, 13 },
        { { "/scrivola/example", { std::string ("program"), std::int32_t (2) } }, Kind::example, scrivola::programMode, 2, 0 },
        { { "/scrivola/example", { std::int32_t (1), 0.0f } }, Kind::example, scrivola::lsystemMode, 0, 0 },
        { { "/scrivola/key", {} }, Kind::malformed, 0, 0, 0 },
        { { "/scrivola/key", { std::string ("A") } }, Kind::malformed, 0, 0, 0 },
        { { "/scrivola/example", { std::string ("opera"), std::int32_t (0) } }, Kind::malformed, 0, 0, 0 },
        { { "/scrivola/example", { std::string ("program"), std::int32_t (-1) } }, Kind::malformed, 0, 0, 0 },
        { { "/scrivola/example", { std::int32_t (9), std::int32_t (0) } }, Kind::malformed, 0, 0, 0 },
        { { "/scrivola/running", {} }, Kind::forScript, 0, 0, 0 },
        { { "/light", { 1.0f } }, Kind::forScript, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto command = scrivola::readStageCommand (c.message);
        EXPECT_EQ (command.kind, c.kind) << c.message.address;
        // Fields are compared only when the kind matched and is not malformed. A wrong kind is
        // reported once, and malformed commands carry no values to check.
        if (command.kind == c.kind && c.kind != Kind::malformed)
        {
            EXPECT_EQ (command.mode, c.mode) << c.message.address;
            EXPECT_EQ (command.index, c.index) << c.message.address;
            EXPECT_EQ (command.keyCode, c.keyCode) << c.message.address;
        }
    }
}

TEST (ScriptMessage, CrossesToTheWorkerWhole)
{
    // Covers each argument kind: an int32, a float, a string with a NUL inside (built with length
    // 3) and an empty monostate.
    const ScriptMessage message { "/all", { std::int32_t (-3), 0.25f, std::string ("t\0x", 3), std::monostate() } };
    juce::MemoryOutputStream out;
    // The unqualified write is found by argument-dependent lookup in ScriptMessage's namespace.
    write (out, message);
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    ScriptMessage read;
    // read reports whether a whole message was read back. The copy must equal the original,
    // argument types included.
    ASSERT_TRUE (scrivola::read (in, read));
    EXPECT_EQ (read, message);
}
