// The messages between the window and its worker process: a kind, then the
// values of that kind in the binary forms of core/RunRequest.h. The worker's
// first message is a hello that names the protocol and the build; the window
// takes anything else, or anything damaged, as the end of that worker.
#pragma once

#include "core/RunRequest.h"
#include "core/ScriptMessage.h"
#include "engines/program/Scene.h"
#include "platform/WorkerProcess.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace scrivola::worker
{

enum class Kind : char
{
    // To the worker
    run = 1,          // RunRequest: a Run of any mode but Program; answered by finished
    startProgram,     // RunRequest: starts a script; its reports follow, then programEnded
    stop,             // asks the work in progress to end
    key,              // int: a key for the script's key handlers
    message,          // ScriptMessage: a message for the script's message handler
    tick,             // float: ages the scene by that many seconds; answered by scene
    exportMovie,      // RunRequest, path, GIF frame rate: a script's movie or GIF; answered by exportEnded
    exportDrawing,    // RunRequest, text, path, glyph style: an L-system drawing; answered by exportEnded

    // To the window
    finished = 32,    // RunResult
    output,           // text: all that the script printed so far
    errors,           // text: all of the script's error lines so far
    showSize,         // float, float: the show window's size that the script asks for
    speak,            // text: to be spoken
    scene,            // SceneSnapshot
    programEnded,     // RunResult: the script has ended (its errors came before)
    exportProgress,   // int64 frames, double seconds: how far an export has come
    exportEnded,      // bool written, text errors: an export has ended
    drawingProgress,  // double: the part of a drawing's glyphs drawn; 1 once only the file is left to write
    messagesDropped,  // int64: messages the script's full queue has dropped in this run, sent with a scene when it grew
    hello             // int magic, int protocol version, text build id: the worker's first message
};

/** What a hello holds: the worker speaks this protocol and is this very build. */
constexpr int helloMagic = 0x53435256; // "SCRV"
constexpr int protocolVersion = 1;

/** A message of a kind, with what write() adds to the stream. */
template <typename Write>
MessageChannel::Message make (Kind kind, Write&& write)
{
    juce::MemoryOutputStream out;
    out.writeByte (static_cast<char> (kind));
    write (out);
    const auto* data = static_cast<const char*> (out.getData());
    return MessageChannel::Message (data, data + out.getDataSize());
}

inline MessageChannel::Message make (Kind kind)
{
    return make (kind, [] (juce::OutputStream&) {});
}

/** The worker's first message. */
inline MessageChannel::Message makeHello()
{
    return make (Kind::hello, [] (juce::OutputStream& out)
    {
        out.writeInt (helloMagic);
        out.writeInt (protocolVersion);
        writeText (out, thisBuildId());
    });
}

/** A message from the worker to the window, read whole and checked: its texts are
    valid UTF-8 (each byte that begins no well-formed sequence of a Unicode scalar
    value has become U+FFFD). Which fields hold what depends on the kind. */
struct Report
{
    Kind kind {};
    RunResult result;                      // finished, programEnded
    std::string text;                      // output, errors, speak; exportEnded's errors; hello's build id
    std::shared_ptr<SceneSnapshot> scene;  // scene
    long long count = 0;                   // messagesDropped, exportProgress's frames
    double amount = 0;                     // exportProgress's seconds, drawingProgress's part drawn
    float width = 0, height = 0;           // showSize
    bool written = false;                  // exportEnded
};

/** The report a message from the worker holds; none when the message is damaged
    (short, with bytes left over, a hello of another protocol or build) or of a
    kind that the worker does not send. */
std::optional<Report> readReport (const MessageChannel::Message& message);

/** The kind of a message, and a stream over the rest of it. */
struct Reader
{
    explicit Reader (const MessageChannel::Message& message)
        : kind (message.empty() ? Kind {} : static_cast<Kind> (message.front())),
          in (message.empty() ? nullptr : message.data() + 1, message.empty() ? 0 : message.size() - 1, false)
    {
    }

    Kind kind;
    juce::MemoryInputStream in;
};

} // namespace scrivola::worker
