/*
 * GUI tests for MainContentComponent. They cover mode buttons, layout at small sizes, results
 * messages posted from other threads, runs through a replaceable runner with undo, conversion to a
 * Program-mode script, examples, menus and key commands. Further tests cover the settings file,
 * exception text, font drawing and the show window. The fixture builds a fresh component, and
 * useScriptedRunner swaps in a ScriptedRunner whose answer, failures, examples and recorded input
 * each test controls. Many calls only post messages, so a test calls dispatchMessages before
 * checking their effect.
 */
#include "GuiTestUtilities.h"

#include "app/AppServices.h"
#include "app/CommandIDs.h"
#include "app/MainContentComponent.h"
#include "app/ScrivolaApplication.h"
#include "ui/ShowWindow.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
class MainContentComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        component = std::make_unique<MainContentComponent>();
        // Handles any messages queued while the component was built before a test inspects it.
        dispatchMessages();
    }

    /** Replaces the component's runner with a scripted one of the given mode. */
    ScriptedRunner& useScriptedRunner (int mode)
    {
        // The component and the test share ownership of the runner, so the returned reference
        // stays valid while the component holds it. resized() is called because the runner is
        // replaced directly instead of through setMode.
        auto scripted = std::make_shared<ScriptedRunner> (mode);
        component->runner = scripted;
        component->resized();
        return *scripted;
    }

    juce::String results() const { return component->resultsEditor->getText(); }
    // Errors are expected in red (255, 0, 0) and ordinary output in black.
    juce::Colour resultsColour() const { return component->resultsEditor->findColour (juce::TextEditor::textColourId); }

    std::unique_ptr<MainContentComponent> component;
};

// Recurses into every descendant, since a very small window can give nested controls negative
// widths or heights.
bool hasNegativeSize (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (child->getWidth() < 0 || child->getHeight() < 0 || hasNegativeSize (*child))
            return true;
    return false;
}
}

// Pins what a new component shows: Markov mode with its controls, prefix 3 and text length 1000.
TEST_F (MainContentComponentTest, StartsInMarkovWithItsControls)
{
    EXPECT_EQ (component->runner->getMode(), scrivola::markovMode);
    EXPECT_TRUE (component->modeButtons[0]->getToggleState());
    EXPECT_EQ (component->modeButtons[0]->getButtonText(), "Markov");
    EXPECT_TRUE (component->prefixSlider->isVisible());
    EXPECT_TRUE (component->codeEditor->isVisible());
    EXPECT_TRUE (component->examplesBox->isVisible());
    EXPECT_EQ (component->prefixSlider->getValue(), 3.0);
    EXPECT_EQ (component->textLengthSlider->getValue(), 1000.0);
}

// Switching to Methods hides the code editor, examples and prefix slider and shows the sixteen
// method buttons in rows of 5, 5, 5 and 1. It must not touch the code document: no undo action is
// recorded, and the code is still there after moving on to Grammar.
TEST_F (MainContentComponentTest, MethodsShowsSixteenButtonsInFourRowsAndKeepsTheCode)
{
    component->codeDocument.replaceAllContent ("my source text");

    component->modeButtons[1]->triggerClick();
    dispatchMessages();

    ASSERT_EQ (component->runner->getMode(), scrivola::methodsMode);
    EXPECT_FALSE (component->codeEditor->isVisible());
    EXPECT_FALSE (component->examplesBox->isVisible());
    EXPECT_FALSE (component->prefixSlider->isVisible());

    // std::map orders the rows by y, so the counts come out from top to bottom.
    std::map<int, int> buttonsPerRow;
    for (auto& button : component->methodButtons)
    {
        EXPECT_TRUE (button->isVisible());
        ++buttonsPerRow[button->getY()];
    }
    ASSERT_EQ (buttonsPerRow.size(), 4u);
    std::vector<int> counts;
    for (auto [y, count] : buttonsPerRow)
        counts.push_back (count);
    EXPECT_EQ (counts, (std::vector<int> { 5, 5, 5, 1 }));
    EXPECT_EQ (component->undoManager.getNumActionsInCurrentTransaction(), 0);

    component->modeButtons[3]->triggerClick(); // Grammar has no examples here, so the code stays
    dispatchMessages();
    // setSize forces a layout in the new mode before visibility is checked.
    component->setSize (500, 300);
    EXPECT_EQ (component->codeDocument.getAllContent(), "my source text");
    EXPECT_TRUE (component->codeEditor->isVisible());
}

