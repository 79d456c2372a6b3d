// The window driven by OSC from another program: Run, Stop, restarts, keys, the
// script's own messages, and a port that cannot be listened on.
#include "GuiTestUtilities.h"

#include "app/AppServices.h"
#include "app/MainContentComponent.h"
#include "ui/ShowWindow.h"
#include "ui/ResultsView.h"

#include <gtest/gtest.h>

#include <juce_osc/juce_osc.h>

#include <chrono>
#include <cstdlib>

namespace
{
// Binds a UDP socket to port 0 on the loopback address so that the system picks an unused port,
// then reads that port back. The probe socket closes when the function returns, so the port is
// free again for `listenForOsc`.
int freePort()
{
    juce::DatagramSocket probe;
    probe.bindToPort (0, "127.0.0.1");
    return probe.getBoundPort();
}
}

// The script prints once when it starts, prints for key code 65 and for every message it is sent,
// and stays alive through `forever ()`. Each step's outcome therefore shows up in the results
// text.
TEST (Stage, OscMessagesRunStopRestartAndReachTheScript)
{
    MainContentComponent component;
    component.setMode (scrivola::programMode);
    component.getDocument().getCode().replaceAllContent (R"(
        print ("started")
        onKey (65, function () print ("key A") end)
        onMessage (function (address, n) print (address, " ", n) end)
        forever ()
    )");

    const int port = freePort();
    // An empty string means the component is now listening. Otherwise the string is the problem
    // text, as the port-in-use test shows.
    ASSERT_EQ (component.listenForOsc (port, false), "");
    EXPECT_EQ (component.getOscPort(), port);
    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));
    // Reads the editor afresh on each call, so every wait below checks the text as it is at that
    // moment, not as it was when the lambda was made.
    const auto results = [&] { return component.resultsEditor->getText(); };

    ASSERT_TRUE (sender.send (juce::OSCMessage ("/scrivola/run")));
    // A datagram arrives some time after `send` returns, so each outcome is waited for rather than
    // checked at once.
    ASSERT_TRUE (dispatchUntilTrue ([&] { return results() == "started\n"; })) << results();
    EXPECT_TRUE (component.getRuns().isProgramRunning());

    // An address outside `/scrivola/` goes to the script's `onMessage` handler. The handler prints
    // the address, a space and the argument, giving "/level 7".
    ASSERT_TRUE (sender.send (juce::OSCMessage ("/level", 7)));
    EXPECT_TRUE (dispatchUntilTrue ([&] { return results() == "started\n/level 7\n"; })) << results();
    // Key code 65 matches the handler registered by `onKey (65, ...)`, which prints "key A".
    ASSERT_TRUE (sender.send (juce::OSCMessage ("/scrivola/key", 65)));
    EXPECT_TRUE (dispatchUntilTrue ([&] { return results() == "started\n/level 7\nkey A\n"; })) << results();

    // Run while the script runs starts it again.
    ASSERT_TRUE (sender.send (juce::OSCMessage ("/scrivola/run")));
    // The restart clears the results, so the text is exactly "started\n" again rather than having
    // a second line appended.
    EXPECT_TRUE (dispatchUntilTrue ([&] { return results() == "started\n"; })) << results();
    EXPECT_TRUE (dispatchUntilTrue ([&] { return component.getRuns().isProgramRunning(); }));

    ASSERT_TRUE (sender.send (juce::OSCMessage ("/scrivola/stop")));
    EXPECT_TRUE (dispatchUntilTrue ([&] { return ! component.getRuns().isProgramRunning(); }));
    EXPECT_TRUE (dispatchUntilTrue ([&] { return results().endsWith ("Stopped"); })) << results();

    // The key message carries a string where a number is expected. It is counted as malformed and
    // reported in the status line, and the script never hears it.
    ASSERT_TRUE (sender.send (juce::OSCMessage ("/scrivola/key", juce::String ("A"))));
    EXPECT_TRUE (dispatchUntilTrue ([&] { return component.statusLine->getText() == "OSC: 1 malformed packet ignored"; }))
        << component.statusLine->getText();
}

