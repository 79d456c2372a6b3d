/*
 * Turns one byte message from the worker into a Report and rejects anything not exactly in its
 * kind's shape. Reader splits off the kind byte, and each window-bound kind reads its fields in
 * the order they were written. Fixed-size reads are first checked against the bytes remaining, and
 * texts are repaired to valid UTF-8.
 */
#include "modes/WorkerMessages.h"

#include "core/TextConversion.h"

#include "engines/program/LuaProgram.h"

namespace scrivola::worker
{

std::optional<Report> readReport (const MessageChannel::Message& message)
{
    Reader reader (message);
    auto& in = reader.in;
    const auto has = [&in] (juce::int64 bytes) { return in.getNumBytesRemaining() >= bytes; };

    Report report;
    report.kind = reader.kind;
    // An empty message has no kind byte, so it starts out as damaged.
    bool isWhole = ! message.empty();
    switch (reader.kind)
    {
        case Kind::hello:
            // The 8 bytes are for the magic and the version; the build id must then equal this
            // build's own.
            isWhole = isWhole && has (8) && in.readInt() == helloMagic && in.readInt() == protocolVersion
                   && readText (in, report.text) && report.text == thisBuildId();
            break;
        case Kind::finished:
        case Kind::programEnded:
            isWhole = isWhole && read (in, report.result);
            report.result.text = replaceInvalidUtf8 (report.result.text);
            report.result.statusLine = replaceInvalidUtf8 (report.result.statusLine);
            break;
        case Kind::output:
        case Kind::errors:
        case Kind::speak:
            isWhole = isWhole && readText (in, report.text);
            report.text = replaceInvalidUtf8 (report.text);
            break;
        case Kind::scene:
            report.scene = std::make_shared<SceneSnapshot>();
            isWhole = isWhole && read (in, *report.scene);
            break;
        case Kind::messagesDropped:
            isWhole = isWhole && has (8);
            report.count = in.readInt64();
            break;
        case Kind::exportProgress:
            isWhole = isWhole && has (16);
            report.count = in.readInt64();
            report.amount = in.readDouble();
            break;
        case Kind::drawingProgress:
            isWhole = isWhole && has (8);
            report.amount = in.readDouble();
            break;
        case Kind::exportEnded:
            isWhole = isWhole && has (1);
            report.written = in.readBool();
            isWhole = isWhole && readText (in, report.text);
            report.text = replaceInvalidUtf8 (report.text);
            break;
        case Kind::showSize:
            isWhole = isWhole && has (8);
            report.width = in.readFloat();
            report.height = in.readFloat();
            break;
        // Kinds meant for the worker, and unknown kind bytes, are refused.
        default:
            return std::nullopt;
    }

    // Bytes left over count as damage, just as a short message does.
    if (! isWhole || ! in.isExhausted())
        return std::nullopt;
    return report;
}

} // namespace scrivola::worker
