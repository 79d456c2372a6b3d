// scrivola-cli program: runs a Lua script as the Run button does, or exports a
// movie or an animated GIF of its scene as the show window's Export does; with
// --osc, it listens for OSC messages as the window's Settings let it.
#include "cli/Cli.h"

#include "core/TextConversion.h"
#include "engines/program/LuaProgram.h"
#include "modes/Examples.h"
#include "modes/ProgramRunner.h"
#include "modes/StageCommands.h"
#include "platform/OscListener.h"
#include "platform/ProcessTree.h"
#include "platform/Speaker.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace cli
{

namespace
{
    // How often the export prints its progress, and how often the waits look at the clock.
    constexpr auto progressInterval = std::chrono::seconds (1);
    constexpr auto pollInterval = std::chrono::milliseconds (10);

    using Clock = std::chrono::steady_clock;

    constexpr double noTimeout = -1.0;

    // After --timeout, a script gets this long to end; one caught in a long library call
    // (a pattern match, say) cannot end sooner, and the command ends without it.
    constexpr int stopGraceMs = 1000;

    // An export gets longer: after the script, the encoder writes out the frames it holds.
    constexpr int exportStopGraceMs = scrivola::LuaProgram::runStopTimeoutMs;

    /** Asks the script to end and ends the commands it started, so that a script
        waiting for one reaches its next step; if the script still runs after
        stopGraceMs (caught in a long library call or in speech), or its movie is not
        finished within the grace time, ends the command with the error a stopped
        script reports. What it started while it was being stopped ends too. */
    void stopWithin (scrivola::LuaProgram& program, int graceMs)
    {
        program.requestStop();
        scrivola::killDescendants();
        if (! program.waitForScriptEnd (stopGraceMs) || ! program.stopAndWait (graceMs))
            endWithEverythingStarted ("User interrupt\n");
        scrivola::killDescendants();
    }

    /** Prints each text as it grows, only the new part each time: output on standard
        output, errors on standard error. Called on the script's worker. */
    class TerminalContext : public scrivola::RunContext
    {
    public:
        explicit TerminalContext (bool withSpeech)
        {
            if (withSpeech)
                speaker = scrivola::createSpeaker();
        }

        void changeOutput (const std::string& text) override
        {
            std::lock_guard<std::mutex> guard (lock);
            writeOutput (newPart (text, printedOutput));
        }

        void setErrors (const std::string& text) override
        {
            std::lock_guard<std::mutex> guard (lock);
            writeError (newPart (text, printedErrors));
            hadErrors = true;
        }

        void changeShowSize (float, float) override {}

        void speak (std::string text) override
        {
            if (speaker != nullptr)
                speaker->speak (text);
        }

        bool hasReportedErrors()
        {
            std::lock_guard<std::mutex> guard (lock);
            return hadErrors;
        }

    private:
        // A text that does not continue the printed one is printed whole.
        static std::string newPart (const std::string& text, std::string& printed)
        {
            const bool continues = text.compare (0, printed.size(), printed) == 0;
            std::string part = continues ? text.substr (printed.size()) : text;
            printed = text;
            return part;
        }

        std::mutex lock;
        std::string printedOutput, printedErrors;
        bool hadErrors = false;
        std::shared_ptr<scrivola::Speaker> speaker;
    };

    /** Watches an export without a window: progress lines on standard error, and a
        stop request once the time-out has passed. */
    class TerminalExportMonitor : public scrivola::ExportMonitor
    {
    public:
        explicit TerminalExportMonitor (double timeoutSeconds) : timeout (timeoutSeconds) {}

        void watch (scrivola::LuaProgram& program) override
        {
            const auto started = Clock::now();
            auto nextReport = started + progressInterval;

            while (program.isWorking())
            {
                std::this_thread::sleep_for (pollInterval);
                const auto now = Clock::now();

                if (now >= nextReport)
                {
                    report ("exporting", program);
                    nextReport += progressInterval;
                }

                if (timeout >= 0.0 && now - started >= std::chrono::duration<double> (timeout))
                {
                    stopWithin (program, exportStopGraceMs);
                    break;
                }
            }

            program.waitForEnd (-1);
            report ("exported", program);
        }

        void exportEnded (bool movieWritten, const std::string& errors) override
        {
            writeError (errors);
            succeeded = movieWritten && errors.empty();
        }

        bool succeeded = false;

    private:
        static void report (const char* what, const scrivola::LuaProgram& program)
        {
            char line[100];
            std::snprintf (line, sizeof (line), "%s: %lld frames, %.1f seconds of movie\n",
                           what, program.getExportedFrames(), program.getExportedSeconds());
            writeError (line);
        }

        double timeout;
    };

    /** The commands of /scrivola/run, /scrivola/stop and /scrivola/example, from the
        listener's thread to the command's, which starts and stops the script. */
    class StageCommandQueue
    {
    public:
        void add (const scrivola::StageCommand& command)
        {
            {
                std::lock_guard<std::mutex> guard (lock);
                if (commands.size() >= maxWaiting)
                    commands.pop_front();
                commands.push_back (command);
            }
            added.notify_one();
        }

        /** The next command, or none once the deadline has passed. */
        std::optional<scrivola::StageCommand> next (std::optional<Clock::time_point> deadline)
        {
            std::unique_lock<std::mutex> guard (lock);
            const auto hasCommand = [this] { return ! commands.empty(); };
            if (deadline)
                added.wait_until (guard, *deadline, hasCommand);
            else
                added.wait (guard, hasCommand);
            if (commands.empty())
                return std::nullopt;
            const auto command = commands.front();
            commands.pop_front();
            return command;
        }

    private:
        // More Run and Stop requests than this waiting at once are a flood; the oldest go.
        static constexpr size_t maxWaiting = 64;

        std::mutex lock;
        std::condition_variable added;
        std::deque<scrivola::StageCommand> commands;
    };

    /** Runs the script, then carries out the stage commands that arrive until the
        time-out; the script's own messages and keys go to it at once. */
    int runOnStage (scrivola::ProgramRunner& runner, TerminalContext& context, int port, double timeout)
    {
        StageCommandQueue queue;
        std::atomic<long long> malformedCommands { 0 };
        std::atomic<scrivola::LuaProgram*> host { nullptr }; // set once the first run has made it
        scrivola::OscListener listener ([&] (scrivola::ScriptMessage&& message)
        {
            const auto command = scrivola::readStageCommand (message);
            auto* program = host.load();
            using Kind = scrivola::StageCommand::Kind;
            switch (command.kind)
            {
                case Kind::forScript: if (program != nullptr) program->addMessage (std::move (message)); break;
                case Kind::key:       if (program != nullptr) program->addKey (command.keyCode); break;
                case Kind::malformed: ++malformedCommands; break;
                default:              queue.add (command); break;
            }
        });

        const auto failure = listener.listen (port, scrivola::OscListener::Reach::thisMachine);
        if (! failure.empty())
            throw UsageError (failure);

        runner.run (&context);
        auto& program = *runner.getProgram();
        host = &program;

        std::optional<Clock::time_point> deadline;
        if (timeout >= 0.0)
            deadline = Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (timeout));

        while (const auto command = queue.next (deadline))
        {
            using Kind = scrivola::StageCommand::Kind;
            if (command->kind == Kind::example)
            {
                const auto examples = scrivola::getProgramExamples();
                if (command->mode != scrivola::programMode || command->index >= (int) examples.size())
                {
                    writeError ("OSC: no program example " + std::to_string (command->index) + "\n");
                    continue;
                }
                runner.code = scrivola::toUtf8 (examples[(size_t) command->index].code);
            }

            // Run while a script runs stops it; a restart then runs it again.
            if (program.isWorking())
                runner.run (&context);
            if (command->kind != Kind::stop)
                runner.run (&context);
        }

        listener.close();
        if (program.isWorking())
            stopWithin (program, stopGraceMs);

        const long long malformed = listener.getMalformedCount() + malformedCommands.load();
        if (malformed > 0)
            writeError ("OSC: " + std::to_string (malformed) + (malformed == 1 ? " malformed packet" : " malformed packets") + " ignored\n");
        if (runner.getDroppedMessages() > 0)
            writeError ("OSC: " + std::to_string (runner.getDroppedMessages()) + " messages dropped\n");
        return context.hasReportedErrors() ? 1 : 0;
    }
}

