// The window while its worker process is stuck, crashes or is stopped: the window
// keeps answering, the code and the results history stay as they were, and the
// next Run works.
#include "SanitizerBuild.h"
#include "GuiTestUtilities.h"

#include "app/MainContentComponent.h"
#include "app/MainContentShared.h"
#include "engines/lsystem/PngWriter.h"
#include "modes/Examples.h"
#include "modes/Making.h"
#include "ui/ResultsView.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>

namespace
{
using Clock = std::chrono::steady_clock;

// A Markov source as large as a code file may be, random letters in lines: learning
// it at the longest prefix takes seconds, which nothing stops before their end.
juce::String largestMarkovSource()
{
    std::string source (20'000'000, '\n');
    std::uint32_t state = 1;
    for (size_t i = 0; i < source.size(); ++i)
        if (i % 72 != 71)
        {
            state = state * 1664525u + 1013904223u;
            source[i] = static_cast<char> ('a' + (state >> 24) % 26);
        }
    return source;
}

class WorkerRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        component = std::make_unique<MainContentComponent>();
        dispatchMessages();
    }

    /** Starts a Run that cannot end soon, after a step of history to keep. */
    void startStuckRun()
    {
        component->setMode (scrivola::markovMode);
        component->getDocument().getCode().replaceAllContent (largestMarkovSource());
        component->prefixSlider->setValue (10, juce::sendNotificationSync);
        component->replaceResults (std::make_shared<const std::wstring> (20000, L'a'), juce::Colours::black);
        component->runCode();
        ASSERT_TRUE (component->getRuns().isRunWorking());
    }

    /** Dispatches messages until the condition holds or the time is up; true when it held. */
    bool dispatchUntil (const std::function<bool()>& condition, int milliseconds)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);
        while (! condition() && Clock::now() < end)
            dispatchMessages (5);
        return condition();
    }

    /** How long a message posted now waits before the message thread runs it. */
    std::chrono::milliseconds messageDelay()
    {
        const auto posted = Clock::now();
        auto answered = std::make_shared<Clock::time_point>();
        juce::MessageManager::callAsync ([answered] { *answered = Clock::now(); });
        dispatchUntil ([answered] { return *answered != Clock::time_point(); }, 2000);
        return std::chrono::duration_cast<std::chrono::milliseconds> (*answered - posted);
    }

    /** Runs the L-system rules on the text and waits for the result. */
    void runRules (const juce::String& rules, const std::wstring& text)
    {
        component->setMode (scrivola::lsystemMode);
        component->getDocument().getCode().replaceAllContent (rules);
        component->replaceResults (std::make_shared<const std::wstring> (text), juce::Colours::black);
        component->runCode();
        EXPECT_TRUE (dispatchUntil ([&] { return ! component->getRuns().isRunWorking(); }, 5000));
    }

    static bool isAlive (int pid) { return ::kill (pid, 0) == 0 || errno != ESRCH; }

    juce::String results() const { return component->resultsEditor->getText(); }

    std::unique_ptr<MainContentComponent> component;
};
}

TEST_F (WorkerRunTest, StopEndsAStuckRunWhileTheWindowAnswers)
{
    startStuckRun();
    const int worker = component->getRuns().getService()->getWorkerProcessId();

    for (int i = 0; i < 5; ++i)
        EXPECT_LT (messageDelay().count(), 100) << "message " << i;

    const auto stopped = Clock::now();
    component->stopRun();
    EXPECT_LT (Clock::now() - stopped, std::chrono::milliseconds (100));
    EXPECT_FALSE (component->getRuns().isRunWorking());
    EXPECT_EQ (component->statusLine->getText(), "Stopped");
    EXPECT_EQ (results(), juce::String::repeatedString ("a", 20000));

    EXPECT_TRUE (dispatchUntil ([&] { return ! isAlive (worker); }, 1500)) << "the stuck worker was not ended";

    runRules ("a = b;", L"a");
    EXPECT_EQ (results(), "b");
}

TEST_F (WorkerRunTest, AWorkerThatCrashesLeavesOneErrorLineAndEverythingElse)
{
    startStuckRun();
    const auto code = component->getDocument().getCode().getAllContent();
    const int worker = component->getRuns().getService()->getWorkerProcessId();
    ASSERT_GT (worker, 1); // never kill (0) or kill (-1), which reach other processes
    ::kill (worker, SIGSEGV);

    ASSERT_TRUE (dispatchUntil ([&] { return ! component->getRuns().isRunWorking(); }, 2000));
    EXPECT_TRUE (describesACrash (results().toStdString(), scrivola::RunService::unexpectedEnd)) << results();
    EXPECT_EQ (component->resultsEditor->findColour (ResultsView::textColourId), mainContent::errorColour);
    EXPECT_EQ (component->getDocument().getCode().getAllContent(), code);

    // The error is one step of the history: undo brings back the text before it.
    component->undoManager.undo();
    EXPECT_EQ (results(), juce::String::repeatedString ("a", 20000));

    runRules ("a = ab;", L"a");
    EXPECT_EQ (results(), "ab");
}

