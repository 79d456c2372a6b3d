/*
 * Starts a worker program on a Unix socket pair and carries messages both ways over it, each a
 * four-byte length in host byte order followed by that many bytes. A MessageChannel runs two
 * threads on one socket: the reader rebuilds each message and calls received, then closed once at
 * the end; the writer sends what send() queued under queueLock. WorkerProcess spawns the program
 * with its end of the pair on descriptor 3 and gives the other end to a channel. A watcher thread
 * waits for the process to end without reaping it, then shuts the channel down. kill and
 * waitForExit share exitLock and exitDescription, so a signal never goes to a process number that
 * has been reaped.
 */
#include "platform/WorkerProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "core/Version.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn, so the worker inherits this process's environment.
extern char** environ;

namespace scrivola
{

namespace
{
    // Loops until all size bytes are in, retrying only interrupted calls. End of stream (recv
    // returning 0) or any other error gives false. A size of 0 returns true without reading.
    bool readFully (int socket, char* data, size_t size)
    {
        while (size > 0)
        {
            const auto got = ::recv (socket, data, size, 0);
            if (got == 0 || (got < 0 && errno != EINTR))
                return false;
            if (got > 0)
            {
                data += got;
                size -= static_cast<size_t> (got);
            }
        }
        return true;
    }