// Every mode is laid out at 800x40 and then at 30x40, and no child may get a negative size.
TEST_F (MainContentComponentTest, TinyWindowHasNoNegativeSizes)
{
    for (int mode : { scrivola::markovMode, scrivola::methodsMode, scrivola::lsystemMode, scrivola::grammarMode, scrivola::programMode })
    {
        component->setMode (mode);
        component->setSize (800, 40);
        EXPECT_FALSE (hasNegativeSize (*component)) << "mode " << mode;
        component->setSize (30, 40);
        EXPECT_FALSE (hasNegativeSize (*component)) << "mode " << mode;
    }
}

// changeOutput from another thread only posts messages. After join and dispatch the pane shows the
// last text, so the messages arrived in order. setErrors turns the text red and the next output
// turns it black again.
TEST_F (MainContentComponentTest, RunContextMessagesArriveInOrderFromAWorker)
{
    std::thread worker ([this]
    {
        component->changeOutput ("first");
        component->changeOutput ("second");
    });
    worker.join();
    dispatchMessages();
    EXPECT_EQ (results(), "second");

    component->setErrors ("bad");
    dispatchMessages();
    EXPECT_EQ (resultsColour(), juce::Colour (255, 0, 0));

    component->changeOutput ("fine");
    dispatchMessages();
    EXPECT_EQ (results(), "fine");
    EXPECT_EQ (resultsColour(), juce::Colour (0, 0, 0));
}

// Messages posted before destruction are still queued; dispatching them afterwards must have no
// effect, and the test passes by not crashing.
TEST_F (MainContentComponentTest, MessageAfterDestructionDoesNothing)
{
    component->changeOutput ("late");
    component->setErrors ("late");
    component->changeShowSize (100, 100);
    component.reset();
    dispatchMessages(); // must not touch the deleted component
    SUCCEED();
}

// runCode sends the selected text to the runner, replaces the selection with the answer and
// selects what was inserted. The UTF-8 answer decodes to two characters, so the new selection is 1
// to 3.
TEST_F (MainContentComponentTest, RunReplacesTheSelectionAndSelectsTheResult)
{
    auto& runner = useScriptedRunner (scrivola::grammarMode);
    runner.answer = [] (const std::string&) { return "\xC3\xA4\xF0\x9F\x98\x80"; }; // ä😀: two characters

    component->resultsEditor->setText ("abcdef");
    component->resultsEditor->setHighlightedRegion ({ 1, 3 });
    component->runCode();

    EXPECT_EQ (runner.inputText, "bc");
    EXPECT_EQ (results(), juce::String::fromUTF8 ("a\xC3\xA4\xF0\x9F\x98\x80" "def"));
    EXPECT_EQ (component->resultsEditor->getHighlightedRegion(), juce::Range<int> (1, 3));

    // With no selection the whole pane is the input, as the bracketed result shows.
    component->resultsEditor->setHighlightedRegion ({});
    runner.answer = [] (const std::string& input) { return "[" + input + "]"; };
    component->runCode();
    EXPECT_EQ (results(), juce::String::fromUTF8 ("[a\xC3\xA4\xF0\x9F\x98\x80" "def]"));
}

// A failing run colours the results red; the next successful run resets them to black.
TEST_F (MainContentComponentTest, ErrorsAreRedAndTheNextResultBlack)
{
    auto& runner = useScriptedRunner (scrivola::grammarMode);
    runner.failNext = true;
    component->runCode();
    EXPECT_EQ (resultsColour(), juce::Colour (255, 0, 0));

    runner.failNext = false;
    component->runCode();
    EXPECT_EQ (resultsColour(), juce::Colour (0, 0, 0));
}

