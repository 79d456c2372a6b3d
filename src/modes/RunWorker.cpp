#include "modes/RunWorker.h"

#include "engines/program/LuaProgram.h"
#include "modes/PerformRun.h"
#include "modes/ProgramRunner.h"
#include "modes/WorkerMessages.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>

namespace scrivola
{

namespace
{
using worker::Kind;

// Runs what the window asks for, one request at a time on the work thread; stop,
// keys and scene steps are handled at once on the channel's reading thread, so
// they reach a script while it runs.
class Worker : private RunContext
{
public:
    explicit Worker (int socket)
        : channel (socket, [this] (MessageChannel::Message&& message) { receive (message); },
                   [] { std::_Exit (0); }) // the window has gone: so does everything of this process
    {
    }

    [[noreturn]] void work()
    {
        for (;;)
        {
            std::pair<Kind, RunRequest> job;
            {
                std::unique_lock<std::mutex> guard (lock);
                jobAdded.wait (guard, [this] { return ! jobs.empty(); });
                job = std::move (jobs.front());
                jobs.pop_front();
            }

            if (job.first == Kind::run)
                send (Kind::finished, runSafely (job.second));
            else
                runProgram (job.second);
        }
    }

private:
    void receive (const MessageChannel::Message& message)
    {
        worker::Reader reader (message);
        switch (reader.kind)
        {
            case Kind::run:
            case Kind::startProgram:
            {
                RunRequest request;
                if (! read (reader.in, request))
                    std::_Exit (3); // a damaged message: the window starts another worker
                {
                    std::lock_guard<std::mutex> guard (lock);
                    jobs.emplace_back (reader.kind, std::move (request));
                }
                jobAdded.notify_one();
                break;
            }
            case Kind::stop:
            {
                std::lock_guard<std::mutex> guard (programLock);
                program.stop();
                break;
            }
            case Kind::key:
            {
                std::lock_guard<std::mutex> guard (programLock);
                program.keyPressed (reader.in.readInt());
                break;
            }
            case Kind::tick:
            {
                updateScene (reader.in.readFloat());
                const auto snapshot = takeSceneSnapshot();
                channel.send (worker::make (Kind::scene, [&] (juce::OutputStream& out) { write (out, snapshot); }));
                break;
            }
            default:
                break;
        }
    }

    static RunResult runSafely (const RunRequest& request)
    {
        RunResult result;
        try
        {
            return performRun (request);
        }
        catch (const std::bad_alloc&)
        {
            result.text = "not enough memory\n";
        }
        catch (const std::exception& error)
        {
            result.text = std::string (error.what()) + "\n";
        }
        result.hasErrors = true;
        result.random = request.random;
        return result;
    }

    void runProgram (const RunRequest& request)
    {
        std::string text;
        try
        {
            LuaProgram* host = nullptr;
            {
                std::lock_guard<std::mutex> guard (programLock);
                prepareRunner (program, request);
                text = program.run (this);
                host = program.getProgram();
            }
            host->waitForEnd (-1);
        }
        catch (const std::bad_alloc&)
        {
            setErrors ("not enough memory\n");
        }
        send (Kind::programEnded, resultOf (program, std::move (text)));
    }

    void send (Kind kind, const RunResult& result)
    {
        channel.send (worker::make (kind, [&] (juce::OutputStream& out) { write (out, result); }));
    }

    void sendText (Kind kind, const std::string& text)
    {
        channel.send (worker::make (kind, [&] (juce::OutputStream& out) { writeText (out, text); }));
    }

    // The script's reports, from its thread.
    void changeOutput (const std::string& text) override { sendText (Kind::output, text); }
    void setErrors (const std::string& text) override { sendText (Kind::errors, text); }
    void speak (std::string text) override { sendText (Kind::speak, text); }
    void changeShowSize (float width, float height) override
    {
        channel.send (worker::make (Kind::showSize, [&] (juce::OutputStream& out)
        {
            out.writeFloat (width);
            out.writeFloat (height);
        }));
    }

    std::mutex programLock; // the runner's fields, between the work thread and stop or keys
    ProgramRunner program;

    std::mutex lock;
    std::condition_variable jobAdded;
    std::deque<std::pair<Kind, RunRequest>> jobs;

    MessageChannel channel; // last: its threads call the members above
};
} // namespace

void serveAsWorker (int socket, std::size_t memoryLimitBytes)
{
    limitOwnMemory (memoryLimitBytes);
    auto* worker = new Worker (socket); // lives until the process ends
    worker->work();
}

void serveAsWorkerIfAsked (int argc, const char* const* argv)
{
    if (argc != 4 || std::strcmp (argv[1], WorkerProcess::commandLineFlag) != 0)
        return;

    const int socket = std::atoi (argv[2]);
    const auto limit = std::strtoull (argv[3], nullptr, 10);
    serveAsWorker (socket, static_cast<std::size_t> (limit));
}

} // namespace scrivola