    // A send that returns 0 just loops again; only a failure other than EINTR gives false.
    bool writeFully (int socket, const char* data, size_t size)
    {
        while (size > 0)
        {
            // MSG_NOSIGNAL: a worker that has gone is an error here, not a SIGPIPE.
            const auto sent = ::send (socket, data, size, MSG_NOSIGNAL);
            if (sent < 0 && errno != EINTR)
                return false;
            if (sent > 0)
            {
                data += sent;
                size -= static_cast<size_t> (sent);
            }
        }
        return true;
    }
}

//==============================================================================
MessageChannel::MessageChannel (int socketToUse, std::function<void (Message&&)> onReceived, std::function<void()> onClosed)
    : socket (socketToUse), received (std::move (onReceived)), closed (std::move (onClosed))
{
    // Both threads use every member, so they start only after the socket and callbacks are set.
    reader = std::thread ([this] { readMessages(); });
    writer = std::thread ([this] { writeMessages(); });
}

// isClosing makes send refuse and ends the writer's wait; shutdown makes the reader's recv return
// 0. The reader then runs its end path, so closed is called here too. The socket is closed only
// after both threads are joined, so neither uses a closed or reused descriptor.
MessageChannel::~MessageChannel()
{
    {
        std::lock_guard<std::mutex> guard (queueLock);
        isClosing = true;
    }
    queueChanged.notify_all();
    ::shutdown (socket, SHUT_RDWR); // wakes the reader
    reader.join();
    writer.join();
    ::close (socket);
}

// Once the reader has ended or destruction has begun, the message is refused and false is
// returned.
bool MessageChannel::send (Message message)
{
    {
        std::lock_guard<std::mutex> guard (queueLock);
        if (isClosing)
            return false;
        queue.push_back (std::move (message));
    }
    queueChanged.notify_one();
    return true;
}

// The descriptor stays open; the reader sees end of stream and calls closed, and the writer's next
// send fails.
void MessageChannel::shutDown()
{
    ::shutdown (socket, SHUT_RDWR);
}

void MessageChannel::readMessages()
{
    // A stated length is only a claim: the message grows as its bytes come.
    constexpr std::size_t chunkBytes = std::size_t (1) << 20;
    for (;;)
    {
        std::uint32_t size = 0;
        // A length above maxMessageBytes ends the channel as if the other end had gone.
        if (! readFully (socket, reinterpret_cast<char*> (&size), sizeof (size)) || size > maxMessageBytes)
            break;

        Message message;
        bool isWhole = true;
        // Memory grows one chunk at a time as bytes arrive. For example, 3 MiB are read as three 1
        // MiB chunks; a peer that claims 1 GiB but sends 10 bytes costs only the first chunk. A
        // length of 0 skips the loop and delivers an empty message.
        while (isWhole && message.size() < size)
        {
            const auto start = message.size();
            message.resize (start + std::min<std::size_t> (chunkBytes, size - start));
            isWhole = readFully (socket, message.data() + start, message.size() - start);
        }
        if (! isWhole)
            break;
        // Runs on this thread: no further message is read until the handler returns.
        received (std::move (message));
    }

    {
        // The loop is left only once, so closed runs once; isClosing first stops send and the
        // writer.
        std::lock_guard<std::mutex> guard (queueLock);
        isClosing = true;
    }
    queueChanged.notify_all();
    closed();
}

void MessageChannel::writeMessages()
{
    for (;;)
    {
        Message message;
        {
            std::unique_lock<std::mutex> guard (queueLock);
            // The predicate guards against spurious wakeups.
            queueChanged.wait (guard, [this] { return isClosing || ! queue.empty(); });
            // isClosing is checked before the queue, so messages still queued at close are
            // dropped.
            if (isClosing)
                return;
            // The message is taken under the lock but written outside it, so send never waits on a
            // slow socket.
            message = std::move (queue.front());
            queue.pop_front();
        }

        const auto size = static_cast<std::uint32_t> (message.size());
        // A failed write ends only this thread; isClosing stays as it was.
        if (! writeFully (socket, reinterpret_cast<const char*> (&size), sizeof (size))
            || ! writeFully (socket, message.data(), message.size()))
            return; // the reader notices the end too
    }
}

//==============================================================================
WorkerProcess::WorkerProcess (const juce::File& program, std::size_t memoryLimitBytes,
                              std::function<void (MessageChannel::Message&&)> received, std::function<void()> closed)
{
    int sockets[2];
    // Both ends are close-on-exec so they leak into no other child. dup2 clears that flag on
    // descriptor 3, which is why the worker keeps its end. On failure pid stays -1 and channel
    // null, so send returns false.
    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return;

    // The worker's end becomes its descriptor 3; its standard input reads nothing, so a
    // script waiting for input ends at once; its output and errors are the app's.
    constexpr int workerSocket = 3;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The child's end becomes descriptor 3, the number passed on its command line.
    posix_spawn_file_actions_adddup2 (&actions, sockets[1], workerSocket);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    // With 0 the child leads a new process group whose id is its own process number.
    posix_spawnattr_setpgroup (&attributes, 0);
    sigset_t defaultSignals;
    sigemptyset (&defaultSignals);
    // Ignored signals stay ignored across exec, so these two are reset to default in the child.
    sigaddset (&defaultSignals, SIGPIPE);
    sigaddset (&defaultSignals, SIGXFSZ);
    posix_spawnattr_setsigdefault (&attributes, &defaultSignals);
    sigset_t noSignals;
    sigemptyset (&noSignals);
    // An empty mask, so the child blocks no signal it might have inherited from the spawning
    // thread.
    posix_spawnattr_setsigmask (&attributes, &noSignals);
    // Without these flags the attributes set above are not applied.
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // This executable is started as it is now, not as the file at its path may be after an upgrade.
    const bool isThisProgram = program == juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto path = isThisProgram ? std::string ("/proc/self/exe") : program.getFullPathName().toStdString();
    const auto fd = std::to_string (workerSocket);
    const auto limit = std::to_string (memoryLimitBytes);
    // Program, flag, descriptor number and limit in bytes; the strings outlive the posix_spawn
    // call.
    char* arguments[] = { const_cast<char*> (path.c_str()), const_cast<char*> (commandLineFlag),
                          const_cast<char*> (fd.c_str()), const_cast<char*> (limit.c_str()), nullptr };

    pid_t started = -1;
    // posix_spawn returns an error number rather than setting errno; 0 means started.
    const int failure = ::posix_spawn (&started, path.c_str(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    ::close (sockets[1]);

    // The parent has closed the child's end on both paths, so the channel sees end of stream when
    // the worker side is gone.
    if (failure != 0)
    {
        ::close (sockets[0]);
        return;
    }

    // pid is set before the watcher starts, which reads it.
    pid = started;
    channel = std::make_unique<MessageChannel> (sockets[0], std::move (received), std::move (closed));
    exitWatcher = std::thread ([this]
    {
        siginfo_t info {};
        // WNOWAIT leaves the process unreaped, so its number stays reserved for kill().
        while (::waitid (P_PID, static_cast<id_t> (pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR)
            ;
        // The channel ends even if a descendant still holds the worker's socket open.
        channel->shutDown();
    });
}

// kill first so the watcher's wait can finish; the watcher is joined before the channel it uses is
// destroyed; reaping comes last.
WorkerProcess::~WorkerProcess()
{
    kill();
    if (exitWatcher.joinable())
        exitWatcher.join();
    channel.reset();
    if (isRunning())
        waitForExit();
}

void WorkerProcess::kill()
{
    if (! isRunning())
        return;

    // Shared with waitForExit, so the check and the signal cannot straddle a reap.
    std::lock_guard<std::mutex> guard (exitLock);
    if (exitDescription.has_value())
        return; // reaped: the number may belong to another process by now
    ::kill (pid, SIGTERM); // the keeper's cue: it kills the worker's whole tree, then itself
}

std::string WorkerProcess::waitForExit()
{
    if (! isRunning())
        return "the worker could not be started";

    // Waits without reaping, so that kill() never signals a number that another
    // process may have been given; the worker is reaped under the lock.
    siginfo_t info {};
    // Retries only interrupted waits; the process is still unreaped afterwards.
    while (::waitid (P_PID, static_cast<id_t> (pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR)
        ;

    std::lock_guard<std::mutex> guard (exitLock);
    if (! exitDescription.has_value())
    {
        int status = 0;
        ::waitpid (pid, &status, 0);

        // A killed worker gives the signal's text; exit(3) gives "exit status 3". Later calls
        // return the same description.
        if (WIFSIGNALED (status))
            exitDescription = ::strsignal (WTERMSIG (status));
        else if (WIFEXITED (status))
            exitDescription = "exit status " + std::to_string (WEXITSTATUS (status));
        else
            exitDescription = "ended";

        // The keeper has ended the worker's tree, or, when the keeper itself was killed,
        // the worker ends what it started and then itself (platform/ProcessTree.h): a
        // kill of the process group here would end the worker before it could.
    }
    return *exitDescription;
}

//==============================================================================
std::string thisBuildId()
{
    // The first object dl_iterate_phdr reports is the executable; its build id is a note.
    std::string id;
    ::dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* found) -> int
    {
        // found is &id from the call below.
        auto& buildId = *static_cast<std::string*> (found);
        for (int i = 0; i < info->dlpi_phnum; ++i)
        {
            const auto& header = info->dlpi_phdr[i];
            if (header.p_type != PT_NOTE)
                continue;
            // The segment's address in memory is the object's load offset plus its virtual
            // address.
            const auto* note = reinterpret_cast<const char*> (info->dlpi_addr + header.p_vaddr);
            const auto* end = note + header.p_memsz;
            while (note + sizeof (ElfW (Nhdr)) <= end)
            {
                const auto* noteHeader = reinterpret_cast<const ElfW (Nhdr)*> (note);
                const auto* name = note + sizeof (ElfW (Nhdr));
                // The name is padded to a multiple of 4: a name size of 4 ("GNU" with its
                // terminator) puts the descriptor right after it.
                const auto* descriptor = name + ((noteHeader->n_namesz + 3) & ~3u);
                if (noteHeader->n_type == NT_GNU_BUILD_ID && noteHeader->n_namesz == 4 && std::memcmp (name, "GNU", 4) == 0)
                {
                    static const char digits[] = "0123456789abcdef";
                    // Each byte becomes two lowercase hex digits, 0xa7 as "a7", so a 20-byte id
                    // gives 40 characters.
                    for (unsigned j = 0; j < noteHeader->n_descsz; ++j)
                    {
                        const auto byte = static_cast<unsigned char> (descriptor[j]);
                        buildId += digits[byte >> 4];
                        buildId += digits[byte & 15];
                    }
                    // A nonzero return stops dl_iterate_phdr.
                    return 1;
                }
                note = descriptor + ((noteHeader->n_descsz + 3) & ~3u);
            }
        }
        // Stops after the first object even when it has no build id.
        return 1; // only the executable
    }, &id);
    // An executable without a build-id note falls back to the version string.
    return id.empty() ? std::string (version) : id;
}

//==============================================================================
void limitOwnMemory (std::size_t bytes)
{
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    // Sanitizer builds under GCC, which defines these macros.
    juce::ignoreUnused (bytes);
   #elif defined (__has_feature)
    #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer) || __has_feature (memory_sanitizer)
    // Clang reports sanitizers through __has_feature.
    juce::ignoreUnused (bytes);
    #else
    // Soft and hard limits are equal, so an unprivileged process cannot raise the limit again;
    // setrlimit's result is not checked.
    const rlimit limit { bytes, bytes };
    ::setrlimit (RLIMIT_AS, &limit);
    #endif
   #else
    // Compilers without __has_feature and without sanitizer macros.
    const rlimit limit { bytes, bytes };
    ::setrlimit (RLIMIT_AS, &limit);
   #endif
}

} // namespace scrivola
