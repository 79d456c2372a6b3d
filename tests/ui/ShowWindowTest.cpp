// The show window: placement, key forwarding, command shortcuts, animation
// time and repaints, the close button and the Export command.
#include "ui/ShowWindow.h"

#include "engines/program/ProgramTestSupport.h"
#include "engines/program/Scene.h"
#include "modes/ProgramRunner.h"

#include <gtest/gtest.h>

#include <atomic>

#include <cmath>
#include <limits>

namespace
{
// Records what the window hands to its runner.
class RecordingRunner : public scrivola::Runner
{
public:
    int getMode() override { return scrivola::programMode; }
    std::string run (scrivola::RunContext*) override { return {}; }
    std::vector<scrivola::Example> getExamples() override { return {}; }
    scrivola::DrawFunction getDrawFunction() override { return scrivola::drawNothing(); }
    bool isAnimated() override { return true; }
    void exportTo (const std::string& path) override { exportPaths.push_back (path); }
    std::string getExportWildcard() override { return "*.mov"; }
    void keyPressed (int keyCode) override { keys.push_back (keyCode); }

    std::vector<int> keys;
    std::vector<std::string> exportPaths;
};

// One call of a draw function.
struct DrawCall
{
    int width = 0, height = 0;
    std::wstring text;
    double milliseconds = 0.0;
};

scrivola::DrawFunction recordDrawing (std::vector<DrawCall>& calls)
{
    return [&calls] (juce::Graphics&, int width, int height, const std::wstring& text, double milliseconds)
    {
        calls.push_back ({ width, height, text, milliseconds });
    };
}

void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

//==============================================================================
TEST (ShowWindowBounds, PlacesTheRequestedSizeInsideTheUserArea)
{
    // Both user areas start at a non-zero or zero corner, so the cases show that a window is
    // placed 20 pixels right and down from the area's top-left: (0, 0) gives (20, 20) and (50, 30)
    // gives (70, 50).
    const juce::Rectangle<int> laptop (0, 0, 1280, 800), offset (50, 30, 1000, 700);
    // A NaN width must give a zero width, as a negative width does.
    const float notANumber = std::numeric_limits<float>::quiet_NaN();

    const struct
    {
        juce::Rectangle<int> userArea;
        float width, height;
        juce::Rectangle<int> expected;
    } cases[] = {
        { laptop, 1920.5f, 1080.7f, { 20, 20, 1920, 1080 } }, // kept whole on a smaller display
        { offset, 600.0f, 400.0f, { 70, 50, 600, 400 } },
        { offset, 0.0f, 400.0f, { 0, 0, 0, 400 } },
        { offset, 300.0f, 0.0f, { 0, 0, 300, 0 } },
        { offset, -5.0f, 300.0f, { 0, 0, 0, 300 } },
        { offset, notANumber, 300.0f, { 0, 0, 0, 300 } },
        { offset, 1.0e9f, 100.0f, { 70, 50, maxShowWindowSide, 100 } },
    };

    // On a failure, the message names the requested size and the user area, so the failing case
    // can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ (showWindowBounds (c.userArea, c.width, c.height), c.expected)
            << c.width << " x " << c.height << " in " << c.userArea.toString();
}

//==============================================================================
TEST (ShowWindow, ExportDialogsNameTheirFileTypes)
{
    // Each extension in the wildcard is upper-cased and appended to the title; two or more are
    // joined by commas with "or" before the last one.
    EXPECT_EQ (exportDialogTitle ("Export the Drawing", "*.png;*.svg;*.pdf"), "Export the Drawing as PNG, SVG or PDF");
    EXPECT_EQ (exportDialogTitle ("Export the Movie", "*.mov;*.gif"), "Export the Movie as MOV or GIF");
    EXPECT_EQ (exportDialogTitle ("Export", "*.png"), "Export as PNG");
}

TEST (ShowWindow, KeysPressedInTheWindowReachTheRunner)
{
    auto runner = std::make_shared<RecordingRunner>();
    ShowWindow window;
    window.setVisible (true);
    // The runner is declared before the window and so is destroyed after it; the window is given
    // only the raw pointer.
    window.setRunnerAndText (runner.get(), L"");

    // The first press comes before the show component has keyboard focus and the second comes
    // after it grabs focus, so the runner must get keys in both states; the lower-case 'a' arrives
    // as 'A'.
    window.getPeer()->handleKeyPress (juce::KeyPress ('a'));
    window.getShowComponent().grabKeyboardFocus();
    window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey));

    EXPECT_EQ (runner->keys, (std::vector<int> { 'A', juce::KeyPress::spaceKey }));
}