TEST_F (WorkerRunTest, StopEndsAProgramInALongCommand)
{
    component->setMode (scrivola::programMode);
    component->getDocument().getCode().replaceAllContent ("print('before')\nos.execute('sleep 100')");
    component->runCode();
    ASSERT_TRUE (dispatchUntil ([&] { return results() == "before\n"; }, 3000)) << results();
    EXPECT_TRUE (component->getRuns().isProgramRunning());

    component->stopRun();
    EXPECT_TRUE (dispatchUntil ([&] { return ! component->getRuns().isProgramRunning(); }, 1500));
    EXPECT_EQ (results(), "before\nStopped");
}

TEST_F (WorkerRunTest, AnExportInTheWorkerRunsTheCodeInTheEditor)
{
    component->setMode (scrivola::programMode);
    const juce::String code = "screen(64, 48)\nshow('one', 0.2)\n";
    component->getDocument().getCode().replaceAllContent (code);
    const juce::TemporaryFile movie (".mov");

    component->exportInWorker (movie.getFile()); // returns once the export has ended
    const auto making = scrivola::readExportMaking (movie.getFile().getFullPathName().toStdString()).making;
    ASSERT_TRUE (making.has_value());
    EXPECT_EQ (making->code, code.toStdString());

    // A GIF keeps no code, but its size is the editor's script's; and it is whole once
    // the export has ended, which is when its progress window closes.
    const juce::TemporaryFile gif (".gif");
    component->exportInWorker (gif.getFile());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (gif.getFile().loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 13u);
    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    EXPECT_EQ (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), 6), "GIF89a");
    EXPECT_EQ (data[6] | (data[7] << 8), 64);
    EXPECT_EQ (data[8] | (data[9] << 8), 48);
    EXPECT_EQ (data[bytes.getSize() - 1], 0x3b); // the trailer

    component->setMode (scrivola::lsystemMode);
    component->replaceResults (std::make_shared<const std::wstring> (L"a+b"), juce::Colours::black);
    const juce::TemporaryFile image (".png");
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    getAppProperties().getUserSettings()->setValue (lastFolderKey, home.getFullPathName());
    component->exportInWorker (image.getFile());
    const auto drawn = scrivola::readExportMaking (image.getFile().getFullPathName().toStdString()).making;
    ASSERT_TRUE (drawn.has_value());
    EXPECT_EQ (drawn->text, "a+b");
    ASSERT_NE (image.getFile().getParentDirectory(), home);
    EXPECT_EQ (component->getDialogFolder().getFullPathName(), image.getFile().getParentDirectory().getFullPathName()); // the next dialog starts there
}

namespace
{
/** A PNG that someone else exported from a script, holding the script. */
void writeScriptPng (const juce::File& file, const std::string& script)
{
    scrivola::Making making;
    making.mode = "program";
    making.code = script;
    juce::FileOutputStream out (file);
    ASSERT_TRUE (scrivola::writePng (juce::Image (juce::Image::RGB, 4, 4, true), out, scrivola::describeMaking (making)));
}

juce::AlertWindow* currentQuestion()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}
}

TEST_F (WorkerRunTest, AScriptFromAFileRunsOnlyOnceTheUserAgrees)
{
    const juce::TemporaryFile png (".png");
    writeScriptPng (png.getFile(), "print('ran')\n");
    component->readFile (png.getFile());
    ASSERT_EQ (component->runner->getMode(), scrivola::programMode);

    // Cancel runs nothing, and the next Run asks again.
    for (const auto answer : { 0, 1 })
    {
        component->runCode();
        auto* question = currentQuestion();
        ASSERT_NE (question, nullptr);
        EXPECT_TRUE (question->getDescription().contains ("This script came from " + png.getFile().getFullPathName()
                                                      + ". It can read and write files and run commands. Run it?"));
        EXPECT_FALSE (component->getRuns().isProgramRunning());
        question->exitModalState (answer);
        dispatchMessages();
    }
    ASSERT_TRUE (dispatchUntil ([&] { return results() == "ran\n"; }, 3000)) << results();

    // Agreed once, it runs as the user's own: the next Run and an export ask nothing.
    ASSERT_TRUE (dispatchUntil ([&] { return ! component->getRuns().isProgramRunning(); }, 3000));
    component->runCode();
    EXPECT_EQ (currentQuestion(), nullptr);
    ASSERT_TRUE (dispatchUntil ([&] { return ! component->getRuns().isProgramRunning(); }, 3000));
}

