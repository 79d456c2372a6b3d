// The messages between the window and its worker process: a kind, then the
// values of that kind in the binary forms of core/RunRequest.h.
#pragma once

#include "core/RunRequest.h"
#include "core/ScriptMessage.h"
#include "engines/program/Scene.h"
#include "platform/WorkerProcess.h"

#include <juce_core/juce_core.h>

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
    messagesDropped   // int64: messages the script's full queue has dropped in this run, sent with a scene when it grew
};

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