TEST (ShowWindow, ScriptsSeeLettersInUpperCaseAndOtherKeysAsTheyAre)
{
    const struct
    {
        juce::KeyPress key;
        int expected;
    } cases[] = {
        { juce::KeyPress ('q'), 'Q' },
        { juce::KeyPress ('Q', juce::ModifierKeys::shiftModifier, 'Q'), 'Q' },
        { juce::KeyPress ('7'), '7' },
        { juce::KeyPress (0xe9), 0xe9 }, // e acute: only a to z change
        { juce::KeyPress (juce::KeyPress::leftKey), juce::KeyPress::leftKey },
        { juce::KeyPress (juce::KeyPress::F1Key), juce::KeyPress::F1Key },
        { juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress::escapeKey },
    };

    // Only a to z are upper-cased; digits, non-ASCII characters and special keys pass through
    // unchanged.
    for (const auto& c : cases)
        EXPECT_EQ (scriptKeyCode (c.key), c.expected) << c.key.getTextDescription();
}

// A command target that counts the Run command.
class RunTarget : public juce::ApplicationCommandTarget
{
public:
    static constexpr juce::CommandID runCommand = 0x2100;

    ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.add (runCommand); }

    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& result) override
    {
        result.setInfo ("Run", "Run the code", "Code", 0);
        // Registering this target installs Command+R as a key mapping, which is what lets the
        // window turn that press into the Run command.
        result.addDefaultKeypress ('r', juce::ModifierKeys::commandModifier);
    }

    bool perform (const InvocationInfo&) override
    {
        // The count lets the test tell a single Run apart from a repeated one.
        ++runs;
        return true;
    }

    int runs = 0;
};

TEST (ShowWindow, CommandShortcutsRunTheirCommandsAndOtherKeysGoToTheRunner)
{
    juce::ApplicationCommandManager commands;
    RunTarget target;
    // The Run command and its shortcut are registered before the window is built, so the window is
    // created with the mapping already in place.
    commands.registerAllCommandsForTarget (&target);
    commands.setFirstCommandTarget (&target);

    auto runner = std::make_shared<RecordingRunner>();
    ShowWindow window (&commands);
    window.setVisible (true);
    window.setRunnerAndText (runner.get(), L"");
    // Registering the show component's commands adds its Export command and its default Command+E
    // mapping, which the check below looks for.
    commands.registerAllCommandsForTarget (&window.getShowComponent());

    // Command+R matches a mapping and so runs the command instead of reaching the runner; plain
    // 'r' has no mapping and goes to the runner as 'R'.
    window.getPeer()->handleKeyPress (juce::KeyPress ('r', juce::ModifierKeys::commandModifier, 0));
    window.getPeer()->handleKeyPress (juce::KeyPress ('r'));
    runMessageLoop (50); // commands from keys are performed asynchronously

    EXPECT_EQ (target.runs, 1);
    EXPECT_EQ (runner->keys, (std::vector<int> { 'R' }));
    EXPECT_TRUE (commands.getKeyMappings()->containsMapping (ShowComponent::exportCommand,
                                                             juce::KeyPress ('e', juce::ModifierKeys::commandModifier, 0)));
    // The target is destroyed before the manager, so the manager must stop pointing at it first.
    commands.setFirstCommandTarget (nullptr);
}

