// scrivola-cli program: runs a Lua script as the Run button does, or exports a
// movie or an animated GIF of its scene as the show window's Export does.
#include "cli/Cli.h"

#include "engines/program/LuaProgram.h"
#include "modes/ProgramRunner.h"
#include "platform/Speaker.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

    /** Asks the script to end; if it still runs after the grace time, ends the command
        with the error a stopped script reports. */
    void stopWithin (scrivola::LuaProgram& program, int graceMs)
    {
        if (program.stopAndWait (graceMs))
            return;
        endWithEverythingStarted ("User interrupt\n");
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
}

int runProgram (Arguments& arguments)
{
    const double timeout = takeTimeout (arguments).value_or (noTimeout);
    const bool withSpeech = arguments.takeFlag ("--speak");
    const auto exportPath = arguments.takeOption ("--export");
    using scrivola::VideoExporter;
    constexpr long noRate = 0;
    const long gifFramesPerSecond = arguments.takeInteger ("--fps", noRate, VideoExporter::minimumGifFramesPerSecond,
                                                           VideoExporter::maximumGifFramesPerSecond);
    if (gifFramesPerSecond != noRate && ! (exportPath && VideoExporter::isGifPath (*exportPath)))
        throw UsageError ("--fps sets the frame rate of a GIF: it needs --export OUT.gif"
                          " (a movie has 30 frames per second)");
    const std::string code = readInput (arguments.takeFileArgument());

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
    runner.run (&context);

    auto& program = *runner.getProgram();
    const int timeoutMs = timeout < 0.0 ? -1 : (int) std::min (timeout * 1000.0, 2.0e9);
    // Stopped as a second Run would, the script ends with "User interrupt".
    if (! program.waitForEnd (timeoutMs))
        stopWithin (program, stopGraceMs);

    return context.hasReportedErrors() ? 1 : 0;
}

} // namespace cli
