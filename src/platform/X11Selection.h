// The clipboard for other X clients, served from a display connection and a
// thread of our own: the toolkit answers requests for the clipboard only with
// texts below 1,000,000 bytes, as it has no INCR transfer (ICCCM 2.7.2: a large
// text handed over in chunks, each taken when the reader has deleted the last).
// Covered by tests/app/ClipboardTest.cpp.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace scrivola
{

/** Owns the CLIPBOARD and PRIMARY selections with a UTF-8 text and answers every
    request for it (as UTF8_STRING, TEXT or Latin-1 STRING, and its TARGETS and
    TIMESTAMP), at once for a short text and in chunks for a long one, until
    another client takes the selections. Only its own thread uses its connection. */
class X11Selection
{
public:
    /** How long a reader may take over one chunk before its transfer is given up. */
    static constexpr std::chrono::milliseconds defaultChunkTimeout { 10000 };

    /** Connects to the display that DISPLAY names; isConnected() tells whether that
        worked. failed hears, on the selection's own thread, why a transfer to a
        reader was given up (the reader stopped reading, or its window went). */
    explicit X11Selection (std::function<void (const std::string& why)> failed,
                           std::chrono::milliseconds chunkTimeout = defaultChunkTimeout);

    /** Gives up the selections and closes the connection. */
    ~X11Selection();

    bool isConnected() const;

    /** Takes the selections with the text; false when there is no connection or
        the display did not give them. Waits at most a second. */
    bool own (std::shared_ptr<const std::string> utf8);

    /** The text while this connection holds the CLIPBOARD selection, else null. */
    std::shared_ptr<const std::string> getOwnedText() const;

    /** Texts longer than this, in bytes, go in chunks of this size. */
    std::size_t getChunkSize() const;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;

    X11Selection (const X11Selection&) = delete;
    X11Selection& operator= (const X11Selection&) = delete;
};

} // namespace scrivola