//==============================================================================
TEST (ShowWindow, TheDrawFunctionGetsTheSizeTextAndTimeSinceTheAnimationStarted)
{
    std::vector<DrawCall> calls;
    ShowWindow window;
    window.setDrawFunction (recordDrawing (calls));
    RecordingRunner runner;
    window.setRunnerAndText (&runner, L"tree \u00e9");
    auto& show = window.getShowComponent();

    // Before any animation the time is the counter itself.
    const double beforeStatic = juce::Time::getMillisecondCounterHiRes();
    // A snapshot paints the component directly, so the draw function runs without the window ever
    // being shown; the 600 by 400 size checked below is the window's default.
    show.createComponentSnapshot (show.getLocalBounds());
    const double afterStatic = juce::Time::getMillisecondCounterHiRes();

    // The start time is taken before startAnimation, so the elapsed time since the animation began
    // cannot exceed afterAnimated - beforeStart.
    const double beforeStart = juce::Time::getMillisecondCounterHiRes();
    window.startAnimation();
    show.createComponentSnapshot (show.getLocalBounds());
    const double afterAnimated = juce::Time::getMillisecondCounterHiRes();

    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[0].width, 600);
    EXPECT_EQ (calls[0].height, 400);
    EXPECT_EQ (calls[0].text, L"tree \u00e9");
    EXPECT_GE (calls[0].milliseconds, beforeStatic);
    EXPECT_LE (calls[0].milliseconds, afterStatic);
    EXPECT_GE (calls[1].milliseconds, 0.0);
    EXPECT_LE (calls[1].milliseconds, afterAnimated - beforeStart);
}

TEST (ShowWindow, RepaintsWhileAnimatingAndOnlyOnChangesWhenStatic)
{
    std::vector<DrawCall> calls;
    ShowWindow window;
    window.setDrawFunction (recordDrawing (calls));
    // In the screen's corner, away from the windows of tests that run beside this one:
    // windows raised over it and lowered again would cause expose repaints.
    window.setBounds (1700, 1050, 200, 140);
    window.setVisible (true);
    auto runner = std::make_shared<RecordingRunner>();
    // Lets the first paints of the newly shown window happen before anything is counted.
    runMessageLoop (100);

    window.startAnimation();
    // Cleared after the start so that only repaints made during the loop are counted.
    calls.clear();
    runMessageLoop (500);
    EXPECT_TRUE (window.isAnimating());
    EXPECT_GE (calls.size(), 5u) << "a 30 Hz animation repaints about 15 times in half a second";

    window.stopAnimation();
    // Lets any repaint still pending from the animation go through before the count restarts.
    runMessageLoop (50);
    calls.clear();
    runMessageLoop (300);
    EXPECT_FALSE (window.isAnimating());
    // Other windows on the same display (the suite runs window tests side by side) may cause
    // a few expose repaints; an animation would give about nine.
    EXPECT_LE (calls.size(), 4u);

    // A new text must cause a repaint even in a static window, and the last draw call must carry
    // that text.
    window.setRunnerAndText (runner.get(), L"new text");
    runMessageLoop (100);
    ASSERT_FALSE (calls.empty());
    EXPECT_EQ (calls.back().text, L"new text");
}

