// A worker process and the channel to it: messages framed by their length over
// a socket pair, read on a thread of the channel's own and written by another,
// so that no caller ever waits on the other process.
// Covered by tests/modes/RunServiceTest.cpp.
#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace scrivola
{

/** One end of a message channel over a connected socket. Messages arrive, whole
    and in order, on the channel's reading thread; send() queues and returns at once. */
class MessageChannel
{
public:
    using Message = std::vector<char>;

    /** Takes the socket (and closes it when destroyed). received is called for each
        message, closed once when the other end has gone; both on the reading thread. */
    MessageChannel (int socket, std::function<void (Message&&)> received, std::function<void()> closed);

    /** Closes the socket and waits for both threads. Must not be called on the reading thread. */
    ~MessageChannel();

    /** Queues a message; false once the channel has closed. */
    bool send (Message message);

    /** Ends the channel as if the other end had gone: closed is called once what has
        already arrived has been received. */
    void shutDown();

    /** The largest message the channel takes: the largest text a Run gives, with room to
        spare. Memory for a message is taken as its bytes arrive, not on its stated length. */
    static constexpr std::uint32_t maxMessageBytes = 1u << 30;

private:
    void readMessages();
    void writeMessages();

    int socket;
    std::function<void (Message&&)> received;
    std::function<void()> closed;

    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::deque<Message> queue;
    bool isClosing = false;

    std::thread reader, writer;

    JUCE_DECLARE_NON_COPYABLE (MessageChannel)
};

/** A worker process: the given program started with "--run-worker FD LIMIT" in a
    process group of its own. The process started is the worker's keeper
    (platform/ProcessTree.h), which ends the worker and everything it started
    when it is sent a signal, and ends itself when the worker ends; it is watched
    by its process number, so its end is noticed whoever holds the channel. */
class WorkerProcess
{
public:
    /** Starts the program (this process's own executable, as it is now on disk, even after
        an upgrade replaced the file, when program is this executable); isRunning() is false
        when it could not be started. */
    WorkerProcess (const juce::File& program, std::size_t memoryLimitBytes,
                   std::function<void (MessageChannel::Message&&)> received, std::function<void()> closed);

    /** Kills the worker and everything it started and reaps it. */
    ~WorkerProcess();

    bool isRunning() const { return pid > 0; }

    /** The process number, or -1 when it could not be started. */
    int getProcessId() const { return pid; }

    bool send (MessageChannel::Message message) { return channel != nullptr && channel->send (std::move (message)); }

    /** Has the keeper kill the worker and everything it started; returns at once. */
    void kill();

    /** Once the worker has ended: how, for a user ("Segmentation fault", "exit status 3");
        waits for it to end. */
    std::string waitForExit();

    /** The command-line word that starts a worker. */
    static constexpr const char* commandLineFlag = "--run-worker";

private:
    int pid = -1;
    std::unique_ptr<MessageChannel> channel;
    std::thread exitWatcher; // ends the channel once the keeper has ended
    std::mutex exitLock;
    std::optional<std::string> exitDescription;

    JUCE_DECLARE_NON_COPYABLE (WorkerProcess)
};

/** What tells this build of the program from any other: the linker's build id of the
    executable, or the version where it has none. */
std::string thisBuildId();

/** Limits the calling process's address space, so that a Run that asks for more
    memory than the limit fails with an allocation error instead of starving the
    machine. Does nothing in builds with a sanitizer, whose shadow memory needs a
    vast address space. */
void limitOwnMemory (std::size_t bytes);

} // namespace scrivola