TEST_F (MainContentComponentTest, UndoAndRedoStepThroughRuns)
{
    // Undo on an empty history must change nothing.
    component->undoManager.undo(); // empty history: nothing happens
    auto& runner = useScriptedRunner (scrivola::grammarMode);
    int counter = 0;
    // Each run answers with a new number, so every undo step can be told apart.
    runner.answer = [&counter] (const std::string&) { return "run " + std::to_string (++counter); };

    component->resultsEditor->setText ("start");
    for (int i = 0; i < 3; ++i)
    {
        // The selection is cleared before each run so that the whole text is replaced.
        component->resultsEditor->setHighlightedRegion ({});
        component->runCode();
    }
    EXPECT_EQ (results(), "run 3");

    // Each run is one undo step: two undos from run 3 reach run 1, redo gives run 2, and three
    // more undos reach the text from before the first run.
    component->undoManager.undo();
    component->undoManager.undo();
    EXPECT_EQ (results(), "run 1");

    component->undoManager.redo();
    EXPECT_EQ (results(), "run 2");

    component->undoManager.undo();
    component->undoManager.undo();
    component->undoManager.undo();
    EXPECT_EQ (results(), "start");
    component->undoManager.undo();
    EXPECT_EQ (results(), "start");
}

// When the runner throws, the exception reaches the caller, the pane keeps its text and no undo
// action is recorded.
TEST_F (MainContentComponentTest, ThrowingRunnerChangesNothing)
{
    auto& runner = useScriptedRunner (scrivola::grammarMode);
    runner.answer = [] (const std::string&) -> std::string { throw std::range_error ("invalid UTF-8"); };
    component->resultsEditor->setText ("keep");

    EXPECT_THROW (component->runCode(), std::range_error);
    EXPECT_EQ (results(), "keep");
    EXPECT_FALSE (component->undoManager.canUndo());
}

// In Markov and Program mode convertToProgram leaves the text alone. Methods wraps each line in
// show(). L-system embeds both the code document and the results, Grammar embeds the code, and
// both end with showAndSpeak(results, 5).
TEST_F (MainContentComponentTest, ConvertToProgramByMode)
{
    const juce::String header = "-- copy this to Program mode to execute there\n";
    component->codeDocument.replaceAllContent ("START = a;\n");
    component->resultsEditor->setText ("line \"one\"\ntwo");

    for (int mode : { scrivola::markovMode, scrivola::programMode })
    {
        useScriptedRunner (mode);
        component->convertToProgram();
        EXPECT_EQ (results(), "line \"one\"\ntwo") << "mode " << mode;
    }

    useScriptedRunner (scrivola::methodsMode);
    component->convertToProgram();
    EXPECT_TRUE (results().startsWith (header));
    EXPECT_TRUE (results().endsWith ("show([[line \"one\"]], 1)\nshow([[two]], 1)\n")) << results();

    component->resultsEditor->setText ("F");
    useScriptedRunner (scrivola::lsystemMode);
    component->convertToProgram();
    EXPECT_TRUE (results().endsWith ("LSystem([[\nSTART = a;\n]], [[\nF]])\nshowAndSpeak(results, 5)")) << results();

    useScriptedRunner (scrivola::grammarMode);
    component->convertToProgram();
    EXPECT_TRUE (results().endsWith ("grammar [[\nSTART = a;\n]]\nshowAndSpeak(results, 5)")) << results();
}

// chooseExample loads the example's code, makes the axiom the results text and sets both the angle
// slider and the runner's angle parameter. Blanks around keys and values are trimmed, the other
// entries do not disturb this, and the loaded code counts as saved.
TEST_F (MainContentComponentTest, ChooseExampleAppliesAxiomAndAngle)
{
    auto& runner = useScriptedRunner (scrivola::lsystemMode);
    runner.examples = { { "Tree", L"F = F[+F]F;\n", { L"  axiom  :  F  ", L"angle: 90", L"colour: red", L"no colon" } } };
    component->codeDocument.replaceAllContent ("unsaved");
    // Setting the save point means there are no unsaved changes, so no confirmation opens.
    component->codeDocument.setSavePoint();

    component->chooseExample (0);
    dispatchMessages();

    EXPECT_EQ (component->codeDocument.getAllContent(), "F = F[+F]F;\n");
    EXPECT_EQ (results(), "F");
    EXPECT_EQ (component->angleSlider->getValue(), 90.0);
    EXPECT_EQ (runner.numberParameters["angle"], 90.0);
    EXPECT_FALSE (component->hasUnsavedChanges());
}