int runProgram (Arguments& arguments)
{
    const double timeout = takeTimeout (arguments).value_or (noTimeout);
    const bool withSpeech = arguments.takeFlag ("--speak");
    const auto exportPath = arguments.takeOption ("--export");
    const long oscPort = arguments.takeInteger ("--osc", 0, scrivola::OscListener::minPort, scrivola::OscListener::maxPort);
    if (oscPort != 0 && exportPath)
        throw UsageError ("--osc listens while the script runs; an export takes no messages");
    using scrivola::VideoExporter;
    constexpr long noRate = 0;
    const long gifFramesPerSecond = arguments.takeInteger ("--fps", noRate, VideoExporter::minimumGifFramesPerSecond,
                                                           VideoExporter::maximumGifFramesPerSecond);
    if (gifFramesPerSecond != noRate && ! (exportPath && VideoExporter::isGifPath (*exportPath)))
        throw UsageError ("--fps sets the frame rate of a GIF: it needs --export OUT.gif"
                          " (a movie has 30 frames per second)");
    const std::string code = readCode (arguments.takeFileArgument());

    scrivola::ProgramRunner runner;
    runner.seed = givenSeed(); // an export records it in the movie
    runner.code = code;
    runner.random = startingDraws();
    if (gifFramesPerSecond != noRate)
        runner.gifFramesPerSecond = (int) gifFramesPerSecond;

    if (exportPath)
    {
        auto monitor = std::make_shared<TerminalExportMonitor> (timeout);
        runner.setExportMonitor (monitor);
        runner.exportTo (*exportPath);
        return monitor->succeeded ? 0 : 1;
    }

    TerminalContext context (withSpeech);
    if (oscPort != 0)
        return runOnStage (runner, context, (int) oscPort, timeout);

    runner.run (&context);

    auto& program = *runner.getProgram();
    const int timeoutMs = timeout < 0.0 ? -1 : (int) std::min (timeout * 1000.0, 2.0e9);
    // Stopped as a second Run would, the script ends with "User interrupt".
    if (! program.waitForEnd (timeoutMs))
        stopWithin (program, stopGraceMs);

    lastProgramScene() = runner.takeSceneSnapshot();
    return context.hasReportedErrors() ? 1 : 0;
}

} // namespace cli