// As when the window asks whether to restore unsaved work: nothing from afar may run
// behind the question, and the code stays as it is.
TEST (Stage, RunAndExampleWaitForNoDialogToBeOpen)
{
    // Sends Run and Example while a modal window is open and checks that neither acts. Once the
    // window is gone, Run works again.
    MainContentComponent component;
    component.setMode (scrivola::programMode);
    component.getDocument().getCode().replaceAllContent ("print ('started') forever ()");
    const int port = freePort();
    ASSERT_EQ (component.listenForOsc (port, false), "");
    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));

    auto question = std::make_unique<juce::AlertWindow> ("A question", "Restore it?", juce::MessageBoxIconType::QuestionIcon);
    // `false` asks for no blocking modal loop, so the test keeps running and can send messages
    // while the question stays open.
    question->enterModalState (false);
    for (const auto* sent : { "/scrivola/run", "/scrivola/example" })
    {
        // Run takes no arguments. Example is sent with a mode name and the number 0.
        const auto message = juce::String (sent) == "/scrivola/run" ? juce::OSCMessage (sent) : juce::OSCMessage (sent, juce::String ("program"), 0);
        ASSERT_TRUE (sender.send (message));
        // The status line names each ignored address, so both messages are checked one after the
        // other.
        EXPECT_TRUE (dispatchUntilTrue ([&] { return component.statusLine->getText() == juce::String ("OSC: ") + sent + " ignored while a dialog is open"; }))
            << component.statusLine->getText();
    }
    EXPECT_FALSE (component.getRuns().isProgramRunning());
    // Had the example been loaded, it would have replaced this code.
    EXPECT_EQ (component.getDocument().getCode().getAllContent(), "print ('started') forever ()");

    question->exitModalState (0);
    question.reset();
    ASSERT_TRUE (sender.send (juce::OSCMessage ("/scrivola/run")));
    EXPECT_TRUE (dispatchUntilTrue ([&] { return component.resultsEditor->getText() == "started\n"; })) << component.resultsEditor->getText();
    // Stops the `forever ()` program before the component is destroyed at the end of the test.
    ASSERT_TRUE (sender.send (juce::OSCMessage ("/scrivola/stop")));
    EXPECT_TRUE (dispatchUntilTrue ([&] { return ! component.getRuns().isProgramRunning(); }));
}

TEST (Stage, APortInUseShowsInTheStatusLine)
{
    juce::DatagramSocket holder (false);
    ASSERT_TRUE (holder.bindToPort (0, "127.0.0.1"));

    MainContentComponent component;
    // The returned problem is the same text the status line shows. A port of 0 afterwards means
    // nothing is being listened on.
    const auto problem = component.listenForOsc (holder.getBoundPort(), false);
    EXPECT_TRUE (problem.contains ("is in use")) << problem;
    EXPECT_EQ (component.statusLine->getText(), problem);
    EXPECT_EQ (component.getOscPort(), 0);
}

namespace
{
/** The texts of the shown scene's nodes, joined by spaces in drawing order. */
juce::String sceneTexts (MainContentComponent& component)
{
    juce::StringArray texts;
    // With no shown scene the result is an empty string.
    if (const auto scene = component.getRuns().getShownScene())
        for (const auto& node : scene->nodes)
            texts.add (node.text);
    return texts.joinIntoString (" ");
}
}

TEST (Stage, LiveRestartsOnceTypingPausesAndKeepsTheScene)
{
    MainContentComponent component;
    component.setMode (scrivola::programMode);
    component.getDocument().getCode().replaceAllContent ("addText ('one') print ('first') forever ()");
    component.showResults (-1, -1); // its frames bring the worker's scene
    component.runCode();
    const auto results = [&] { return component.resultsEditor->getText(); };
    ASSERT_TRUE (dispatchUntilTrue ([&] { return results() == "first\n" && sceneTexts (component) == "one"; }))
        << results() << " / " << sceneTexts (component);

    component.setLive (true);
    // Counts the undo steps before the live edits so that the test can check that the whole burst
    // adds exactly one.
    const int stepsBefore = component.undoManager.getNumUndoableSteps();

    // Typed a key at a time, faster than the delay: one restart when the typing pauses.
    component.getDocument().getCode().replaceAllContent ("addText ('two') print ('second') forever ()");
    // Each key follows the previous one after a fifth of the delay. With a delay of D, the gaps
    // are D/5, so the pause after any key never reaches D until typing stops.
    for (const char* key : { " ", "-", "-", " ", "x" })
    {
        component.getDocument().getCode().insertText (component.getDocument().getCode().getNumCharacters(), key);
        dispatchMessages (RunController::liveDelayMs / 5);
    }
    EXPECT_TRUE (component.getRuns().isProgramRunning());
    EXPECT_EQ (results(), "first\n"); // not yet restarted

    ASSERT_TRUE (dispatchUntilTrue ([&] { return results() == "second\n"; })) << results();
    // The scene is kept across the restart, so the new run's text node is added after the old one:
    // "one", then "two".
    EXPECT_TRUE (dispatchUntilTrue ([&] { return sceneTexts (component) == "one two"; })) << sceneTexts (component);
    EXPECT_TRUE (component.getRuns().isProgramRunning());
    EXPECT_EQ (component.undoManager.getNumUndoableSteps(), stepsBefore + 1);
}

