// The window's side of the worker channel: the bytes a worker (or anything that
// reached its socket) sends, framed and read as the window reads them. Every
// message is either refused as damaged or gives a report whose texts are valid
// UTF-8; nothing is allocated on a frame's stated length alone.
#include "core/TextConversion.h"
#include "modes/WorkerMessages.h"

#include <condition_variable>
#include <mutex>

#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    int sockets[2];
    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return 0;

    // The inputs are small (libFuzzer's -max_len), so they fit in the socket's buffer whole.
    for (size_t sent = 0; sent < size;)
    {
        const auto written = ::send (sockets[0], data + sent, size - sent, MSG_NOSIGNAL);
        if (written <= 0)
            break;
        sent += static_cast<size_t> (written);
    }
    ::close (sockets[0]);

    std::mutex lock;
    std::condition_variable ended;
    bool isClosed = false;
    {
        scrivola::MessageChannel channel (sockets[1], [] (scrivola::MessageChannel::Message&& message)
        {
            const auto report = scrivola::worker::readReport (message);
            if (! report.has_value())
                return;
            if (! scrivola::isValidUtf8 (report->text) || ! scrivola::isValidUtf8 (report->result.text)
                || ! scrivola::isValidUtf8 (report->result.statusLine))
                __builtin_trap();
        },
        [&]
        {
            std::lock_guard<std::mutex> guard (lock);
            isClosed = true;
            ended.notify_all();
        });

        std::unique_lock<std::mutex> guard (lock);
        ended.wait (guard, [&] { return isClosed; });
    }
    return 0;
}
