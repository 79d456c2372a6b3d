// Runs in the worker process: results as in this process, and every way a Run
// can go wrong (stuck, crashed, out of memory) ends within its bounds, leaving
// nothing behind. The test program serves as its own worker (TestMain.cpp).
#include "EscapingChildren.h"
#include "SanitizerBuild.h"
#include "core/TextConversion.h"
#include "modes/PerformRun.h"
#include "modes/RunService.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <future>
#include <thread>

#include <sys/types.h>

using scrivola::Mode;
using scrivola::RunRequest;
using scrivola::RunResult;
using scrivola::RunService;

namespace
{
using Clock = std::chrono::steady_clock;

juce::File thisProgram()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

RunRequest requestOf (Mode mode, std::string code, std::optional<unsigned int> seed = {})
{
    auto request = RunRequest::withDraws (mode, seed, {});
    request.code = std::move (code);
    return request;
}

/** A Run of seconds that nothing stops before its end: the longest text, at the
    longest prefix, from a source of random letters, which it copies nearly whole,
    and the measuring of that passage. The source stays at a megabyte, so that the
    request reaches the worker at once. */
RunRequest stuckMarkov()
{
    std::string source (1'000'000, ' ');
    std::uint32_t state = 1;
    for (auto& c : source)
    {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char> ('a' + (state >> 24) % 26);
    }
    auto request = requestOf (Mode::markov, source);
    request.markov.prefixLength = 10;
    request.markov.textLength = 10'000'000;
    request.markov.reportCopying = true;
    return request;
}

/** Starts the stuck Run on another thread; fails the test unless it is still working 300 ms later. */
std::future<RunResult> startStuckRun (RunService& service)
{
    auto pending = std::async (std::launch::async, [&service] { return service.perform (stuckMarkov()); });
    EXPECT_EQ (pending.wait_for (std::chrono::milliseconds (300)), std::future_status::timeout);
    return pending;
}

/** True while any process of the group exists. */
bool groupExists (int processGroup)
{
    return ::kill (-processGroup, 0) == 0 || errno != ESRCH;
}

/** The live processes of the group other than the worker itself (its keeper, the group's
    leader, and the worker the keeper forked). */
int followersInGroup (int processGroup)
{
    int count = 0;
    for (const auto& pid : processNumbers())
    {
        const auto fields = statFieldsOf (pid);
        if (fields.size() > 2 && fields[0] != "Z" && std::stoi (fields[2]) == processGroup
            && commandLineOf (pid).find (scrivola::WorkerProcess::commandLineFlag) == std::string::npos)
            ++count;
    }
    return count;
}

/** The worker proper: the live child of the keeper that the service started. */
int runningWorkerOf (int keeper)
{
    for (const auto& pid : processNumbers())
    {
        const auto fields = statFieldsOf (pid);
        if (fields.size() > 1 && fields[0] != "Z" && std::stoi (fields[1]) == keeper)
            return std::stoi (pid);
    }
    return -1;
}

bool waitUntil (const std::function<bool()>& condition, int milliseconds)
{
    const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);
    while (! condition())
    {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

/** Hears what a program reports, from the service's threads. */
struct ProgramReports : scrivola::RunContext, RunService::ProgramListener
{
    void changeOutput (const std::string& text) override { std::lock_guard<std::mutex> g (lock); output = text; }
    void setErrors (const std::string& text) override { std::lock_guard<std::mutex> g (lock); errors = text; }
    void changeShowSize (float width, float) override { std::lock_guard<std::mutex> g (lock); showWidth = width; }
    void speak (std::string text) override { std::lock_guard<std::mutex> g (lock); spoken = text; }
    void sceneChanged (std::shared_ptr<const scrivola::SceneSnapshot> snapshot) override { std::lock_guard<std::mutex> g (lock); scene = snapshot; }
    void programEnded (const std::string& how) override
    {
        std::lock_guard<std::mutex> g (lock);
        ending = how;
        ended = true;
    }

    template <typename Value>
    Value get (const Value& field)
    {
        std::lock_guard<std::mutex> g (lock);
        return field;
    }

    std::mutex lock;
    std::string output, errors, spoken, ending;
    float showWidth = 0;
    bool ended = false;
    std::shared_ptr<const scrivola::SceneSnapshot> scene;
};
}

TEST (RunService, GivesWhatARunInThisProcessGives)
{
    RunService service (thisProgram());
    const std::string source = "the sea is calm tonight, the tide is full, the moon lies fair upon the straits";

    auto markov = requestOf (Mode::markov, source, 7u);
    markov.markov.prefixLength = 2;
    markov.markov.textLength = 300;
    markov.markov.reportCopying = true;
    auto grammar = requestOf (Mode::grammar, "START = a | b | c | d; ", 3u);
    auto lsystem = requestOf (Mode::lsystem, "a = ab;\nb = a;\n");
    lsystem.inputText = "a";
    auto unseeded = requestOf (Mode::markov, source);
    unseeded.random.next(); // a sequence that stands somewhere else than at its start
    auto failing = requestOf (Mode::grammar, "START = NOPE;");

    for (const auto& request : { markov, grammar, lsystem, unseeded, failing })
    {
        const auto here = scrivola::performRun (request);
        const auto there = service.perform (request);
        EXPECT_EQ (there.text, here.text);
        EXPECT_EQ (there.hasErrors, here.hasErrors);
        EXPECT_EQ (there.statusLine, here.statusLine);
        EXPECT_TRUE (there.random == here.random);
    }
}

TEST (RunService, KeepsItsWorkerBetweenRuns)
{
    RunService service (thisProgram());
    const int worker = service.getWorkerProcessId();
    ASSERT_GT (worker, 0);
    service.perform (requestOf (Mode::grammar, "START = a;"));
    service.perform (requestOf (Mode::grammar, "START = b;"));
    EXPECT_EQ (service.getWorkerProcessId(), worker);
}

TEST (RunService, StopEndsAStuckRunWithinASecondAndAHalf)
{
    RunService service (thisProgram());
    const int worker = service.getWorkerProcessId();
    auto pending = startStuckRun (service);

    const auto stopped = Clock::now();
    service.stop();
    ASSERT_EQ (pending.wait_for (std::chrono::milliseconds (1500)), std::future_status::ready);
    EXPECT_LT (Clock::now() - stopped, std::chrono::milliseconds (1500));

    const auto result = pending.get();
    EXPECT_FALSE (result.hasErrors);
    EXPECT_EQ (result.statusLine, "Stopped");
    EXPECT_TRUE (waitUntil ([&] { return ! groupExists (worker); }, 1000));

    // The next Run gets a new worker.
    const auto next = service.perform (requestOf (Mode::grammar, "START = again;"));
    EXPECT_EQ (next.text, "again");
    EXPECT_NE (service.getWorkerProcessId(), worker);
}

TEST (RunService, AWorkerThatCrashesGivesOneErrorLineAndTheNextRunWorks)
{
    RunService service (thisProgram());
    const int worker = service.getWorkerProcessId();
    ASSERT_GT (worker, 1); // never kill (0) or kill (-1), which reach other processes
    auto pending = startStuckRun (service);

    ::kill (worker, SIGSEGV);
    ASSERT_EQ (pending.wait_for (std::chrono::milliseconds (1500)), std::future_status::ready);
    const auto result = pending.get();
    EXPECT_TRUE (result.hasErrors);
    EXPECT_TRUE (describesACrash (result.text, RunService::unexpectedEnd)) << result.text;

    EXPECT_EQ (service.perform (requestOf (Mode::grammar, "START = on;")).text, "on");
}

TEST (RunService, StopEndsAProgramAndWhatItStarted)
{
    // Each script is caught where Lua's hook cannot reach it, or keeps the worker busy.
    const std::vector<std::string> stuckScripts = {
        "os.execute('sleep 100')",
        "print(string.find(string.rep('a', 40), string.rep('a*', 30) .. 'b'))",
        "xpcall(error, function () while true do end end)",
        "while true do end",
    };

    for (const auto& script : stuckScripts)
    {
        SCOPED_TRACE (script);
        ProgramReports reports;
        RunService service (thisProgram());
        const int worker = service.getWorkerProcessId();
        service.startProgram (requestOf (Mode::program, script), reports, reports);
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        ASSERT_TRUE (service.isProgramRunning());
        if (script.find ("sleep") != std::string::npos)
        {
            ASSERT_TRUE (waitUntil ([&] { return followersInGroup (worker) >= 1; }, 5000)); // the command it started
        }

        const auto stopped = Clock::now();
        service.stop();
        EXPECT_TRUE (waitUntil ([&] { return reports.get (reports.ended); }, 1500));
        EXPECT_LT (Clock::now() - stopped, std::chrono::milliseconds (1500));
        EXPECT_FALSE (service.isProgramRunning());

        // Whatever the script started has gone, with the worker where it had to be killed.
        EXPECT_TRUE (waitUntil ([&] { return followersInGroup (worker) == 0; }, 1000)) << reports.get (reports.ending);
    }
}

TEST (RunService, AProgramReportsItsOutputSceneAndEnd)
{
    ProgramReports reports;
    RunService service (thisProgram());
    service.startProgram (requestOf (Mode::program, "print('hello')\nscreen(320, 200)\nspeak('words')\n"
                                                    "addText('shown')\nshow('brief', 0.05)\nerror('at last')"),
                          reports, reports);
    ASSERT_TRUE (waitUntil ([&] { return reports.get (reports.ended); }, 5000));
    EXPECT_EQ (reports.get (reports.output), "hello\n");
    EXPECT_NE (reports.get (reports.errors).find ("at last"), std::string::npos);
    EXPECT_EQ (reports.get (reports.showWidth), 320.0f);
    EXPECT_EQ (reports.get (reports.spoken), "words");
    EXPECT_EQ (reports.get (reports.ending), "");

    // The scene stays in the worker after the script, aged by the window's steps: the
    // brief line has had its time.
    service.stepScene (1.0f);
    ASSERT_TRUE (waitUntil ([&] { return reports.get (reports.scene) != nullptr; }, 2000));
    const auto scene = reports.get (reports.scene);
    ASSERT_EQ (scene->nodes.size(), 1u);
    EXPECT_EQ (scene->nodes[0].text, "shown");
}

namespace
{
/** What an export reported, from the service's threads. */
struct ExportOutcome
{
    scrivola::RunService::ExportReports reports()
    {
        return { [this] (long long, double) { ++progressReports; },
                 [this] (bool written, const std::string& errors)
                 {
                     std::lock_guard<std::mutex> guard (lock);
                     wasWritten = written;
                     errorText = errors;
                     hasEnded = true;
                 },
                 [this] (double drawn)
                 {
                     std::lock_guard<std::mutex> guard (lock);
                     if (! hasEnded)
                         drawnBeforeTheEnd = drawn;
                 } };
    }