TEST (Stage, LiveKeepsTheProgramRunningWhileTheCodeDoesNotCompile)
{
    MainContentComponent component;
    component.setMode (scrivola::programMode);
    component.getDocument().getCode().replaceAllContent ("print ('running') forever ()");
    component.runCode();
    const auto results = [&] { return component.resultsEditor->getText(); };
    ASSERT_TRUE (dispatchUntilTrue ([&] { return results() == "running\n"; })) << results();

    component.setLive (true);
    component.getDocument().getCode().replaceAllContent ("print ('running' forever ()");
    // The missing `)` after `'running'` keeps the code from compiling. Live mode reports the error
    // in the status line and does not restart.
    ASSERT_TRUE (dispatchUntilTrue ([&] { return component.statusLine->getText().startsWith ("Live: "); }))
        << component.statusLine->getText();
    EXPECT_TRUE (component.statusLine->getText().contains ("')' expected")) << component.statusLine->getText();
    // Waiting for twice the delay leaves time for any restart. The unchanged output shows that
    // none happened.
    dispatchMessages (2 * RunController::liveDelayMs);
    EXPECT_TRUE (component.getRuns().isProgramRunning());
    EXPECT_EQ (results(), "running\n");

    // Live off: changes no longer restart anything.
    component.setLive (false);
    component.getDocument().getCode().replaceAllContent ("print ('changed') forever ()");
    dispatchMessages (2 * RunController::liveDelayMs);
    EXPECT_EQ (results(), "running\n");
}

TEST (Present, CoversTheChosenDisplayAndEscapeGivesTheWindowBack)
{
    MainContentComponent component;
    component.setMode (scrivola::programMode);
    component.showResults (-1, -1);
    dispatchMessages();
    ASSERT_NE (component.showWindow, nullptr);
    auto& window = *component.showWindow;
    const auto before = window.getBounds();
    // Gives an empty rectangle while the window has no native peer, so that comparisons fail
    // instead of dereferencing null.
    const auto onScreen = [&] { return window.getPeer() != nullptr ? window.getPeer()->getBounds() : juce::Rectangle<int>(); };

    // Every display in turn: under a display server with two screens side by side,
    // the second one too.
    const auto displays = MainContentComponent::presentableDisplays();
    ASSERT_FALSE (displays.isEmpty());
    // The test's display server may say how many displays it has.
    if (const auto* expected = std::getenv ("SCRIVOLA_TEST_DISPLAYS"))
    {
        ASSERT_EQ (displays.size(), std::atoi (expected));
    }
    for (int chosen = 0; chosen < displays.size(); ++chosen)
    {
        // The window should cover the display's whole area, not only its user area.
        const auto area = displays.getReference (chosen).totalArea;
        component.presentOn (chosen);
        EXPECT_TRUE (dispatchUntilTrue ([&] { return onScreen() == area; })) << onScreen().toString() << " for " << area.toString();
        EXPECT_EQ (window.getShowComponent().getScreenBounds(), area);
        EXPECT_EQ (component.presentedDisplay(), chosen);
        // The chosen display is stored in the user settings. -1 is the default read back when
        // nothing is stored.
        EXPECT_EQ (getAppProperties().getUserSettings()->getIntValue (presentDisplayKey, -1), chosen);

        // Keys go to the script while presenting; Escape ends it.
        std::vector<int> keys;
        window.getShowComponent().onScriptKey = [&] (int keyCode) { keys.push_back (keyCode); };
        window.getShowComponent().keyPressed (juce::KeyPress ('a'));
        window.getShowComponent().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        // The 'a' key reaches the script as the code for 'A'. Escape ends presenting instead of
        // reaching the script.
        EXPECT_EQ (keys, std::vector<int> { 'A' });
        EXPECT_FALSE (window.isPresenting());
        EXPECT_EQ (component.presentedDisplay(), -1);
        EXPECT_TRUE (dispatchUntilTrue ([&] { return window.getBounds() == before; })) << window.getBounds().toString();

        // Once not presenting, Escape is the script's like any key.
        window.getShowComponent().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        // The second key recorded is this Escape, sent after presenting has ended.
        EXPECT_EQ (keys.size(), 2u);
    }

    // The menu item of the display presented on ends presenting too.
    component.presentOn (0);
    EXPECT_TRUE (window.isPresenting());
    // Presenting on the display already in use ends presenting.
    component.presentOn (0);
    EXPECT_FALSE (window.isPresenting());
}