TEST (ShowWindow, AStaticWindowDrawsALongTextOnceInTheBackground)
{
    // The draw function may run on a drawing thread, so what it records must be atomic.
    std::atomic<int> draws { 0 };
    std::atomic<bool> drawnOnTheMessageThread { false };
    ShowWindow window;
    window.setDrawFunction ([&] (juce::Graphics& g, int width, int height, const std::wstring&, double)
    {
        ++draws;
        drawnOnTheMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        g.setColour (juce::Colours::black);
        // Filling only the left half lets the snapshot prove that the stored drawing is what gets
        // painted: the left is dark and the right is left alone.
        g.fillRect (0, 0, width / 2, height);
    });
    RecordingRunner runner;
    auto& show = window.getShowComponent();

    // A text of exactly drawnInBackgroundLength characters is enough to move drawing off the
    // message thread.
    window.setRunnerAndText (&runner, std::wstring (ShowComponent::drawnInBackgroundLength, L'F'));
    EXPECT_TRUE (show.isDrawingInBackground());
    // Polls for at most about five seconds, 500 rounds of 10 ms, while the message loop delivers
    // the drawing.
    for (int i = 0; i < 500 && show.isDrawingInBackground(); ++i)
        runMessageLoop (10);
    ASSERT_FALSE (show.isDrawingInBackground());

    // Paints show the drawing without drawing again.
    const auto snapshot = show.createComponentSnapshot (show.getLocalBounds(), true, 1.0f);
    // A second paint must reuse the stored image as well, so the draw count stays at one.
    show.createComponentSnapshot (show.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (draws, 1);
    EXPECT_FALSE (drawnOnTheMessageThread);
    EXPECT_TRUE (snapshot.getPixelAt (10, 10).getBrightness() < 0.5f);
    // The right side may be transparent or light, depending on what lies behind the drawing.
    EXPECT_TRUE (snapshot.getPixelAt (show.getWidth() - 10, 10).getAlpha() == 0
                 || snapshot.getPixelAt (show.getWidth() - 10, 10).getBrightness() > 0.5f);

    // An animating window draws on every paint again.
    window.startAnimation();
    // Once animating, a paint calls the draw function on the message thread itself.
    show.createComponentSnapshot (show.getLocalBounds());
    EXPECT_EQ (draws, 2);
    EXPECT_TRUE (drawnOnTheMessageThread);
}

TEST (ShowWindow, TheCloseButtonDeletesTheWindow)
{
    // The SafePointer becomes null when the window is deleted; the window is never deleted here
    // because the close button is expected to do it.
    juce::Component::SafePointer<ShowWindow> window (new ShowWindow());
    window->setVisible (true);

    window->getCloseButton()->triggerClick();
    // Gives a deferred deletion time to happen before the pointer is checked.
    runMessageLoop (100);

    EXPECT_EQ (window.getComponent(), nullptr);
}

//==============================================================================
TEST (ShowWindow, ExportHandsThePathToTheRunnerAsUtf8AndPrintsNothing)
{
    auto runner = std::make_shared<RecordingRunner>();
    ShowWindow window;
    window.setRunnerAndText (runner.get(), L"");
    // The name holds a non-ASCII letter as UTF-8 bytes, so the path handed to the runner must keep
    // those bytes.
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (juce::CharPointer_UTF8 ("sc\xc3\xa8ne.mov"));

    // Standard output is captured to prove that exporting writes nothing to it.
    testing::internal::CaptureStdout();
    window.getShowComponent().exportTo (file);
    const auto out = testing::internal::GetCapturedStdout();

    const auto path = file.getFullPathName().toStdString();
    EXPECT_EQ (out, "");
    EXPECT_EQ (runner->exportPaths, std::vector<std::string> { path });
    // Checks that the UTF-8 bytes reach the runner unchanged and are not re-encoded.
    EXPECT_NE (path.find ("sc\xc3\xa8ne.mov"), std::string::npos);
}

// Searches depth-first and returns the first file browser found below parent, or nullptr if there
// is none.
juce::FileBrowserComponent* findBrowser (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (child))
            return browser;

        if (auto* browser = findBrowser (*child))
            return browser;
    }

    return nullptr;
}

// Answers the save dialog once it is up: chooses a file, or cancels when there is none.
class DialogAnswer : private juce::Timer
{
public:
    // Polls every 20 ms, because the dialog appears only once exportImage opens it.
    explicit DialogAnswer (juce::File fileToChoose) : file (std::move (fileToChoose)) { startTimer (20); }

private:
    void timerCallback() override
    {
        // Ticks where the modal component is absent, or is not a file chooser dialog, do nothing
        // and the timer keeps polling.
        auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());

        if (dialog == nullptr)
            return;

        // Stopped first so that each DialogAnswer answers only one dialog.
        stopTimer();

        // A default-constructed File means cancel: the dialog is left with result 0.
        if (file == juce::File())
            return dialog->exitModalState (0);

        // The file name is typed into the dialog's browser before it is confirmed with result 1.
        if (auto* browser = findBrowser (*dialog))
            browser->setFileName (file.getFullPathName());

        dialog->exitModalState (1);
    }

    juce::File file;
};

