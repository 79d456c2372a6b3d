// Threading: the constructor opens the connection, then only the selection's
// thread uses it. own() hands the text over under the lock and wakes the thread
// through a pipe; the thread takes the selections and answers. Requests and
// transfers are all answered on the thread, so a reader never waits on the window.
#include "platform/X11Selection.h"

#include <juce_core/juce_core.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace scrivola
{

namespace
{
    using Clock = std::chrono::steady_clock;

    // A chunk of a long text: a quarter of a megabyte keeps each step of a transfer short.
    constexpr std::size_t largestChunk = 256 * 1024;

    // Room for the rest of the request that carries a chunk, in bytes.
    constexpr std::size_t requestOverhead = 1024;

    // How long own() waits for the thread to take the selections.
    constexpr auto ownTimeout = std::chrono::seconds (1);

    // How often the thread looks for stalled transfers while some are under way.
    constexpr int stallCheckMs = 250;

    // STRING is Latin-1: other characters become question marks.
    std::string toLatin1 (const std::string& utf8)
    {
        // Each character yields at most one byte, so the UTF-8 size is enough. For example, é
        // (U+00E9) stays as byte 0xE9, while € (U+20AC) becomes '?'.
        std::string latin1;
        latin1.reserve (utf8.size());
        for (auto c = juce::CharPointer_UTF8 (utf8.c_str()); ! c.isEmpty();)
        {
            const auto character = c.getAndAdvance();
            latin1 += character < 256 ? static_cast<char> (character) : '?';
        }
        return latin1;
    }

    // XChangeProperty takes its data as unsigned char pointers.
    const unsigned char* bytesOf (const void* data)
    {
        return static_cast<const unsigned char*> (data);
    }
}

//==============================================================================
struct X11Selection::Connection
{
    // A long text on its way to one reader, one chunk per deletion of the property.
    struct Transfer
    {
        ::Window reader = 0;
        // The property the reader named and the type answered with: UTF8_STRING or STRING.
        Atom property = None, type = None;
        std::shared_ptr<const std::string> data;
        // Bytes written so far; the next chunk starts here.
        std::size_t sent = 0;
        bool ending = false; // the empty chunk that ends the transfer is written
        // When a chunk was last written; giveUpStalledTransfers compares it with chunkTimeout.
        Clock::time_point lastStep;
    };

    // When no display opens, display stays null and no thread starts: isConnected is false and own
    // returns false.
    Connection (std::function<void (const std::string&)> failedTransfer, std::chrono::milliseconds timeout)
        : failed (std::move (failedTransfer)), chunkTimeout (timeout)
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;

        int wake[2];
        // Non-blocking, so wake never blocks and serve's drain loop stops once the pipe is empty.
        if (pipe2 (wake, O_CLOEXEC | O_NONBLOCK) != 0)
        {
            XCloseDisplay (display);
            display = nullptr;
            return;
        }
        wakeRead = wake[0];
        wakeWrite = wake[1];

        // An unmapped 1×1 window that owns the selections; its property events let serverTime read
        // the server's clock.
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput (display, window, PropertyChangeMask);
        clipboard = XInternAtom (display, "CLIPBOARD", False);
        targets = XInternAtom (display, "TARGETS", False);
        timestamp = XInternAtom (display, "TIMESTAMP", False);
        utf8String = XInternAtom (display, "UTF8_STRING", False);
        text = XInternAtom (display, "TEXT", False);
        incr = XInternAtom (display, "INCR", False);
        ownershipTime = XInternAtom (display, "SCRIVOLA_OWNERSHIP_TIME", False);

        // XExtendedMaxRequestSize gives 0 without the big-requests extension. Both count 4-byte
        // units. For 65535 units: 262140 bytes less 1024 is 261116, below 262144, so chunks are
        // 261116 bytes.
        auto maxRequest = static_cast<std::size_t> (XExtendedMaxRequestSize (display));
        if (maxRequest == 0)
            maxRequest = static_cast<std::size_t> (XMaxRequestSize (display));
        chunkSize = std::min (largestChunk, maxRequest * 4 - requestOverhead);

        // Started last, after every field it reads is set.
        thread = std::thread ([this] { serve(); });
    }

    // The thread is joined before the window and display it alone uses are destroyed.
    ~Connection()
    {
        if (display == nullptr)
            return;
        {
            const std::lock_guard<std::mutex> guard (lock);
            quitting = true;
        }
        wake();
        thread.join();
        XDestroyWindow (display, window);
        XCloseDisplay (display);
        close (wakeRead);
        close (wakeWrite);
    }

    bool own (std::shared_ptr<const std::string> utf8)
    {
        if (display == nullptr)
            return false;

        // A newer text replaces one the thread has not taken yet. The thread answers with the
        // latest request number, so the waiters of both calls are released.
        std::unique_lock<std::mutex> guard (lock);
        wanted = std::move (utf8);
        const auto request = ++requestsMade;
        // Unlocked before the wake, so the thread can take the lock at once.
        guard.unlock();
        wake();
        guard.lock();
        // After a second without an answer the result is false, even if the thread takes the
        // selections later.
        return answered.wait_for (guard, ownTimeout, [&] { return requestsAnswered >= request; }) && wasOwned;
    }

    void wake() const
    {
        const char byte = 0;
        // When the pipe is full, the write fails and is ignored; the bytes already there still
        // wake poll.
        [[maybe_unused]] const auto written = write (wakeWrite, &byte, 1); // a full pipe wakes the thread as well
    }

    //==============================================================================
    // The thread's side.
    void serve()
    {
        for (;;)
        {
            // Events already in Xlib's buffer are handled before poll, which only sees the socket.
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
                handle (event);
            }
            giveUpStalledTransfers();
            XFlush (display);

            pollfd sources[] = { { ConnectionNumber (display), POLLIN, 0 }, { wakeRead, POLLIN, 0 } };
            // Waits without limit when no transfer is under way; otherwise it wakes every 250 ms,
            // so stalls are found even without events.
            poll (sources, 2, transfers.empty() ? -1 : stallCheckMs);
            // Only X events or a timeout: loop back and handle them.
            if ((sources[1].revents & POLLIN) == 0)
                continue;

            char bytes[64];
            while (read (wakeRead, bytes, sizeof (bytes)) > 0) {}

            std::shared_ptr<const std::string> toOwn;
            std::uint64_t request = 0;
            {
                const std::lock_guard<std::mutex> guard (lock);
                if (quitting)
                    return;
                // Taking wanted leaves it null, so one text is taken once; requestsMade covers
                // every own() made so far.
                toOwn = std::move (wanted);
                request = requestsMade;
            }
            // Null when the wake brought no new text.
            if (toOwn != nullptr)
                takeSelections (std::move (toOwn), request);
        }
    }

    void takeSelections (std::shared_ptr<const std::string> utf8, std::uint64_t request)
    {
        // Both selections are taken at the same server time.
        const auto time = serverTime();
        XSetSelectionOwner (display, clipboard, window, time);
        XSetSelectionOwner (display, XA_PRIMARY, window, time);
        // Another client may hold the selection with a later time, so ownership is checked, not
        // assumed.
        holdsClipboard = XGetSelectionOwner (display, clipboard) == window;
        holdsPrimary = XGetSelectionOwner (display, XA_PRIMARY) == window;
        if (holdsClipboard || holdsPrimary)
        {
            // served changes only when at least one selection was taken; the Latin-1 copy of the
            // old text is dropped.
            served = utf8;
            servedAsLatin1 = nullptr;
            ownedSince = time;
        }

        const std::lock_guard<std::mutex> guard (lock);
        // Only CLIPBOARD counts for the caller: taking PRIMARY alone still answers false.
        owned = holdsClipboard ? served : nullptr;
        wasOwned = holdsClipboard;
        requestsAnswered = request;
        answered.notify_all();
    }

    // The time of the display's clock now, as a change of a property of our own tells it:
    // the selections are taken at that time, as the ICCCM asks.
    Time serverTime()
    {
        const unsigned char nothing = 0;
        // Appending zero bytes changes nothing, but the server still sends a PropertyNotify
        // carrying its time.
        XChangeProperty (display, window, ownershipTime, XA_STRING, 8, PropModeAppend, &nothing, 0);
        XEvent event;
        // Blocks until that event arrives; other events stay queued for serve.
        XIfEvent (display, &event, &Connection::isOwnershipTimeChange, reinterpret_cast<XPointer> (this));
        return event.xproperty.time;
    }

    static Bool isOwnershipTimeChange (Display*, XEvent* event, XPointer connection)
    {
        const auto& self = *reinterpret_cast<const Connection*> (connection);
        return event->type == PropertyNotify && event->xproperty.window == self.window
               && event->xproperty.atom == self.ownershipTime;
    }

    void handle (const XEvent& event)
    {
        switch (event.type)
        {
            case SelectionRequest: answer (event.xselectionrequest); break;
            case SelectionClear:   release (event.xselectionclear.selection); break;
            case PropertyNotify:   continueTransfer (event.xproperty); break;
            case DestroyNotify:    readerGone (event.xdestroywindow.window); break;
            default: break;
        }
    }

    // Sent when another client takes the selection; the text is kept while either selection is
    // still held.
    void release (Atom selection)
    {
        if (selection == clipboard)
            holdsClipboard = false;
        else if (selection == XA_PRIMARY)
            holdsPrimary = false;

        if (! holdsClipboard && ! holdsPrimary)
            served = nullptr;

        // owned is shared with own() and getOwnedText, so it is changed under the lock.
        const std::lock_guard<std::mutex> guard (lock);
        if (! holdsClipboard)
            owned = nullptr;
    }

    void answer (const XSelectionRequestEvent& request)
    {
        // A reply whose property is None tells the reader the request was refused.
        XSelectionEvent reply {};
        reply.type = SelectionNotify;
        reply.display = display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None; // refused

        // A reader of the oldest kind names no property: the target's name stands in.
        const Atom property = request.property != None ? request.property : request.target;
        // A request for a selection already lost is refused even while the other selection is
        // held.
        const bool holds = (request.selection == clipboard && holdsClipboard) || (request.selection == XA_PRIMARY && holdsPrimary);
        if (holds && served != nullptr && writeTarget (request.requestor, property, request.target))
            reply.property = property;

        // Every request gets a reply, refused or not, so no reader waits for one.
        XSendEvent (display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*> (&reply));
    }

    bool writeTarget (::Window reader, Atom property, Atom target)
    {
        if (target == targets)
        {
            // Xlib takes format-32 property data as an array of long, one long per atom.
            const long offered[] = { static_cast<long> (targets), static_cast<long> (timestamp), static_cast<long> (utf8String),
                                     static_cast<long> (text), static_cast<long> (XA_STRING) };
            XChangeProperty (display, reader, property, XA_ATOM, 32, PropModeReplace, bytesOf (offered), static_cast<int> (std::size (offered)));
            return true;
        }
        if (target == timestamp)
        {
            // The time the selections were taken, as recorded in takeSelections.
            const long time = static_cast<long> (ownedSince);
            XChangeProperty (display, reader, property, XA_INTEGER, 32, PropModeReplace, bytesOf (&time), 1);
            return true;
        }

        std::shared_ptr<const std::string> data;
        Atom type = None;
        // TEXT is answered as UTF-8.
        if (target == utf8String || target == text)
        {
            data = served;
            type = utf8String;
        }
        else if (target == XA_STRING)
        {
            // The Latin-1 copy is made at the first STRING request and kept until the text
            // changes.
            if (servedAsLatin1 == nullptr)
                servedAsLatin1 = std::make_shared<const std::string> (toLatin1 (*served));
            data = servedAsLatin1;
            type = XA_STRING;
        }
        else
        {
            return false;
        }

        // A text that fits in one chunk is written whole; a reply never exceeds chunkSize bytes.
        if (data->size() <= chunkSize)
        {
            XChangeProperty (display, reader, property, type, 8, PropModeReplace, bytesOf (data->data()), static_cast<int> (data->size()));
            return true;
        }

        // INCR: the property first holds the size; each time the reader deletes it,
        // the next chunk goes in, and an empty one ends the transfer.
        XSelectInput (display, reader, PropertyChangeMask | StructureNotifyMask);
        const long size = static_cast<long> (data->size());
        XChangeProperty (display, reader, property, incr, 32, PropModeReplace, bytesOf (&size), 1);
        // Starts at 0 sent; the reader's first deletion of the size property brings the first
        // chunk.
        transfers.push_back ({ reader, property, type, std::move (data), 0, false, Clock::now() });
        return true;
    }

    void continueTransfer (const XPropertyEvent& event)
    {
        // Only the reader deleting the property asks for the next chunk; our own writes are
        // ignored.
        if (event.state != PropertyDelete)
            return;

        const auto transfer = std::find_if (transfers.begin(), transfers.end(), [&] (const Transfer& t)
                                            { return t.reader == event.window && t.property == event.atom; });
        if (transfer == transfers.end())
            return;

        // The empty chunk has been taken, so the transfer is complete.
        if (transfer->ending)
        {
            const auto reader = transfer->reader;
            transfers.erase (transfer);
            stopWatching (reader);
            return;
        }

        // With 261116-byte chunks, 600000 bytes go as 261116, 261116 and 77768, then 0 marks the
        // end.
        const auto chunk = std::min (chunkSize, transfer->data->size() - transfer->sent);
        XChangeProperty (display, transfer->reader, transfer->property, transfer->type, 8, PropModeReplace,
                         bytesOf (transfer->data->data() + transfer->sent), static_cast<int> (chunk));
        transfer->sent += chunk;
        transfer->ending = chunk == 0;
        transfer->lastStep = Clock::now();
    }

    void readerGone (::Window reader)
    {
        // The reader's window is gone: all its transfers end and the failure is reported.
        giveUp ([reader] (const Transfer& t) { return t.reader == reader; },
                "the application that was pasting closed its window before the whole text had arrived");
    }

    void giveUpStalledTransfers()
    {
        const auto now = Clock::now();
        // A transfer whose last chunk was written more than chunkTimeout ago is dropped.
        giveUp ([&] (const Transfer& t) { return now - t.lastStep > chunkTimeout; },
                "the application that was pasting stopped taking the text before it was complete");
    }

    template <typename Predicate>
    void giveUp (Predicate matches, const std::string& why)
    {
        // erase returns the next element, so matching transfers are removed in one pass.
        for (auto transfer = transfers.begin(); transfer != transfers.end();)
        {
            if (! matches (*transfer))
            {
                ++transfer;
                continue;
            }
            const auto reader = transfer->reader;
            // Says how far the transfer got, e.g. "(522232 of 600000 bytes)".
            const auto detail = why + " (" + std::to_string (transfer->sent) + " of " + std::to_string (transfer->data->size()) + " bytes)";
            transfer = transfers.erase (transfer);
            stopWatching (reader);
            // Called on the selection thread, not on the caller of own().
            if (failed != nullptr)
                failed (detail);
        }
    }

    void stopWatching (::Window reader)
    {
        // A window reading two properties keeps its event mask until its last transfer ends.
        const bool stillReading = std::any_of (transfers.begin(), transfers.end(), [reader] (const Transfer& t) { return t.reader == reader; });
        if (! stillReading)
            XSelectInput (display, reader, NoEventMask);
    }

    //==============================================================================
    const std::function<void (const std::string&)> failed;
    const std::chrono::milliseconds chunkTimeout;

    Display* display = nullptr;
    ::Window window = 0;
    Atom clipboard = None, targets = None, timestamp = None, utf8String = None, text = None, incr = None, ownershipTime = None;
    // Replaced in the constructor before the thread starts, and fixed from then on.
    std::size_t chunkSize = largestChunk;
    int wakeRead = -1, wakeWrite = -1;

    // Between own() and the thread.
    mutable std::mutex lock;
    std::condition_variable answered;
    std::shared_ptr<const std::string> wanted;  // a text waiting to be owned
    // Each own() takes the next number; the thread answers with the newest it has seen.
    std::uint64_t requestsMade = 0, requestsAnswered = 0;
    bool wasOwned = false;                      // whether the last request got the selections
    bool quitting = false;
    std::shared_ptr<const std::string> owned;   // the text while the CLIPBOARD selection is ours

    // The thread's alone.
    std::shared_ptr<const std::string> served, servedAsLatin1;
    Time ownedSince = CurrentTime;
    bool holdsClipboard = false, holdsPrimary = false;
    std::vector<Transfer> transfers;

    std::thread thread; // last: it uses everything above
};

//==============================================================================
X11Selection::X11Selection (std::function<void (const std::string& why)> failed, std::chrono::milliseconds chunkTimeout)
    : connection (std::make_unique<Connection> (std::move (failed), chunkTimeout))
{
}

X11Selection::~X11Selection() = default;

bool X11Selection::isConnected() const
{
    // The display is set only in the constructor, so no lock is needed.
    return connection->display != nullptr;
}

bool X11Selection::own (std::shared_ptr<const std::string> utf8)
{
    return connection->own (std::move (utf8));
}

std::shared_ptr<const std::string> X11Selection::getOwnedText() const
{
    // The thread rewrites owned under this lock.
    const std::lock_guard<std::mutex> guard (connection->lock);
    return connection->owned;
}

std::size_t X11Selection::getChunkSize() const
{
    // Set before the thread starts and never changed afterwards.
    return connection->chunkSize;
}

} // namespace scrivola