// With unsaved changes, chooseExample opens a modal AlertWindow and changes nothing until it
// closes. Result 0 keeps the code and result 1 loads the example, each taking effect once messages
// are dispatched.
TEST_F (MainContentComponentTest, ChooseExampleAsksBeforeDiscardingChanges)
{
    auto& runner = useScriptedRunner (scrivola::grammarMode);
    runner.examples = { { "One", L"one\n", {} } };
    component->codeDocument.replaceAllContent ("my own work");

    component->chooseExample (0);
    dispatchMessages();

    auto* question = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (component->codeDocument.getAllContent(), "my own work");

    question->exitModalState (0); // Cancel
    dispatchMessages();
    EXPECT_EQ (component->codeDocument.getAllContent(), "my own work");

    component->chooseExample (0);
    dispatchMessages();
    question = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (question, nullptr);
    question->exitModalState (1); // Discard
    dispatchMessages();
    EXPECT_EQ (component->codeDocument.getAllContent(), "one\n");
}

// The File menu has six items and three separators, and the bar has four menus; perform must
// refuse a command id the component does not handle.
TEST_F (MainContentComponentTest, FileMenuHasThreeSeparators)
{
    getCommandManager().registerAllCommandsForTarget (component.get());
    const auto menu = component->getMenuForIndex (0, "File");
    int separators = 0, items = 0;
    // The ternary selects which counter each menu entry increments.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        (it.getItem().isSeparator ? separators : items)++;

    EXPECT_EQ (separators, 3);
    EXPECT_EQ (items, 6);
    EXPECT_EQ (component->getMenuBarNames(), juce::StringArray ({ "File", "Edit", "Program", "Help" }));
    EXPECT_FALSE (component->perform (juce::ApplicationCommandTarget::InvocationInfo (0x9999)));
}

namespace
{
// Records the ids that reach perform instead of carrying them out, so key presses can be traced to
// their commands.
class RecordingComponent : public MainContentComponent
{
public:
    bool perform (const InvocationInfo& invocation) override
    {
        performed.push_back (invocation.commandID);
        return true;
    }
    std::vector<int> performed;
};
}

// Every key press mapped to any of the component's commands must be accepted and end in perform,
// in the order pressed; ten presses exist in all. Afterwards the first target is cleared and the
// app services released, since the command manager is shared with other tests.
TEST (MainContentComponentCommands, EveryKeyPressReachesPerform)
{
    RecordingComponent component;
    auto& commands = getCommandManager();
    commands.registerAllCommandsForTarget (&component);
    commands.setFirstCommandTarget (&component);

    juce::Array<juce::CommandID> ids;
    component.getAllCommands (ids);
    std::vector<int> expected;

    for (auto id : ids)
        for (const auto& key : commands.getKeyMappings()->getKeyPressesAssignedToCommand (id))
        {
            EXPECT_TRUE (commands.getKeyMappings()->keyPressed (key, &component)) << std::hex << id;
            expected.push_back (id);
        }
    // Lets any command delivered through the message queue reach perform before the comparison.
    dispatchMessages();

    EXPECT_EQ (expected.size(), 10u);
    EXPECT_EQ (component.performed, expected);
    commands.setFirstCommandTarget (nullptr);
    releaseAppServices();
}

// HOME points at a temporary directory, so the settings file is written there. readFontSetting
// turns the large-font flag into a font height of 40 and its absence into 20. HOME is restored and
// the directory removed at the end.
TEST (LargeFontSetting, IsWrittenAndReadBack)
{
    const juce::TemporaryFile home;
    home.getFile().createDirectory();
    const auto oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);

    // Releasing first makes the next getAppProperties open the settings under the new HOME.
    releaseAppServices();
    getAppProperties().getUserSettings()->setValue (largeFontKey, true);
    releaseAppServices(); // writes the file

    const auto file = home.getFile().getChildFile (".Scrivola/Scrivola.settings");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("LARGE_FONT"));

    readFontSetting();
    EXPECT_EQ (fontHeight, 40);

    getAppProperties().getUserSettings()->setValue (largeFontKey, false);
    readFontSetting();
    EXPECT_EQ (fontHeight, 20);

    releaseAppServices();
    setenv ("HOME", oldHome.toRawUTF8(), 1);
    home.getFile().deleteRecursively();
}