TEST_F (WorkerRunTest, AnExportOfAScriptFromAFileAsksFirst)
{
    const juce::TemporaryFile png (".png"), movie (".mov");
    writeScriptPng (png.getFile(), "screen(64, 48)\nshow('one', 0.2)\n");
    component->readFile (png.getFile());

    component->exportInWorker (movie.getFile());
    auto* question = currentQuestion();
    ASSERT_NE (question, nullptr);
    question->exitModalState (0);
    dispatchMessages();
    EXPECT_FALSE (movie.getFile().exists());

    // Code from anywhere else runs as before: here, an example in place of the restored script.
    component->readFile (png.getFile());
    scrivola::loadExamples();
    component->chooseExample (0);
    ASSERT_NE (component->getDocument().getCode().getAllContent(), juce::String ("screen(64, 48)\nshow('one', 0.2)\n"));
    component->runCode();
    EXPECT_EQ (currentQuestion(), nullptr);
    component->stopRun();
    ASSERT_TRUE (dispatchUntil ([&] { return ! component->getRuns().isProgramRunning(); }, 3000));
}

namespace
{
/** Calls tick every 20 ms while it lives, modal loops included. */
struct Ticker : private juce::Timer
{
    explicit Ticker (std::function<void()> onTick) : tick (std::move (onTick)) { startTimer (20); }
    ~Ticker() override { stopTimer(); }
    void timerCallback() override { tick(); }
    std::function<void()> tick;
};

/** The snowflake of words after seven Runs: 262,144 characters. */
std::shared_ptr<const std::wstring> largeSnowflake()
{
    std::wstring text = L"snow++snow++snow";
    for (int generation = 0; generation < 7; ++generation)
    {
        std::wstring next;
        for (size_t i = 0; i < text.size(); ++i)
            if (text.compare (i, 4, L"snow") == 0)
            {
                next += L"snow-snow++snow-snow";
                i += 3;
            }
            else
            {
                next += text[i];
            }
        text = std::move (next);
    }
    return std::make_shared<const std::wstring> (std::move (text));
}
}

TEST_F (WorkerRunTest, ALargeDrawingExportsBehindItsProgressAndCancelWritesNothing)
{
    component->setMode (scrivola::lsystemMode);
    component->getDocument().getCode().replaceAllContent ("snow = snow-snow++snow-snow;");
    component->replaceResults (largeSnowflake(), juce::Colours::black);

    // While the worker draws, the message loop runs: the window paints and shows the part drawn.
    int ticks = 0;
    bool sawProgress = false;
    const juce::TemporaryFile image (".png");
    {
        Ticker ticker ([&]
        {
            ++ticks;
            if (auto* box = currentQuestion(); box != nullptr && box->getDescription().contains ("Drawing the glyphs: "))
                sawProgress = true;
        });
        component->exportInWorker (image.getFile()); // returns once the export has ended
    }
    EXPECT_GT (ticks, 5);
    EXPECT_TRUE (sawProgress);
    const auto drawn = scrivola::readExportMaking (image.getFile().getFullPathName().toStdString()).making;
    ASSERT_TRUE (drawn.has_value());
    EXPECT_EQ (drawn->text.size(), largeSnowflake()->size());

    // Cancel while the glyphs are drawn: no file.
    const juce::TemporaryFile cancelled (".png");
    {
        Ticker ticker ([&]
        {
            if (auto* box = currentQuestion(); box != nullptr && box->getDescription().contains ("Drawing the glyphs: "))
                for (auto* child : box->getChildren())
                    if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Cancel")
                        button->triggerClick();
        });
        component->exportInWorker (cancelled.getFile());
    }
    dispatchMessages (1500); // the worker is gone within a second of Cancel
    EXPECT_FALSE (cancelled.getFile().exists());
    while (auto* box = currentQuestion())
        box->exitModalState (0);
}

TEST_F (WorkerRunTest, TheWindowClosesWhileARunAndAnExportWorkOnALargeInput)
{
    // The window closes from within the export's progress window, while a Run of the
    // same large text still works in the background: each must end without touching
    // what the window held.
    auto text = std::make_shared<std::wstring>();
    for (int copy = 0; copy < 4; ++copy)
        *text += *largeSnowflake();
    component->setMode (scrivola::lsystemMode);
    component->getDocument().getCode().replaceAllContent ("snow = snow-snow++snow-snow;");
    component->replaceResults (text, juce::Colours::black);
    component->runCode();
    ASSERT_TRUE (component->getRuns().isRunWorking());

    bool closedWhileBothWorked = false;
    const juce::TemporaryFile image (".png");
    {
        Ticker ticker ([&]
        {
            if (component == nullptr || currentQuestion() == nullptr)
                return;
            closedWhileBothWorked = component->getRuns().isRunWorking();
            component.reset();
        });
        component->exportInWorker (image.getFile()); // returns once the export has ended
    }
    EXPECT_EQ (component, nullptr);
    EXPECT_TRUE (closedWhileBothWorked);
    while (auto* box = currentQuestion())
        box->exitModalState (0);
    dispatchMessages (200);
}
