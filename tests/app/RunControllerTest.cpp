// The Runs without a window: how a program's every end reads on the screen, Live
// restarts, and Runs of the other modes in the background.
#include "GuiTestUtilities.h"

#include "app/RunController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
// What a window would show of the Runs.
struct Screen : RunController::Listener
{
    // Keeps only the latest results and error flag, as a window would show them.
    void programResultsChanged (const std::string& newText, bool newIsError) override
    {
        text = newText;
        isError = newIsError;
    }
    void statusChanged (const std::string& line) override { status = line; }

    std::string text, status;
    bool isError = false;
};

// Builds a program-mode request with withDraws, passing an empty optional and an empty list, then
// sets the code.
scrivola::RunRequest programRequest (std::string code)
{
    auto request = scrivola::RunRequest::withDraws (scrivola::Mode::program, std::nullopt, {});
    request.code = std::move (code);
    return request;
}

struct RunControllerTest : ::testing::Test
{
    // The constructor adds the listener and the destructor removes it again; `screen` is destroyed
    // before `runs`, so it must leave the listeners first.
    RunControllerTest() { runs.addListener (screen); }
    ~RunControllerTest() override { runs.removeListener (screen); }

    // The controller is given the test's own executable and the service's default memory limit.
    RunController runs { juce::File::getSpecialLocation (juce::File::currentExecutableFile),
                         scrivola::RunService::defaultMemoryLimit };
    Screen screen;
};
}

TEST_F (RunControllerTest, LiveRestartsTheProgramAtEveryChangeAndItRunsOn)
{
    std::string code = "print('version A') forever()";
    // The callback reads `code` by reference, so each codeChanged builds its request from the code
    // as it is at that moment.
    runs.setLive (true, [&] { return programRequest (code); });
    ASSERT_TRUE (runs.startProgram (programRequest (code)));
    ASSERT_TRUE (dispatchUntilTrue ([&] { return screen.text == "version A\n"; })) << screen.text;

    for (const char* version : { "B", "C" })
    {
        code = std::string ("print('version ") + version + "') forever()";
        // After each change, the screen must show only the new version's line, not the earlier
        // output.
        runs.codeChanged();
        const auto printed = std::string ("version ") + version + "\n";
        ASSERT_TRUE (dispatchUntilTrue ([&] { return screen.text == printed; })) << screen.text;

        // The restarted program is no stopped one: it runs on past the service's grace.
        dispatchMessages (scrivola::RunService::stopGraceMs + 500);
        EXPECT_EQ (screen.text, printed);
        EXPECT_FALSE (screen.isError);
        EXPECT_TRUE (runs.isProgramRunning());
    }

    // After stop, "Stopped" is added below the last output.
    runs.stop();
    EXPECT_TRUE (dispatchUntilTrue ([&] { return ! runs.isProgramRunning(); }));
    EXPECT_EQ (screen.text, "version C\nStopped");
}

TEST_F (RunControllerTest, LiveLeavesTheProgramRunningWhileTheCodeDoesNotCompile)
{
    std::string code = "print('running') forever()";
    runs.setLive (true, [&] { return programRequest (code); });
    ASSERT_TRUE (runs.startProgram (programRequest (code)));
    ASSERT_TRUE (dispatchUntilTrue ([&] { return screen.text == "running\n"; })) << screen.text;

    // The missing ')' keeps this from compiling; Live reports it in the status line, prefixed
    // "Live: ", and leaves the running program and its output as they were.
    code = "print('running' forever()";
    runs.codeChanged();
    // rfind from position 0 tests whether the status begins with "Live: ".
    ASSERT_TRUE (dispatchUntilTrue ([&] { return screen.status.rfind ("Live: ", 0) == 0; })) << screen.status;
    EXPECT_EQ (screen.text, "running\n");
    EXPECT_TRUE (runs.isProgramRunning());
}

TEST_F (RunControllerTest, ACrashAfterAnEarlierStopSaysHowTheWorkerEnded)
{
    // The endless loop keeps the program running until stop, which must read "Stopped" and not as
    // an error.
    ASSERT_TRUE (runs.startProgram (programRequest ("print('start') while true do end")));
    ASSERT_TRUE (dispatchUntilTrue ([&] { return screen.text == "start\n"; })) << screen.text;
    runs.stop();
    ASSERT_TRUE (dispatchUntilTrue ([&] { return ! runs.isProgramRunning(); }));
    EXPECT_EQ (screen.text, "start\nStopped");
    EXPECT_FALSE (screen.isError);

    // This program kills its parent process, the worker, with signal 9. The screen must show the
    // service's unexpectedEnd text and "Killed", marked as an error, and not the "Stopped" left
    // from the earlier stop.
    ASSERT_TRUE (runs.startProgram (programRequest ("print('crash') os.execute('kill -9 $PPID')")));
    ASSERT_TRUE (dispatchUntilTrue ([&] { return ! runs.isProgramRunning(); }));
    EXPECT_EQ (screen.text, std::string (scrivola::RunService::unexpectedEnd) + "Killed\n");
    EXPECT_TRUE (screen.isError);
}

TEST_F (RunControllerTest, AProgramEndedByAModeSwitchChangesNothingOnTheScreen)
{
    ASSERT_TRUE (runs.startProgram (programRequest ("print('old mode') forever()")));
    ASSERT_TRUE (dispatchUntilTrue ([&] { return screen.text == "old mode\n"; })) << screen.text;

    // The text is set as if the new mode had written it; abandon must leave it untouched and leave
    // no scene shown.
    screen.text = "the new mode's results";
    runs.abandon();
    ASSERT_TRUE (dispatchUntilTrue ([&] { return ! runs.isProgramRunning(); }));
    dispatchMessages (100);
    EXPECT_EQ (screen.text, "the new mode's results");
    EXPECT_EQ (runs.getShownScene(), nullptr);
}

TEST_F (RunControllerTest, StopDropsARunWorkingInTheBackground)
{
    std::atomic<bool> release { false };
    // The performer blocks until it is released, then answers "late".
    runs.setPerformer ([&] (const scrivola::RunRequest&)
    {
        while (! release)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        scrivola::RunResult result;
        result.text = "late";
        return result;
    });

    int finished = 0;
    const auto request = scrivola::RunRequest::withDraws (scrivola::Mode::grammar, std::nullopt, {});
    // The callback counts how many times the Run is handed back.
    runs.run (request, std::make_shared<const std::wstring>(), {}, [&] (const RunJob::Outcome&) { ++finished; });
    ASSERT_TRUE (runs.isRunWorking());

    // Stop must take effect at once, with no Run working and the status "Stopped"; after release,
    // the late result must never reach the callback, so `finished` stays 0.
    runs.stop();
    EXPECT_FALSE (runs.isRunWorking());
    EXPECT_EQ (screen.status, "Stopped");
    release = true;
    dispatchMessages (200);
    EXPECT_EQ (finished, 0);

    // The next Run is handed back as usual.
    std::wstring got;
    // `release` is already true, so this Run answers "late" straight away, showing that stop does
    // not block the Runs that follow.
    runs.run (request, std::make_shared<const std::wstring>(), {}, [&] (const RunJob::Outcome& outcome) { got = *outcome.newText; });
    EXPECT_TRUE (dispatchUntilTrue ([&] { return got == L"late"; }));
}
