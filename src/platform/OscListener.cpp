#include "platform/OscListener.h"

#include <sys/socket.h>

namespace scrivola
{

OscListener::OscListener (Delivery deliverTo)
    : deliver (std::move (deliverTo))
{
    receiver.addListener (this);
    receiver.registerFormatErrorHandler ([this] (const char*, int) { ++malformed; });
}

OscListener::~OscListener()
{
    close();
    receiver.removeListener (this);
}

std::string OscListener::listen (int newPort, Reach reach)
{
    close();
    if (newPort < minPort || newPort > maxPort)
        return "OSC: " + std::to_string (newPort) + " is not a port (1 to 65535)";

    auto newSocket = std::make_unique<juce::DatagramSocket> (false);

    // JUCE makes its sockets share their port with any other that does so too; a
    // port taken by another program must be refused instead, not silently shared.
    const int noReuse = 0;
    setsockopt (newSocket->getRawSocketHandle(), SOL_SOCKET, SO_REUSEADDR, &noReuse, sizeof (noReuse));

    const bool bound = reach == Reach::thisMachine ? newSocket->bindToPort (newPort, "127.0.0.1")
                                                   : newSocket->bindToPort (newPort);
    if (! bound)
        return "OSC: port " + std::to_string (newPort) + " is in use or not open to this user";

    if (! receiver.connectToSocket (*newSocket))
        return "OSC: cannot listen on port " + std::to_string (newPort);

    socket = std::move (newSocket);
    port = newPort;
    return {};
}

void OscListener::close()
{
    if (socket == nullptr)
        return;
    // The receiver's thread waits on the socket at most 100 ms between looks at its
    // exit flag; disconnect returns once it has ended.
    receiver.disconnect();
    socket.reset();
    port = 0;
}

ScriptMessage OscListener::toScriptMessage (const juce::OSCMessage& message)
{
    ScriptMessage result;
    result.address = message.getAddressPattern().toString().toStdString();
    result.arguments.reserve ((size_t) message.size());
    for (const auto& argument : message)
    {
        if (argument.isInt32())
            result.arguments.emplace_back (static_cast<std::int32_t> (argument.getInt32()));
        else if (argument.isFloat32())
            result.arguments.emplace_back (argument.getFloat32());
        else if (argument.isString())
            result.arguments.emplace_back (argument.getString().toStdString());
        else
            result.arguments.emplace_back();
    }
    return result;
}

void OscListener::oscMessageReceived (const juce::OSCMessage& message)
{
    deliver (toScriptMessage (message));
}

void OscListener::oscBundleReceived (const juce::OSCBundle& bundle)
{
    for (const auto& element : bundle)
    {
        if (element.isMessage())
            oscMessageReceived (element.getMessage());
        else if (element.isBundle())
            oscBundleReceived (element.getBundle());
    }
}

} // namespace scrivola