    bool ended() { std::lock_guard<std::mutex> guard (lock); return hasEnded; }

    std::mutex lock;
    bool hasEnded = false, wasWritten = false;
    std::string errorText;
    std::atomic<int> progressReports { 0 };
    double drawnBeforeTheEnd = -1; // the last part of a drawing's glyphs reported drawn before it ended
};
}

TEST (RunService, ExportsAMovieAndADrawingInTheWorker)
{
    RunService service (thisProgram());
    const juce::TemporaryFile movie (".mov"), drawing (".svg");

    ExportOutcome movieOutcome;
    service.exportMovie (requestOf (Mode::program, "screen(64, 48)\nshow('hi', 0.5)"), movie.getFile().getFullPathName().toStdString(),
                         0, movieOutcome.reports());
    ASSERT_TRUE (waitUntil ([&] { return movieOutcome.ended(); }, 20000));
    EXPECT_TRUE (movieOutcome.wasWritten) << movieOutcome.errorText;
    EXPECT_GT (movie.getFile().getSize(), 1000);

    auto rules = requestOf (Mode::lsystem, "a = a+b;", 3u);
    rules.lsystem = { 90.0, 0.2 };
    ExportOutcome drawingOutcome;
    service.exportDrawing (rules, "a+b+a", drawing.getFile().getFullPathName().toStdString(), scrivola::GlyphStyle::text,
                           drawingOutcome.reports());
    ASSERT_TRUE (waitUntil ([&] { return drawingOutcome.ended(); }, 20000));
    EXPECT_TRUE (drawingOutcome.wasWritten) << drawingOutcome.errorText;
    EXPECT_TRUE (drawing.getFile().loadFileAsString().contains (">b</text>"));
    EXPECT_EQ (drawingOutcome.drawnBeforeTheEnd, 1.0); // the window hears that only the file is left to write

    // A failure is reported, not written.
    ExportOutcome failed;
    service.exportDrawing (rules, "a", "/nonexistent-folder/x.png", scrivola::GlyphStyle::text, failed.reports());
    ASSERT_TRUE (waitUntil ([&] { return failed.ended(); }, 20000));
    EXPECT_FALSE (failed.wasWritten);
    EXPECT_FALSE (failed.errorText.empty());
}

TEST (RunService, StopCancelsAnExportWithinASecondAndAHalf)
{
    RunService service (thisProgram());
    const juce::TemporaryFile movie (".mov");
    ExportOutcome outcome;
    service.exportMovie (requestOf (Mode::program, "screen(64, 48)\nforever()"), movie.getFile().getFullPathName().toStdString(),
                         0, outcome.reports());
    ASSERT_TRUE (waitUntil ([&] { return outcome.progressReports.load() > 0; }, 10000)); // the export is under way

    const auto stopped = Clock::now();
    service.stop();
    EXPECT_TRUE (waitUntil ([&] { return outcome.ended(); }, 1500));
    EXPECT_LT (Clock::now() - stopped, std::chrono::milliseconds (1500));
}

TEST (RunService, MemoryBeyondTheLimitEndsTheRunWithAnError)
{
    if (builtWithSanitizer)
        GTEST_SKIP() << "sanitizers need the whole address space; the worker's limit is off in such builds";
    // Text kept by the scene lies outside the script's own heap limit.
    ProgramReports reports;
    RunService service (thisProgram(), std::size_t (768) << 20);
    service.startProgram (requestOf (Mode::program, "local s = string.rep('x', 1000000)\n"
                                                    "while true do pcall(addText, s, 1000) end"),
                          reports, reports);
    ASSERT_TRUE (waitUntil ([&] { return reports.get (reports.ended); }, 60000));
    const auto how = reports.get (reports.errors) + reports.get (reports.ending);
    EXPECT_TRUE (how.find ("not enough memory") != std::string::npos
                 || how.find (RunService::unexpectedEnd) != std::string::npos) << how;
    EXPECT_EQ (service.perform (requestOf (Mode::grammar, "START = fine;")).text, "fine");
}

TEST (RunService, AHugeSpokenTextInAnExportEndsAtTheMemoryLimit)
{
    if (builtWithSanitizer)
        GTEST_SKIP() << "sanitizers need the whole address space; the worker's limit is off in such builds";
    RunService service (thisProgram(), std::size_t (512) << 20);

    // Speech for a movie is made whole first: 600,000 characters of it, in six calls of
    // the longest text one call may speak, is over a gigabyte.
    const juce::TemporaryFile movie (".mov");
    ExportOutcome outcome;
    service.exportMovie (requestOf (Mode::program, "screen(64, 48)\nfor i = 1, 6 do speak(string.rep('word ', 20000)) end\nwait(1)"),
                         movie.getFile().getFullPathName().toStdString(), 0, outcome.reports());
    ASSERT_TRUE (waitUntil ([&] { return outcome.ended(); }, 100000));
    EXPECT_NE (outcome.errorText.find ("not enough memory"), std::string::npos) << outcome.errorText;
}

TEST (RunService, ANewMemoryLimitTakesANewWorker)
{
    if (builtWithSanitizer)
        GTEST_SKIP() << "the worker's limit is off in sanitizer builds";

    // The "Max address space" line of /proc/PID/limits: its soft limit, in bytes.
    const auto addressSpaceLimit = [] (int pid)
    {
        const auto limits = juce::File ("/proc/" + juce::String (pid) + "/limits").loadFileAsString();
        const auto line = limits.fromFirstOccurrenceOf ("Max address space", false, false).trim();
        return line.upToFirstOccurrenceOf (" ", false, false).getLargeIntValue();
    };

    RunService service (thisProgram(), std::size_t (1024) << 20);
    service.perform (requestOf (Mode::grammar, "START = a;"));
    const int first = service.getWorkerProcessId();
    EXPECT_EQ (addressSpaceLimit (first), juce::int64 (1024) << 20);

    service.setMemoryLimit (std::size_t (768) << 20);
    EXPECT_EQ (service.perform (requestOf (Mode::grammar, "START = b;")).text, "b");
    const int second = service.getWorkerProcessId();
    EXPECT_NE (second, first);
    EXPECT_EQ (addressSpaceLimit (second), juce::int64 (768) << 20);
}

TEST (RunService, TheRequestCarriesTheMarkovUnitAndTheVoiceToTheWorker)
{
    scrivola::RunRequest request;
    request.mode = scrivola::Mode::program;
    request.markov.unit = scrivola::MarkovUnit::graphemes;
    request.program.voice = "fa";

    juce::MemoryOutputStream out;
    scrivola::write (out, request);
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    scrivola::RunRequest received;
    ASSERT_TRUE (scrivola::read (in, received));
    EXPECT_EQ (received.markov.unit, scrivola::MarkovUnit::graphemes);
    EXPECT_EQ (received.program.voice, "fa");
}

TEST (RunService, TheChannelIsOutOfAScriptsReach)
{
    // The script lists its commands' descriptors, then writes a forged frame (an
    // errors report with a byte that is not UTF-8) to every descriptor a command has.
    ProgramReports reports;
    RunService service (thisProgram());
    service.startProgram (requestOf (Mode::program,
        "local listing = io.popen('ls -l /proc/self/fd/'):read('a')\n"
        "print(listing:find('socket:') and 'socket seen' or 'no socket')\n"
        "for fd = 0, 30 do\n"
        "  os.execute(string.format([[printf '\\016\\000\\000\\000\\042\\005\\000\\000\\000\\000\\000\\000\\000bad\\377\\n' >&%d 2>/dev/null]], fd))\n"
        "end\n"
        "print('still here')\n"), reports, reports);
    ASSERT_TRUE (waitUntil ([&] { return reports.get (reports.ended); }, 10000));
    EXPECT_EQ (reports.get (reports.ending), "");
    EXPECT_EQ (reports.get (reports.output), "no socket\nstill here\n");
    EXPECT_EQ (reports.get (reports.errors), "");
    EXPECT_EQ (service.perform (requestOf (Mode::grammar, "START = alive;")).text, "alive");

    // The script itself, through every descriptor the worker has open: a socket cannot be
    // opened by its name in /proc, so no frame reaches the window this way either.
    ProgramReports own;
    service.startProgram (requestOf (Mode::program,
        "local frame = '\\014\\000\\000\\000\\034\\005\\000\\000\\000\\000\\000\\000\\000bad\\255\\n'\n"
        "for fd = 3, 30 do\n"
        "  local file = io.open('/proc/self/fd/' .. fd, 'wb')\n"
        "  if file then file:write(frame) file:close() end\n"
        "end\n"
        "print('still here')\n"), own, own);
    ASSERT_TRUE (waitUntil ([&] { return own.get (own.ended); }, 10000));
    EXPECT_EQ (own.get (own.ending), "");
    EXPECT_EQ (own.get (own.output), "still here\n");
    EXPECT_EQ (service.perform (requestOf (Mode::grammar, "START = alive;")).text, "alive");
}

TEST (RunService, EveryProcessARunStartedEndsWithItHoweverItLeft)
{
    // Each way a Run ends: Stop; a crash of the worker or of its keeper (a kill -9 of
    // either); a mode switch, which stops the script and runs another mode at once;
    // and Quit, the service's end.
    enum class Ending { stop, killedWorker, killedKeeper, modeSwitch, quit };
    const std::vector<std::pair<Ending, const char*>> endings = {
        { Ending::stop, "Stop" }, { Ending::killedWorker, "killed worker" }, { Ending::killedKeeper, "killed keeper" },
        { Ending::modeSwitch, "mode switch" }, { Ending::quit, "Quit" } };

    // Ending them means walking /proc through up to thousands of processes (the spawning
    // loop's): within a second, or a few where instrumented code walks it several times slower.
    const int allowanceMs = builtWithSanitizer ? 5000 : 1000;

    int series = 1;
    for (const auto& [ending, name] : endings)
    {
        SCOPED_TRACE (name);
        const EscapingChildren children (series++);
        ProgramReports reports;
        auto service = std::make_unique<RunService> (thisProgram());
        service->startProgram (requestOf (Mode::program, children.script), reports, reports);
        ASSERT_TRUE (waitUntil ([&] { return children.allStarted(); }, 10000)) << children.left();

        const int keeper = service->getWorkerProcessId();
        ASSERT_GT (keeper, 1); // never kill (0) or kill (-1), which reach other processes
        if (ending == Ending::stop)
        {
            service->stop();
            ASSERT_TRUE (waitUntil ([&] { return reports.get (reports.ended); }, 1500));
        }
        else if (ending == Ending::killedWorker || ending == Ending::killedKeeper)
        {
            const int worker = ending == Ending::killedWorker ? runningWorkerOf (keeper) : keeper;
            ASSERT_GT (worker, 1) << keeper;
            ::kill (worker, SIGKILL);
            ASSERT_TRUE (waitUntil ([&] { return reports.get (reports.ended); }, 1500));
            EXPECT_NE (reports.get (reports.ending).find (RunService::unexpectedEnd), std::string::npos);
        }
        else if (ending == Ending::modeSwitch)
        {
            service->stop();
            EXPECT_EQ (service->perform (requestOf (Mode::grammar, "START = next;")).text, "next");
        }
        else
        {
            service.reset();
        }

        EXPECT_TRUE (waitUntil ([&] { return children.left().empty(); }, allowanceMs)) << children.left();
    }
}