TEST (ExceptionReport, DescribesTheExceptionAndThePlace)
{
    const std::runtime_error error ("boom");
    // The message comes first, then a newline and the place; without an exception only the place
    // is written.
    EXPECT_EQ (describeException (&error, "Main.cpp", 12), "boom\nin file: \"Main.cpp\" at line number: 12");
    EXPECT_EQ (describeException (nullptr, "Main.cpp", 7), "in file: \"Main.cpp\" at line number: 7");
}

// Renders an editor into an image and counts its dark pixels, so a font that fails to draw makes
// the test fail; 30 is a low bound for eight glyphs.
TEST (Fonts, TextReallyDraws)
{
    juce::TextEditor editor;
    editor.setSize (200, 60);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
    editor.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    editor.setText ("Scrivola");

    EXPECT_GT (countDarkPixels (editor.createComponentSnapshot (editor.getLocalBounds())), 30);
}

// The rule turns each F into a thousand, and the results hold 22,500 Fs. The run therefore writes
// an ERROR text in red instead of the result, and a single undo brings back the text from before
// the run.
TEST_F (MainContentComponentTest, GrowthGuardErrorCanBeUndone)
{
    component->setMode (scrivola::lsystemMode);
    component->codeDocument.replaceAllContent ("F = " + juce::String::repeatedString ("F", 1000) + ";");
    const auto bigText = juce::String::repeatedString ("FFFFFFFFF\n", 2500); // a thousand times longer would pass the limit
    component->resultsEditor->setText (bigText);

    component->runCode();
    EXPECT_TRUE (results().startsWith ("ERROR")) << results().substring (0, 200);
    EXPECT_EQ (resultsColour(), juce::Colour (255, 0, 0));

    component->undoManager.undo();
    EXPECT_EQ (results(), bigText);
}

namespace
{
// Counts the top-level windows that are ShowWindows, so the tests can check how many are open.
int countShowWindows()
{
    int count = 0;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (dynamic_cast<ShowWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)) != nullptr)
            ++count;
    return count;
}
}

// Repeated showResults calls reuse one window, which is 600 wide for (-1, -1) and animates except
// in L-system mode. A mode switch closes it, and changeShowSize opens one with its size cut to
// whole pixels (320.9 by 200.2 gives 320 by 200). Destroying the component closes it.
TEST_F (MainContentComponentTest, ShowOpensOneWindowThatAnimatesExceptForLSystems)
{
    component->showResults (-1, -1);
    component->showResults (-1, -1);
    EXPECT_EQ (countShowWindows(), 1);
    ASSERT_NE (component->showWindow, nullptr);
    EXPECT_EQ (component->showWindow->getWidth(), 600);
    EXPECT_TRUE (component->showWindow->isAnimating()); // Markov

    component->setMode (scrivola::lsystemMode); // a mode switch closes the window
    EXPECT_EQ (countShowWindows(), 0);
    component->showResults (-1, -1);
    EXPECT_FALSE (component->showWindow->isAnimating());

    component->setMode (scrivola::programMode);
    component->changeShowSize (320.9f, 200.2f); // opens a window of the requested size
    dispatchMessages();
    ASSERT_NE (component->showWindow, nullptr);
    EXPECT_EQ (component->showWindow->getBounds().getWidth(), 320);
    EXPECT_EQ (component->showWindow->getBounds().getHeight(), 200);
    EXPECT_TRUE (component->showWindow->isAnimating());

    component.reset();
    EXPECT_EQ (countShowWindows(), 0);
}

// A single 100,000-character run without spaces is shown unwrapped, wider than ten panes. Prose
// afterwards is wrapped to the pane again, and the text itself is kept in both cases.
TEST_F (MainContentComponentTest, ResultsPaneStopsWrappingARunTooLongToWrap)
{
    const auto paneWidth = component->resultsEditor->getWidth();

    const auto lsystemString = juce::String::repeatedString ("F+F-", 25000); // one run of 100,000 characters
    component->changeOutput (lsystemString.toStdString());
    dispatchMessages();
    EXPECT_GT (component->resultsEditor->getTextWidth(), 10 * paneWidth); // one long line
    EXPECT_EQ (results(), lsystemString);

    const auto prose = juce::String::repeatedString ("many short words ", 10000);
    component->changeOutput (prose.toStdString());
    dispatchMessages();
    EXPECT_LE (component->resultsEditor->getTextWidth(), paneWidth); // wrapped again
    EXPECT_EQ (results(), prose);
}