TEST (ShowWindow, ExportAsksForAFileAndCancellingExportsNothing)
{
    // The test can only answer the toolkit's own dialog, which it reaches through the modal
    // component.
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the platform's own dialog cannot be answered from a test";

    auto runner = std::make_shared<RecordingRunner>();
    ShowWindow window;
    window.setVisible (true);
    window.setRunnerAndText (runner.get(), L"");
    // A name not yet taken in the temporary directory.
    const auto chosen = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("show", ".mov");

    testing::internal::CaptureStdout();
    {
        // Each answer lives only for its block, so each block's DialogAnswer must find and answer
        // its dialog before the block ends.
        DialogAnswer cancel { juce::File() };
        window.exportImage();
    }
    {
        DialogAnswer choose { chosen };
        window.exportImage();
    }
    const auto out = testing::internal::GetCapturedStdout();

    EXPECT_EQ (out, "");
    // Only the chosen path arrives; the cancelled export adds nothing.
    EXPECT_EQ (runner->exportPaths, std::vector<std::string> { chosen.getFullPathName().toStdString() });
}
//==============================================================================
// With the program mode's runner and scene.

TEST (ShowWindowWithProgram, AKeyInTheWindowReachesTheScriptsHandler)
{
    RecordingContext context;
    scrivola::ProgramRunner runner;
    // forever() keeps the program running, so the key handler is still registered when the key
    // arrives.
    runner.code = "onKey('a', function () print('pressed') end)\nforever()";
    runner.run (&context);

    ShowWindow window;
    window.setVisible (true);
    window.setRunnerAndText (&runner, L"");
    window.getPeer()->handleKeyPress (juce::KeyPress ('a'));

    // The handler's print reaches the context asynchronously, so the test waits for it.
    EXPECT_TRUE (context.waitForOutput ("pressed"));
}

TEST (ShowWindowWithProgram, AnAnimatingWindowAgesTheSceneAndAStaticOneDoesNot)
{
    RecordingContext context;
    scrivola::ProgramRunner runner;
    runner.code = "";
    runner.run (&context);
    // The empty program is allowed up to five seconds to end, so its scene exists and nothing else
    // changes it.
    ASSERT_TRUE (runner.getProgram()->waitForEnd (5000));
    auto& scene = *runner.getProgram()->getScene();
    auto node = std::make_shared<scrivola::TextNode>();
    // A short lifetime that 300 ms of static display would already exceed if the scene were aged
    // without animation.
    node->lifetime = 0.2f;
    scene.add (node);

    ShowWindow window;
    window.setRunnerAndText (&runner, L"");
    runMessageLoop (300);
    EXPECT_EQ (scene.size(), 1) << "aged without animation";

    window.startAnimation();
    // Polls for at most about two seconds until the node has aged out.
    for (int i = 0; i < 100 && scene.size() > 0; ++i)
        runMessageLoop (20);
    EXPECT_EQ (scene.size(), 0);
}
} // namespace

// A drawing's result posted just before its thread went is dropped, and never reads the
// thread it came from (under AddressSanitizer, that would be a use after free).
TEST (ShowWindow, ADrawingThatArrivesAfterItsThreadIsGoneIsDropped)
{
    std::atomic<bool> drawn { false };
    ShowWindow window;
    window.setDrawFunction ([&] (juce::Graphics&, int, int, const std::wstring&, double) { drawn = true; });
    RecordingRunner runner;
    auto& show = window.getShowComponent();

    window.setRunnerAndText (&runner, std::wstring (ShowComponent::drawnInBackgroundLength, L'F'));
    // Sleeps instead of running the message loop, so the finished drawing stays posted but is not
    // delivered.
    for (int i = 0; i < 500 && ! drawn; ++i)
        juce::Thread::sleep (10);
    juce::Thread::sleep (200); // the result is posted, not yet delivered

    // Starting the animation ends the drawing thread while its result is still waiting to be
    // delivered.
    window.startAnimation(); // an animating window draws on its paints: the drawing thread goes
    // Delivers the stale result, which must be dropped without touching the thread.
    runMessageLoop (50);
    EXPECT_FALSE (show.isDrawingInBackground());
}
