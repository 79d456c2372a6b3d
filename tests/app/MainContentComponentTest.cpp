/*
 * Drives the main content component and the main window through their public members, together
 * with the shared application services: settings, command manager and key mappings. Tests cover
 * the modes and their controls, runs in the worker or in this process, the undo history and its
 * byte budget, and the show window. They also cover the unsaved-changes questions, commands and
 * shortcuts, where settings are stored, and focus, stacking and dialog placement. The fixture
 * builds a fresh component, and useScriptedRunner replaces its runner with one whose answers a
 * test scripts. Because updates arrive as messages, tests pump the message loop with
 * dispatchMessages or a polling helper before asserting. Tests that change shared settings put the
 * old value back or release the app services at their end.
 */
#include "GuiTestUtilities.h"
#include "X11Probe.h"

#include "app/AppServices.h"
#include "app/CommandIDs.h"
#include "app/MainContentComponent.h"
#include "app/MainContentShared.h"
#include "app/MainWindow.h"
#include "ui/Theme.h"
#include "app/ScrivolaApplication.h"
#include "app/SettingsComponent.h"
#include "core/TextConversion.h"
#include "modes/Examples.h"
#include "modes/MarkovRunner.h"
#include "ui/CodeEditor.h"
#include "ui/ResultsView.h"
#include "ui/ShowWindow.h"
#include "ui/WrappedCodeView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
// Fixture holding one component per test, plus helpers that swap the runner, run and wait, and set
// up an L-System text to draw.
class MainContentComponentTest : public ::testing::Test
{
protected:
    // A new component per test. One dispatch delivers whatever its construction left pending, so
    // each test starts from a settled state.
    void SetUp() override
    {
        component = std::make_unique<MainContentComponent>();
        dispatchMessages();
    }

    /** Replaces the component's runner with a scripted one of the given mode. */
    ScriptedRunner& useScriptedRunner (int mode)
    {
        // The one shared runner is both installed as the component's runner and wrapped by
        // performWith as the Runs performer. Runs carried out through Runs therefore get the
        // test's scripted answers in this process. resized() then gives the layout a pass for the
        // new runner.
        auto scripted = std::make_shared<ScriptedRunner> (mode);
        component->runner = scripted;
        component->getRuns().setPerformer (performWith (scripted));
        component->resized();
        return *scripted;
    }

    /** Runs, and waits while the Run works in the worker (or, on a loaded machine, on
        the thread of a Run that took longer than one put in place at once). */
    void runAndWait()
    {
        // Polls at most 1000 times for 10 ms each, about ten seconds. The assertion after it fails
        // the test, instead of hanging it, when the run is still working.
        component->runCode();
        for (int i = 0; i < 1000 && component->getRuns().isRunWorking(); ++i)
            dispatchMessages (10);
        ASSERT_FALSE (component->getRuns().isRunWorking());
    }

    /** The L-System mode with the snowflake of words of the examples. */
    void useSnowflake()
    {
        // The mode is set first, then the code, the axiom and the sliders. sendNotificationSync
        // makes the sliders' listeners react before setValue returns, so the angle of 60 and
        // deviation of 0 are in place for the next run.
        component->setMode (scrivola::lsystemMode);
        component->getDocument().getCode().replaceAllContent ("snow = snow-snow++snow-snow;");
        component->resultsEditor->setText ("snow++snow++snow");
        component->angleSlider->setValue (60, juce::sendNotificationSync);
        component->deviationSlider->setValue (0, juce::sendNotificationSync);
    }

    // The results and their text colour are read straight from the results view; tests compare the
    // colour with plain black or red.
    juce::String results() const { return component->resultsEditor->getText(); }
    juce::Colour resultsColour() const { return component->resultsEditor->findColour (ResultsView::textColourId); }

    std::unique_ptr<MainContentComponent> component;
};

// Walks every descendant depth first and returns true as soon as any child, at any depth, has a
// negative width or height.
bool hasNegativeSize (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (child->getWidth() < 0 || child->getHeight() < 0 || hasNegativeSize (*child))
            return true;
    return false;
}
}

TEST_F (MainContentComponentTest, StartsInMarkovWithItsControls)
{
    // Checks the state a new component starts in: Markov mode, the first mode button on, its
    // sliders visible, prefix 3 and text length 1000.
    EXPECT_EQ (component->runner->getMode(), scrivola::markovMode);
    EXPECT_TRUE (component->modeButtons[0]->getToggleState());
    EXPECT_EQ (component->modeButtons[0]->getButtonText(), "Markov");
    EXPECT_TRUE (component->prefixSlider->isVisible());
    EXPECT_TRUE (component->codeEditor->isVisible());
    EXPECT_TRUE (component->examplesBox->isVisible());
    EXPECT_EQ (component->prefixSlider->getValue(), 3.0);
    EXPECT_EQ (component->textLengthSlider->getValue(), 1000.0);
}

TEST_F (MainContentComponentTest, MethodsShowsSixteenButtonsInFourRowsAndKeepsTheCode)
{
    // Code is set before the switch, so the test can check that the switch to Methods keeps the
    // code and adds no undo step.
    component->getDocument().getCode().replaceAllContent ("my source text");

    component->modeButtons[1]->triggerClick();
    dispatchMessages();

    ASSERT_EQ (component->runner->getMode(), scrivola::methodsMode);
    EXPECT_FALSE (component->codeEditor->isVisible());
    EXPECT_FALSE (component->examplesBox->isVisible());
    EXPECT_FALSE (component->prefixSlider->isVisible());

    // Buttons are grouped by their top coordinate, one row per distinct y. std::map orders the
    // rows top to bottom, so sixteen buttons must come out as 5, 5, 5 and 1.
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
    EXPECT_FALSE (component->undoManager.canUndo());

    // setSize below forces a layout after the switch, before the code editor's visibility is
    // checked.
    component->modeButtons[3]->triggerClick(); // Grammar has no examples here, so the code stays
    dispatchMessages();
    component->setSize (500, 300);
    EXPECT_EQ (component->getDocument().getCode().getAllContent(), "my source text");
    EXPECT_TRUE (component->codeEditor->isVisible());
}

TEST_F (MainContentComponentTest, TinyWindowHasNoNegativeSizes)
{
    // Every mode is laid out at a short 800 by 40 window and at a tiny 30 by 40 one. After each,
    // no component at any depth may have a negative size.
    for (int mode : { scrivola::markovMode, scrivola::methodsMode, scrivola::lsystemMode, scrivola::grammarMode, scrivola::programMode })
    {
        component->setMode (mode);
        component->setSize (800, 40);
        EXPECT_FALSE (hasNegativeSize (*component)) << "mode " << mode;
        component->setSize (30, 40);
        EXPECT_FALSE (hasNegativeSize (*component)) << "mode " << mode;
    }
}

TEST_F (MainContentComponentTest, AProgramsOutputArrivesInOrderAndItsErrorsInRed)
{
    component->setMode (scrivola::programMode);
    // Waits up to 500 rounds of 10 ms while the results are still empty or the program still runs,
    // so output that arrives over several messages has fully landed.
    const auto runToTheEnd = [this] (const char* code)
    {
        component->getDocument().getCode().replaceAllContent (code);
        component->runCode();
        for (int i = 0; i < 500 && (results().isEmpty() || component->getRuns().isProgramRunning()); ++i)
            dispatchMessages (10);
    };

    // Two prints must appear in order, each ending its line. Black text then marks a run without
    // error.
    runToTheEnd ("print('first') print('second')");
    EXPECT_EQ (results(), "first\nsecond\n");
    EXPECT_EQ (resultsColour(), juce::Colour (0, 0, 0));

    // An error report turns the text red. The next good run must replace the text rather than
    // append to it, and turn the colour back to black.
    runToTheEnd ("error('bad')");
    EXPECT_TRUE (results().contains ("bad")) << results();
    EXPECT_EQ (resultsColour(), juce::Colour (255, 0, 0));

    runToTheEnd ("print('fine')");
    EXPECT_EQ (results(), "fine\n");
    EXPECT_EQ (resultsColour(), juce::Colour (0, 0, 0));
}

TEST_F (MainContentComponentTest, AProgramsReportsAfterTheWindowHasGoneDoNothing)
{
    component->setMode (scrivola::programMode);
    // The program prints in an endless loop, so reports keep arriving while the test deletes the
    // component.
    component->getDocument().getCode().replaceAllContent ("screen (100, 100) while true do print ('late') end");
    component->runCode();
    for (int i = 0; i < 500 && results().isEmpty(); ++i)
        dispatchMessages (10);
    // Output shows the program is running. Resetting the pointer then deletes the component while
    // reports are still queued, and the final dispatch delivers them to check they are ignored.
    ASSERT_TRUE (results().startsWith ("late"));
    component.reset();
    dispatchMessages(); // the reports still on their way must not touch the deleted component
}

TEST_F (MainContentComponentTest, RunReplacesTheSelectionAndSelectsTheResult)
{
    auto& runner = useScriptedRunner (scrivola::grammarMode);
    runner.answer = [] (const std::string&) { return "\xC3\xA4\xF0\x9F\x98\x80"; }; // ä😀: two characters

    // The selection 1 to 3 covers "bc", and only the selection is sent as input. The answer
    // replaces it and ends up selected: it starts at 1 and the editor counts it as two characters,
    // so the range is 1 to 3.
    component->resultsEditor->setText ("abcdef");
    component->resultsEditor->setHighlightedRegion ({ 1, 3 });
    runAndWait();

    EXPECT_EQ (runner.inputText, "bc");
    EXPECT_EQ (results(), juce::String::fromUTF8 ("a\xC3\xA4\xF0\x9F\x98\x80" "def"));
    EXPECT_EQ (component->resultsEditor->getHighlightedRegion(), juce::Range<int> (1, 3));

    // With an empty selection the whole text is the input, so the second run brackets all of it,
    // including the earlier answer.
    component->resultsEditor->setHighlightedRegion ({});
    runner.answer = [] (const std::string& input) { return "[" + input + "]"; };
    runAndWait();
    EXPECT_EQ (results(), juce::String::fromUTF8 ("[a\xC3\xA4\xF0\x9F\x98\x80" "def]"));
}

TEST_F (MainContentComponentTest, ErrorsAreRedAndTheNextResultBlack)
{
    auto& runner = useScriptedRunner (scrivola::grammarMode);
    // failNext makes the scripted run set hasErrors. The component paints that result red, and the
    // next run without errors turns it black again.
    runner.failNext = true;
    runAndWait();
    EXPECT_EQ (resultsColour(), juce::Colour (255, 0, 0));

    runner.failNext = false;
    runAndWait();
    EXPECT_EQ (resultsColour(), juce::Colour (0, 0, 0));
}

TEST_F (MainContentComponentTest, UndoAndRedoStepThroughRuns)
{
    component->undoManager.undo(); // empty history: nothing happens
    auto& runner = useScriptedRunner (scrivola::grammarMode);
    int counter = 0;
    // Numbers each answer, so every step of the history can be told apart by its text.
    runner.answer = [&counter] (const std::string&) { return "run " + std::to_string (++counter); };

    component->resultsEditor->setText ("start");
    for (int i = 0; i < 3; ++i)
    {
        // Clearing the selection before each run makes the whole text the input, so each result
        // replaces everything and adds one undo step.
        component->resultsEditor->setHighlightedRegion ({});
        runAndWait();
    }
    EXPECT_EQ (results(), "run 3");

    // Three runs made three steps. Two undos land on "run 1" and a redo on "run 2". Three more
    // undos reach the text from before the first run, and a further undo changes nothing.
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

TEST_F (MainContentComponentTest, ThrowingRunnerChangesNothing)
{
    auto& runner = useScriptedRunner (scrivola::grammarMode);
    // The exception passes out of runCode to the test. The results keep their text, and no undo
    // step is added for the failed run.
    runner.answer = [] (const std::string&) -> std::string { throw std::range_error ("invalid UTF-8"); };
    component->resultsEditor->setText ("keep");

    EXPECT_THROW (component->runCode(), std::range_error);
    EXPECT_EQ (results(), "keep");
    EXPECT_FALSE (component->undoManager.canUndo());
}

TEST_F (MainContentComponentTest, ConvertToProgramByMode)
{
    // The line the Methods conversion is checked to start with.
    const juce::String header = "-- copy this to Program mode to execute there\n";
    component->getDocument().getCode().replaceAllContent ("START = a;\n");
    component->resultsEditor->setText ("line \"one\"\ntwo");

    // In Markov and Program modes a conversion leaves the results exactly as they were.
    for (int mode : { scrivola::markovMode, scrivola::programMode })
    {
        useScriptedRunner (mode);
        component->convertToProgram();
        EXPECT_EQ (results(), "line \"one\"\ntwo") << "mode " << mode;
    }

    // Methods turns each results line into a show call, with the line between long brackets and
    // its quotes kept as they are.
    useScriptedRunner (scrivola::methodsMode);
    component->convertToProgram();
    EXPECT_TRUE (results().startsWith (header));
    EXPECT_TRUE (results().endsWith ("show([[line \"one\"]], 1)\nshow([[two]], 1)\n")) << results();

    // L-System wraps the code and the results, here "F", between long brackets. Grammar wraps only
    // the code; both end with a showAndSpeak call.
    component->resultsEditor->setText ("F");
    useScriptedRunner (scrivola::lsystemMode);
    component->convertToProgram();
    EXPECT_TRUE (results().endsWith ("LSystem([[\nSTART = a;\n]], [[\nF]])\nshowAndSpeak(results, 5)")) << results();

    useScriptedRunner (scrivola::grammarMode);
    component->convertToProgram();
    EXPECT_TRUE (results().endsWith ("grammar [[\nSTART = a;\n]]\nshowAndSpeak(results, 5)")) << results();
}

TEST_F (MainContentComponentTest, ChooseExampleAppliesAxiomAndAngle)
{
    auto& runner = useScriptedRunner (scrivola::lsystemMode);
    // The example's properties include a padded axiom line, an angle, an unknown key and a line
    // without a colon. The test checks only that the padded line still yields the axiom "F" and
    // that the angle becomes 90.
    runner.examples = { { "Tree", L"F = F[+F]F;\n", { L"  axiom  :  F  ", L"angle: 90", L"colour: red", L"no colon" } } };
    // The code is marked saved, so choosing the example discards nothing and asks no question.
    // Afterwards the loaded example itself counts as saved.
    component->getDocument().getCode().replaceAllContent ("unsaved");
    component->getDocument().getCode().setSavePoint();

    component->chooseExample (0);
    dispatchMessages();

    EXPECT_EQ (component->getDocument().getCode().getAllContent(), "F = F[+F]F;\n");
    EXPECT_EQ (results(), "F");
    EXPECT_EQ (component->angleSlider->getValue(), 90.0);
    // The angle reaches the runner's number parameters as well as the slider, so the next run
    // would use it.
    EXPECT_EQ (runner.numberParameters["angle"], 90.0);
    EXPECT_FALSE (component->hasUnsavedChanges());
}

TEST_F (MainContentComponentTest, ChooseExampleAsksBeforeDiscardingChanges)
{
    auto& runner = useScriptedRunner (scrivola::grammarMode);
    runner.examples = { { "One", L"one\n", {} } };
    // The code is not saved, so choosing an example must ask first and leave the code alone until
    // the answer.
    component->getDocument().getCode().replaceAllContent ("my own work");

    component->chooseExample (0);
    dispatchMessages();

    // The question is a modal AlertWindow, found as the currently modal component. Ending its
    // modal state with a button's value answers it as a click would.
    auto* question = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (component->getDocument().getCode().getAllContent(), "my own work");

    question->exitModalState (0); // Cancel
    dispatchMessages();
    EXPECT_EQ (component->getDocument().getCode().getAllContent(), "my own work");

    component->chooseExample (0);
    dispatchMessages();
    question = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (question, nullptr);
    question->exitModalState (1); // Discard
    dispatchMessages();
    EXPECT_EQ (component->getDocument().getCode().getAllContent(), "one\n");
}

TEST_F (MainContentComponentTest, FileMenuHasItsItemsInFourGroupsAndQuit)
{
    // Registering the commands lets the menu take their names and key mappings from the command
    // manager.
    getCommandManager().registerAllCommandsForTarget (component.get());
    const auto menu = component->getMenuForIndex (0, "File");
    int separators = 0, items = 0;
    // The iterator visits only the menu's top level. Each entry counts as either a separator or an
    // item.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        (it.getItem().isSeparator ? separators : items)++;

    EXPECT_EQ (separators, 4);
    EXPECT_EQ (items, 11); // New; Open, Import, Save, Save As, Save Results As, Export; Run, Variations; Settings; Quit

    juce::PopupMenu::MenuItemIterator last (menu);
    // Steps forward to the quit item, whose text and Command+Q mapping are then checked.
    while (last.next() && last.getItem().itemID != juce::StandardApplicationCommandIDs::quit) {}
    EXPECT_EQ (last.getItem().text, "Quit");
    EXPECT_TRUE (getCommandManager().getKeyMappings()->containsMapping (juce::StandardApplicationCommandIDs::quit,
                                                                        juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (component->getMenuBarNames(), juce::StringArray ({ "File", "Edit", "Program", "Show", "Help" }));
    // An id the component does not know is refused by perform.
    EXPECT_FALSE (component->perform (juce::ApplicationCommandTarget::InvocationInfo (0x9999)));
}

namespace
{
// Overrides perform to record each command id and report it as handled. Key presses can then be
// traced to perform without the commands doing anything.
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

TEST (MainContentComponentCommands, EveryKeyPressReachesPerform)
{
    RecordingComponent component;
    component.setMode (scrivola::lsystemMode); // a mode with an export, so that every command is active
    auto& commands = getCommandManager();
    commands.registerAllCommandsForTarget (&component);
    // Making the component the first command target sends commands triggered by keys to it.
    commands.setFirstCommandTarget (&component);

    juce::Array<juce::CommandID> ids;
    component.getAllCommands (ids);
    std::vector<int> expected;

    // Presses each key assigned to each command once, and keyPressed must accept every press. The
    // dispatch afterwards delivers commands invoked through the message loop, so performed must
    // match the ids in press order.
    for (auto id : ids)
        for (const auto& key : commands.getKeyMappings()->getKeyPressesAssignedToCommand (id))
        {
            EXPECT_TRUE (commands.getKeyMappings()->keyPressed (key, &component)) << std::hex << id;
            expected.push_back (id);
        }
    dispatchMessages();

    // Fourteen key presses in all across the component's commands.
    EXPECT_EQ (expected.size(), 14u);
    EXPECT_EQ (component.performed, expected);
    // The shared command manager stops pointing at this stack object before it goes, and releasing
    // the app services leaves nothing of this test for the next.
    commands.setFirstCommandTarget (nullptr);
    releaseAppServices();
}

// Points HOME and XDG_CONFIG_HOME at a folder of the test's own while it lasts.
class SettingsHome
{
public:
    // "<home>" in the argument is replaced with the temporary folder's path. A case can also give
    // another folder, an empty string or a relative path unchanged.
    explicit SettingsHome (const juce::String& configHome = "<home>/.config")
        : oldHome (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    {
        // TemporaryFile only picks a path, so the folder is created here before HOME points at it.
        home.getFile().createDirectory();
        setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", configHome.replace ("<home>", home.getFile().getFullPathName()).toRawUTF8(), 1);
        // Releasing the services drops settings opened under the previous home, so the next access
        // uses the new one.
        releaseAppServices();
    }

    ~SettingsHome()
    {
        // Releasing again writes the settings into the temporary home before it is deleted. The
        // report callback is cleared so it cannot reach a finished test's locals.
        releaseAppServices();
        onSettingsNotSaved (nullptr);
        setenv ("HOME", oldHome.toRawUTF8(), 1);
        // XDG_CONFIG_HOME is unset rather than restored, since its earlier value is not kept.
        unsetenv ("XDG_CONFIG_HOME");
        home.getFile().deleteRecursively();
    }

    juce::File file (const juce::String& path) const { return home.getFile().getChildFile (path); }

private:
    // Deleted recursively in the destructor; HOME is restored from oldHome.
    const juce::TemporaryFile home;
    const juce::String oldHome;
};

TEST (Settings, AreKeptWhereTheXdgConfigHomeSays)
{
    // Each pair gives the XDG_CONFIG_HOME value and the settings path expected under the temporary
    // home. An empty or a relative value falls back to .config.
    const std::pair<juce::String, juce::String> cases[] = {
        { "<home>/.config", ".config/scrivola/Scrivola.settings" },
        { "<home>/elsewhere", "elsewhere/scrivola/Scrivola.settings" },
        { "", ".config/scrivola/Scrivola.settings" },
        { "relative/config", ".config/scrivola/Scrivola.settings" }, // not absolute: ignored
    };

    for (const auto& [configHome, expected] : cases)
    {
        SettingsHome settingsHome (configHome);
        getAppProperties().getUserSettings()->setValue (largeFontKey, true);
        releaseAppServices(); // writes the file

        const auto file = settingsHome.file (expected);
        EXPECT_EQ (getSettingsFile(), file) << configHome;
        EXPECT_TRUE (file.loadFileAsString().contains ("LARGE_FONT")) << configHome;
        // Nothing may be written to the earlier settings folder checked by the next test.
        EXPECT_FALSE (settingsHome.file (".Scrivola").exists()) << configHome;

        // The large font flag maps to a font height of 40, and clearing it to 20.
        EXPECT_EQ (readFontHeightSetting(), 40);
        getAppProperties().getUserSettings()->setValue (largeFontKey, false);
        EXPECT_EQ (readFontHeightSetting(), 20);
    }
}

TEST (Settings, OfAnEarlierVersionAreReadOnceIntoTheNewPlace)
{
    SettingsHome settingsHome;
    // A settings file in the earlier folder under home, holding SEED 4242, before any new file
    // exists.
    const auto old = settingsHome.file (".Scrivola/Scrivola.settings");
    ASSERT_TRUE (old.getParentDirectory().createDirectory());
    ASSERT_TRUE (old.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                      "<PROPERTIES><VALUE name=\"SEED\" val=\"4242\"/></PROPERTIES>\n"));

    // The first read finds the earlier value because the new place has no file yet. The change to
    // "7" and the release then write the new file.
    EXPECT_EQ (getAppProperties().getUserSettings()->getValue (seedKey), "4242");
    getAppProperties().getUserSettings()->setValue (seedKey, "7");
    releaseAppServices();

    // The new file holds the change; the old one is left as it was and read no more.
    EXPECT_TRUE (settingsHome.file (".config/scrivola/Scrivola.settings").loadFileAsString().contains ("\"7\""));
    EXPECT_TRUE (old.loadFileAsString().contains ("4242"));
    EXPECT_EQ (getAppProperties().getUserSettings()->getValue (seedKey), "7");
}

TEST (Settings, ThatCannotBeWrittenAreReported)
{
    SettingsHome settingsHome;
    // A plain file named .config stands where the settings folder must be created, so writing
    // fails.
    ASSERT_TRUE (settingsHome.file (".config").create()); // a file where the folder would go

    juce::StringArray reasons;
    onSettingsNotSaved ([&reasons] (const juce::String& reason) { reasons.add (reason); });
    getAppProperties().getUserSettings()->setValue (largeFontKey, true);
    releaseAppServices();

    // The single failed write gives exactly one report, and the reason names the folder that could
    // not be made.
    ASSERT_EQ (reasons.size(), 1);
    EXPECT_TRUE (reasons[0].contains (settingsHome.file (".config/scrivola").getFullPathName())) << reasons[0];
}

TEST (Settings, ThatCannotBeWrittenAreShownInTheWindow)
{
    SettingsHome settingsHome;
    ASSERT_TRUE (settingsHome.file (".config").create());

    // A component is alive this time, so the same failure shows as the component's note rather
    // than only through a callback.
    MainContentComponent component;
    component.setSize (800, 700);
    getAppProperties().getUserSettings()->setValue (largeFontKey, true);
    releaseAppServices();
    EXPECT_TRUE (component.getLastNote().startsWith ("The settings were not saved: ")) << component.getLastNote();
}

TEST (ExceptionReport, DescribesTheExceptionAndThePlace)
{
    const std::runtime_error error ("boom");
    // The message comes first, then the file and line. Without an exception only the place is
    // given.
    EXPECT_EQ (describeException (&error, "Main.cpp", 12), "boom\nin file: \"Main.cpp\" at line number: 12");
    EXPECT_EQ (describeException (nullptr, "Main.cpp", 7), "in file: \"Main.cpp\" at line number: 7");
}

TEST (Fonts, TextReallyDraws)
{
    juce::TextEditor editor;
    editor.setSize (200, 60);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
    editor.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    editor.setText ("Scrivola");

    // Proves that fonts really render: black text on a white editor must give more than 30 dark
    // pixels.
    EXPECT_GT (countDarkPixels (editor.createComponentSnapshot (editor.getLocalBounds())), 30);
}

TEST_F (MainContentComponentTest, GrowthGuardErrorCanBeUndone)
{
    component->setMode (scrivola::lsystemMode);
    // The rule replaces each F with a thousand, and the text holds 2500 lines of 9 F, 22,500 in
    // all. A run would make 22.5 million, so the growth guard reports an error instead.
    component->getDocument().getCode().replaceAllContent ("F = " + juce::String::repeatedString ("F", 1000) + ";");
    const auto bigText = juce::String::repeatedString ("FFFFFFFFF\n", 2500); // a thousand times longer would pass the limit
    component->resultsEditor->setText (bigText);

    // The report starts with "ERROR" in red, and it is an undoable step: undo restores the full
    // text.
    runAndWait();
    EXPECT_TRUE (results().startsWith ("ERROR")) << results().substring (0, 200);
    EXPECT_EQ (resultsColour(), juce::Colour (255, 0, 0));

    component->undoManager.undo();
    EXPECT_EQ (results(), bigText);
}

TEST_F (MainContentComponentTest, ARunAfterAnErrorWorksOnTheTextBeforeIt)
{
    // The L-system's growth guard, then rules that fit: they rewrite the text, not the report.
    component->setMode (scrivola::lsystemMode);
    // The same blow-up as the test above, followed by a rule that fits.
    const auto text = juce::String::repeatedString ("FFFFFFFFF\n", 2500);
    component->resultsEditor->setText (text);
    component->getDocument().getCode().replaceAllContent ("F = " + juce::String::repeatedString ("F", 1000) + ";");
    runAndWait();
    ASSERT_TRUE (results().startsWith ("ERROR")) << results().substring (0, 200);
    component->getDocument().getCode().replaceAllContent ("F = G;");
    runAndWait();
    // The second run starts from the text before the report, so every F becomes a G, and the
    // colour goes back to the normal results colour.
    EXPECT_EQ (results(), text.replaceCharacter ('F', 'G'));
    EXPECT_EQ (resultsColour(), mainContent::resultsColour);

    // On a selection, through two failures in a row; each step stays in the history.
    auto& runner = useScriptedRunner (scrivola::grammarMode);
    // The answer reads failNext when it is called, so one script gives either an error about the
    // input or the input in parentheses.
    runner.answer = [&runner] (const std::string& input) { return runner.failNext ? "error about " + input : "(" + input + ")"; };
    component->resultsEditor->setText (juce::String ("abc def"));
    // The selection 4 to 7 is "def".
    component->resultsEditor->setHighlightedRegion ({ 4, 7 });
    runner.failNext = true;
    runAndWait();
    EXPECT_EQ (results(), "abc error about def");
    // The second failing run again gets "def" and not the report, since it works on the text
    // before it. The results stay the same.
    runAndWait();
    EXPECT_EQ (results(), "abc error about def");
    runner.failNext = false;
    runAndWait();
    EXPECT_EQ (results(), "abc (def)");
    EXPECT_EQ (component->resultsEditor->getHighlightedText(), "(def)");

    // Three runs, each an undo step: three undos return to "abc def".
    component->undoManager.undo();
    component->undoManager.undo();
    component->undoManager.undo();
    EXPECT_EQ (results(), "abc def");
}

namespace
{
// Counts the open top-level windows that are show windows.
int countShowWindows()
{
    int count = 0;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (dynamic_cast<ShowWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)) != nullptr)
            ++count;
    return count;
}
}

TEST_F (MainContentComponentTest, ShowOpensOneWindowThatAnimatesExceptForLSystems)
{
    // Two calls open only one window. Its default width is 600, and in Markov its picture
    // animates.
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
    component->getDocument().getCode().replaceAllContent ("screen (320.9, 200.2) forever ()"); // opens a window of the requested size
    component->runCode();
    for (int i = 0; i < 500 && component->showWindow == nullptr; ++i)
        dispatchMessages (10);
    ASSERT_NE (component->showWindow, nullptr);
    // The requested 320.9 by 200.2 gives a 320 by 200 window: the fractions are dropped.
    EXPECT_EQ (component->showWindow->getBounds().getWidth(), 320);
    EXPECT_EQ (component->showWindow->getBounds().getHeight(), 200);
    EXPECT_TRUE (component->showWindow->isAnimating());

    // Deleting the component closes its show window too.
    component.reset();
    EXPECT_EQ (countShowWindows(), 0);
}

namespace
{
/** What the show window shows, once any drawing in the background has arrived. */
juce::Image shownPicture (ShowWindow& window)
{
    // Polls up to 20,000 ms in 10 ms steps while drawing goes on in the background, then snapshots
    // what is shown. The expectation flags a picture still unfinished.
    auto& show = window.getShowComponent();
    for (int waited = 0; waited < 20000 && show.isDrawingInBackground(); waited += 10)
        dispatchMessages (10);
    EXPECT_FALSE (show.isDrawingInBackground());
    return show.createComponentSnapshot (show.getLocalBounds());
}

// Equal only when the bounds match and every pixel matches.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
}

TEST_F (MainContentComponentTest, TheShowWindowFollowsUndoAndRedo)
{
    // Two runs grow the snowflake text to its second generation before the window opens.
    useSnowflake();
    runAndWait();
    runAndWait();
    component->showResults (-1, -1);
    auto& show = component->showWindow->getShowComponent();
    const auto secondGeneration = shownPicture (*component->showWindow);
    EXPECT_GT (countDarkPixels (secondGeneration), 0);

    // Undo changes the results. The show window takes the same text and draws a different picture,
    // and redo brings back the earlier picture pixel for pixel.
    component->undoManager.undo();
    EXPECT_EQ (show.getText(), component->resultsEditor->getWideText());
    const auto firstGeneration = shownPicture (*component->showWindow);
    EXPECT_FALSE (samePixels (firstGeneration, secondGeneration));

    component->undoManager.redo();
    EXPECT_EQ (show.getText(), component->resultsEditor->getWideText());
    EXPECT_TRUE (samePixels (shownPicture (*component->showWindow), secondGeneration));
}

TEST_F (MainContentComponentTest, TheShowWindowFollowsTypingInTheResults)
{
    useSnowflake();
    runAndWait();
    component->showResults (-1, -1);
    auto& show = component->showWindow->getShowComponent();
    const auto before = shownPicture (*component->showWindow);

    // Typing over the first half of the results updates the show window's text and picture without
    // any run.
    component->resultsEditor->setHighlightedRegion ({ 0, component->resultsEditor->getText().length() / 2 });
    component->resultsEditor->insertTextAtCaret ("snow");
    EXPECT_EQ (show.getText(), component->resultsEditor->getWideText());
    EXPECT_FALSE (samePixels (shownPicture (*component->showWindow), before));
}

TEST_F (MainContentComponentTest, TheShowWindowSaysWhyItCannotDrawTooManyGlyphsAndOffersTheExport)
{
    useSnowflake();
    // Six runs make the text longer than ShowComponent::drawnInBackgroundLength, the length
    // checked by the assertion below.
    for (int generation = 1; generation <= 6; ++generation)
        runAndWait();
    ASSERT_GT (component->resultsEditor->getWideText().size(), ShowComponent::drawnInBackgroundLength);
    component->showResults (-1, -1);
    auto& show = component->showWindow->getShowComponent();

    // Each glyph would be far smaller than a pixel: the window says so instead of staying white.
    shownPicture (*component->showWindow);
    EXPECT_TRUE (show.getObstacle().contains ("too many")) << show.getObstacle();
    EXPECT_TRUE (show.getExportButton().isVisible());

    // Five generations still have too many; three are drawn again.
    component->undoManager.undo();
    EXPECT_TRUE (show.getObstacle().contains ("too many"));
    for (int step = 0; step < 2; ++step)
        component->undoManager.undo();
    // Three generations can be drawn: the picture has dark pixels, and the note and export button
    // are gone.
    EXPECT_GT (countDarkPixels (shownPicture (*component->showWindow)), 0);
    EXPECT_TRUE (show.getObstacle().isEmpty());
    EXPECT_FALSE (show.getExportButton().isVisible());
}

TEST_F (MainContentComponentTest, ResultsPaneWrapsARunOfAnyLengthAtItsWidth)
{
    const auto lsystemString = juce::String::repeatedString ("F+F-", 25000); // one run of 100,000 characters
    component->resultsEditor->setText (lsystemString);
    dispatchMessages();
    EXPECT_EQ (results(), lsystemString);

    // Every line is full but the last: the run breaks where it meets the edge.
    auto& view = *component->resultsEditor;
    const auto lines = view.getNumLines();
    // The ceiling of the mean line length, times the width of "F", must fit the view. For example,
    // 1000 lines give 100 characters each, so the run is broken at the width rather than left as
    // one long line.
    const auto charactersPerLine = static_cast<int> (std::ceil (100000.0 / lines));
    EXPECT_GT (lines, 100);
    EXPECT_LE (charactersPerLine * view.getFont().getStringWidthFloat ("F"), static_cast<float> (view.getWidth()));
}

namespace
{
// Checks the condition before each 10 ms dispatch, so it returns as soon as the condition holds.
// After the timeout it checks once more.
bool dispatchUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    for (int waited = 0; waited < timeoutMs; waited += 10)
    {
        if (condition())
            return true;
        dispatchMessages (10);
    }
    return condition();
}
}

TEST_F (MainContentComponentTest, StopEndsARunningProgramCalmlyAndUndoBringsBackTheEarlierText)
{
    component->setMode (scrivola::programMode);
    // Red text from an earlier error is set up, so undo after the stop can be seen to bring back
    // both the text and its colour.
    component->resultsEditor->setColour (ResultsView::textColourId, juce::Colour (255, 0, 0));
    component->resultsEditor->setText (juce::String ("an earlier error"));
    component->getDocument().getCode().replaceAllContent ("print('first line') forever()");

    component->runCode();
    // The program prints one line and keeps running; the Run button then reads "Running" and the
    // Stop button is coloured differently.
    ASSERT_TRUE (dispatchUntil ([&] { return results() == "first line\n"; }));
    EXPECT_TRUE (component->runButton->getButtonText().startsWith ("Running"));
    EXPECT_NE (component->stopButton->findColour (juce::TextButton::buttonColourId),
               component->runButton->findColour (juce::TextButton::buttonColourId)); // highlighted

    component->stopButton->triggerClick();
    // Stopping appends "Stopped" in black, not as an error, and the Run button then goes back to
    // "Run".
    ASSERT_TRUE (dispatchUntil ([&] { return results() == "first line\nStopped"; })) << results();
    EXPECT_EQ (resultsColour(), juce::Colour (0, 0, 0));
    ASSERT_TRUE (dispatchUntil ([&] { return component->runButton->getButtonText() == "Run"; }));

    component->undoManager.undo();
    EXPECT_EQ (results(), "an earlier error");
    EXPECT_EQ (resultsColour(), juce::Colour (255, 0, 0));
}

TEST_F (MainContentComponentTest, AScriptErrorIsStillRed)
{
    component->setMode (scrivola::programMode);
    // Output comes before the error; once the error text arrives, the colour is red.
    component->getDocument().getCode().replaceAllContent ("print('x') error('broken')");
    component->runCode();
    ASSERT_TRUE (dispatchUntil ([&] { return results().contains ("broken"); }));
    EXPECT_EQ (resultsColour(), juce::Colour (255, 0, 0));
}

TEST_F (MainContentComponentTest, ResultsReplacedByAnAxiomOrAConversionCanBeUndone)
{
    component->resultsEditor->setText (juce::String ("markov text"));
    auto& runner = useScriptedRunner (scrivola::lsystemMode);
    runner.examples = { { "Tree", L"F = F[+F]F;\n", { L"axiom: F" } } };
    component->chooseExample (0); // as a switch to the mode does
    const juce::String axiom ("F");
    ASSERT_EQ (results(), axiom);

    // Both the axiom that the example put in and the conversion replaced the results. Each is an
    // undo step, so two undos go back to "markov text".
    component->convertToProgram();
    EXPECT_TRUE (results().startsWith ("-- copy this to Program mode"));

    component->undoManager.undo();
    EXPECT_EQ (results(), axiom);
    component->undoManager.undo();
    EXPECT_EQ (results(), "markov text");
}

//==============================================================================
namespace
{
// The currently modal component if it is an AlertWindow, else null.
juce::AlertWindow* currentQuestion()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}
}

TEST_F (MainContentComponentTest, UnsavedChangesQuestionsOfferToSave)
{
    component->getDocument().getCode().replaceAllContent ("my own work");

    // Open asks before any file dialog opens.
    component->openFile();
    auto* question = currentQuestion();
    ASSERT_NE (question, nullptr);
    juce::StringArray buttons;
    // Collects the texts of the dialog's TextButton children, in child order.
    for (auto* child : question->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.add (button->getButtonText());
    EXPECT_EQ (buttons.joinIntoString ("|"), juce::String::fromUTF8 ("Save\xe2\x80\xa6|Discard|Cancel"));

    question->exitModalState (0); // Cancel
    dispatchMessages();
    EXPECT_EQ (currentQuestion(), nullptr);
    EXPECT_EQ (component->getDocument().getCode().getAllContent(), "my own work");

    // New after "Discard" empties the code and the file field.
    component->fileSelector.setCurrentFile (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("poem.txt"),
                                            false, juce::dontSendNotification);
    component->newFile();
    ASSERT_NE (currentQuestion(), nullptr);
    currentQuestion()->exitModalState (1);
    dispatchMessages();
    EXPECT_EQ (component->getDocument().getCode().getAllContent(), "");
    EXPECT_EQ (component->getCurrentFile(), juce::File());
}

TEST_F (MainContentComponentTest, TitleShowsTheFileAndUnsavedChanges)
{
    // With no file and no change the title is just the app's name. The first change adds the
    // untitled name and a star.
    EXPECT_EQ (component->getDocumentTitle(), "Scrivola");
    component->getDocument().getCode().insertText (0, "a");
    EXPECT_EQ (component->getDocumentTitle(), juce::String::fromUTF8 ("Scrivola \xe2\x80\x94 Untitled *"));

    const juce::TemporaryFile poem ("poem.txt");
    // Saving puts the file's name in the title and removes the star.
    ASSERT_TRUE (component->saveFile (poem.getFile()));
    const auto saved = juce::String::fromUTF8 ("Scrivola \xe2\x80\x94 ") + poem.getFile().getFileName();
    EXPECT_EQ (component->getDocumentTitle(), saved);

    juce::DocumentWindow window ("", juce::Colours::white, 0);
    // Added as content without ownership, so the window's name follows the component's title.
    // clearContentComponent at the end detaches it without deleting it.
    window.setContentNonOwned (component.get(), false);
    component->getDocument().getCode().insertText (0, "b");
    EXPECT_EQ (window.getName(), saved + " *");
    window.clearContentComponent();
}

TEST_F (MainContentComponentTest, FileDialogsStartInTheCurrentFolderElseTheLastElseHome)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("code.txt");
    ASSERT_TRUE (file.replaceWithText ("x"));

    // Reading a file makes its folder the dialog folder.
    component->readFile (file);
    EXPECT_EQ (component->getDialogFolder(), folder.getFile());

    component->fileSelector.setCurrentFile ({}, false, juce::dontSendNotification);
    EXPECT_EQ (component->getDialogFolder(), folder.getFile()); // remembered in the settings

    // With the remembered folder removed and no current file, the home folder is used.
    getAppProperties().getUserSettings()->removeValue (lastFolderKey);
    EXPECT_EQ (component->getDialogFolder(), juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}

TEST_F (MainContentComponentTest, ExamplesListShowsTheLoadedExample)
{
    auto& runner = useScriptedRunner (scrivola::grammarMode);
    runner.examples = { { "One", L"one\n", {} }, { "Two", L"two\n", {} } };
    // Filling the list selects the first example, id 1.
    component->fillExamples();
    dispatchMessages();
    ASSERT_EQ (component->examplesBox->getSelectedId(), 1);

    // Cancel in the question goes back to the title of the loaded example.
    component->getDocument().getCode().replaceAllContent ("changed");
    // Picking example 2 with changed code asks first. Cancel returns the list to id 1 and keeps
    // the code.
    component->examplesBox->pick (2);
    dispatchMessages();
    ASSERT_NE (currentQuestion(), nullptr);
    currentQuestion()->exitModalState (0);
    dispatchMessages();
    EXPECT_EQ (component->examplesBox->getSelectedId(), 1);
    EXPECT_EQ (component->getDocument().getCode().getAllContent(), "changed");

    // Picking the shown title loads its example again.
    component->examplesBox->pick (1);
    dispatchMessages();
    ASSERT_NE (currentQuestion(), nullptr);
    currentQuestion()->exitModalState (1);
    dispatchMessages();
    EXPECT_EQ (component->getDocument().getCode().getAllContent(), "one\n");
}

TEST_F (MainContentComponentTest, CancelInTheModeQuestionLeavesTheModeAsItWas)
{
    // Loads the examples, so Markov has items in its list and L-System has a first example to load
    // on Discard.
    scrivola::loadExamples();
    component->setMode (scrivola::markovMode);
    const int markovExamples = component->examplesBox->getNumItems();
    component->getDocument().getCode().replaceAllContent ("my own source text");

    component->modeButtons[2]->triggerClick(); // L-System
    dispatchMessages();
    ASSERT_NE (currentQuestion(), nullptr);
    EXPECT_TRUE (component->modeButtons[0]->getToggleState()); // while it asks
    currentQuestion()->exitModalState (0); // Cancel
    dispatchMessages();

    EXPECT_EQ (component->runner->getMode(), scrivola::markovMode);
    EXPECT_TRUE (component->modeButtons[0]->getToggleState());
    EXPECT_FALSE (component->modeButtons[2]->getToggleState());
    EXPECT_EQ (component->getDocument().getCode().getAllContent(), "my own source text");
    // After Cancel, Markov's example list, its selection and its prefix slider are all as before.
    EXPECT_EQ (component->examplesBox->getNumItems(), markovExamples);
    EXPECT_EQ (component->examplesBox->getSelectedId(), 1);
    EXPECT_TRUE (component->prefixSlider->isVisible());

    component->modeButtons[2]->triggerClick();
    dispatchMessages();
    ASSERT_NE (currentQuestion(), nullptr);
    currentQuestion()->exitModalState (1); // Discard
    dispatchMessages();
    EXPECT_EQ (component->runner->getMode(), scrivola::lsystemMode);
    EXPECT_TRUE (component->modeButtons[2]->getToggleState());
    // Discard switches mode and loads the first L-System example's code.
    EXPECT_EQ (component->getDocument().getCode().getAllContent(), juce::String (scrivola::toUtf8 (scrivola::getLSystemExamples().at (0).code)));
}

TEST_F (MainContentComponentTest, TheTitleAndTheExamplesListNameWhatIsInTheEditor)
{
    scrivola::loadExamples();
    component->setMode (scrivola::markovMode);
    juce::DocumentWindow window ("", juce::Colours::white, 0);
    window.setContentNonOwned (component.get(), false);
    const juce::TemporaryFile koch ("koch.txt");
    ASSERT_TRUE (koch.getFile().replaceWithText ("F = F+F--F+F;\n"));

    // A file shows no example; a mode switch that loads an example shows no file.
    component->readFile (koch.getFile());
    dispatchMessages();
    EXPECT_EQ (window.getName(), juce::String::fromUTF8 ("Scrivola \xe2\x80\x94 ") + koch.getFile().getFileName());
    EXPECT_EQ (component->examplesBox->getSelectedId(), 0);

    component->modeButtons[2]->triggerClick(); // L-System
    dispatchMessages();
    // The file was just read and is unchanged, so the switch asks nothing. It clears the file from
    // the title and selects the mode's first example.
    EXPECT_EQ (currentQuestion(), nullptr);
    EXPECT_EQ (window.getName(), "Scrivola");
    EXPECT_EQ (component->getCurrentFile(), juce::File());
    EXPECT_EQ (component->examplesBox->getSelectedId(), 1);

    // newFile with nothing changed asks nothing and leaves no example selected.
    component->newFile();
    EXPECT_EQ (component->examplesBox->getSelectedId(), 0);
    EXPECT_EQ (component->examplesBox->getText(), "");
    window.clearContentComponent();
}

TEST_F (MainContentComponentTest, TheFileFieldKeepsItsRecentFilesAndItsButtonOpensAsFileOpenDoes)
{
    const juce::TemporaryFile first ("first.txt"), second ("second.txt");
    // Two files are read, so the file field lists them. Resetting the component and releasing the
    // services writes the settings, and a new component must list the later file first.
    for (const auto& file : { first.getFile(), second.getFile() })
    {
        ASSERT_TRUE (file.replaceWithText ("code"));
        component->readFile (file);
    }
    component.reset();
    releaseAppServices(); // a restart: the settings are written and read again

    component = std::make_unique<MainContentComponent>();
    EXPECT_TRUE (component->fileSelector.getRecentlyUsedFilenames().joinIntoString ("|").startsWith (
        second.getFile().getFullPathName() + "|" + first.getFile().getFullPathName()));

    // "…" asks about unsaved code first, as File > Open does, before its "Open File" dialog.
    component->getDocument().getCode().replaceAllContent ("unsaved");
    // The browse button asks about the unsaved code first, under the same title as File > Open,
    // and the test cancels.
    component->fileSelector.clickBrowseButton();
    dispatchMessages();
    ASSERT_NE (currentQuestion(), nullptr);
    EXPECT_EQ (currentQuestion()->getName(), "Unsaved Changes");
    currentQuestion()->exitModalState (0);
    dispatchMessages();
}

//==============================================================================
TEST (MainWindowMenus, AMenuStaysOpenWhenTheWindowIsMovedOrRestacked)
{
    // Window managers move or restack a window on the click that opens its menu; the
    // window system then reports the window's new place while the menu opens.
    ScrivolaLookAndFeel lookAndFeel;
    // The theme becomes the default look and feel while the window exists. It is reset only after
    // the window's scope has ended and the last messages are delivered.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        MainWindow window ("Scrivola");
        dispatchMessages(); // the menu bar takes its menus
        auto* menuBar = dynamic_cast<juce::MenuBarComponent*> (window.getMenuBarComponent());
        ASSERT_NE (menuBar, nullptr);

        // Menus of an app in the background close, as they should. The suite runs tests side
        // by side on one display, where another test's window may take the focus: a round in
        // which that happened proves nothing and is tried again.
        bool checked = false;
        // Up to five rounds; a round counts only if the process stayed in the foreground
        // throughout.
        for (int round = 0; round < 5 && ! checked; ++round)
        {
            // An active window, as the user's click makes it.
            for (int attempt = 0; attempt < 100 && ! juce::Process::isForegroundProcess(); ++attempt)
            {
                window.toFront (true);
                dispatchMessages (20);
            }

            // Opens the first menu; while the app is active, the menu must be modal and drawn
            // inside the window.
            menuBar->showMenu (0);
            dispatchMessages();
            auto* menu = juce::Component::getCurrentlyModalComponent();
            bool stayedActive = juce::Process::isForegroundProcess();
            if (stayedActive)
            {
                ASSERT_NE (menu, nullptr);
                EXPECT_EQ (menu->getPeer(), window.getPeer()); // drawn inside the window
            }

            for (int step = 1; step <= 5 && stayedActive; ++step)
            {
                // Five moves of 10 pixels each, each with a restack. After each, the same menu
                // must still be modal.
                window.setTopLeftPosition (window.getX() + 10, window.getY() + 10);
                window.toFront (false);
                dispatchMessages (100);
                stayedActive = juce::Process::isForegroundProcess();
                if (stayedActive)
                {
                    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), menu) << step;
                }
            }

            // Closes the menu so the next round, or the window's end, starts with none open.
            juce::PopupMenu::dismissAllActiveMenus();
            dispatchMessages();
            checked = stayedActive;
        }
        EXPECT_TRUE (checked) << "the window never stayed active through a round";
    }
    dispatchMessages();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (MainWindowQuit, ChangedResultsAreUnsavedWorkInTheQuestion)
{
    {
        MainWindow window ("Scrivola");
        dispatchMessages();
        auto& content = window.getContent();
        // The window's content gets the scripted runner through the same two members the fixture
        // helper sets.
        auto scripted = std::make_shared<ScriptedRunner> (scrivola::grammarMode);
        content.runner = scripted;
        content.getRuns().setPerformer (performWith (scripted));
        int quits = 0;
        const auto quit = [&quits] { ++quits; };
        auto buttonsOfTheQuestion = []
        {
            juce::StringArray buttons;
            if (auto* question = currentQuestion())
                for (auto* child : question->getChildren())
                    if (auto* button = dynamic_cast<juce::TextButton*> (child))
                        buttons.add (button->getButtonText());
            return buttons.joinIntoString ("|");
        };

        window.askToQuit (quit); // nothing changed: no question
        EXPECT_EQ (quits, 1);

        auto runAndWait = [&content]
        {
            content.runCode();
            for (int i = 0; i < 1000 && content.getRuns().isRunWorking(); ++i)
                dispatchMessages (10);
        };
        runAndWait();
        // Only the results changed, so the question offers saving the results and no code save.
        // Answer 0 cancels it.
        ASSERT_TRUE (content.haveResultsChanged());
        window.askToQuit (quit);
        EXPECT_EQ (buttonsOfTheQuestion(), juce::String::fromUTF8 ("Save Results As\xe2\x80\xa6|Quit without Saving|Cancel"));
        currentQuestion()->exitModalState (0); // Cancel
        dispatchMessages();
        EXPECT_EQ (quits, 1);

        content.getDocument().getCode().insertText (0, "changed ");
        window.askToQuit (quit);
        // The second call while a question is open shows no second modal.
        window.askToQuit (quit); // one question at a time
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
        EXPECT_EQ (buttonsOfTheQuestion(), juce::String::fromUTF8 ("Save\xe2\x80\xa6|Save Results As\xe2\x80\xa6|Quit without Saving|Cancel"));
        // 3 is Quit without Saving, the fourth button, so the quit goes through and quits becomes
        // 2.
        currentQuestion()->exitModalState (3); // Quit without Saving
        dispatchMessages();
        EXPECT_EQ (quits, 2);

        // Results saved, or back as they were saved, are no unsaved work.
        const juce::TemporaryFile saved (".txt");
        // Saving the results clears the flag and a run sets it again. Undo back to the saved text
        // clears it once more.
        ASSERT_TRUE (content.saveResults (saved.getFile()));
        EXPECT_FALSE (content.haveResultsChanged());
        runAndWait();
        EXPECT_TRUE (content.haveResultsChanged());
        content.undoManager.undo();
        EXPECT_FALSE (content.haveResultsChanged());
    }
    // Delivers messages left behind once the window is gone.
    dispatchMessages();
}

TEST (MainWindowKeys, ShortcutsRunTheirCommandsFromBothEditors)
{
    {
        MainWindow window ("Scrivola");
        dispatchMessages(); // registers the commands
        auto& content = window.getContent();
        auto scripted = std::make_shared<ScriptedRunner> (scrivola::grammarMode);
        content.runner = scripted;
        content.getRuns().setPerformer (performWith (scripted));
        content.resized();
        content.getDocument().getCode().replaceAllContent ("code");
        content.getDocument().getCode().setSavePoint();

        // For each editor, real key presses go through the window's peer. Command+comma must open
        // the settings and Command+R must run once.
        for (juce::Component* editor : { static_cast<juce::Component*> (content.codeEditor.get()),
                                         static_cast<juce::Component*> (content.resultsEditor.get()) })
        {
            editor->grabKeyboardFocus();
            ASSERT_TRUE (editor->hasKeyboardFocus (true));
            auto* peer = window.getPeer();
            ASSERT_NE (peer, nullptr);

            peer->handleKeyPress (juce::KeyPress (',', juce::ModifierKeys::commandModifier, ','));
            dispatchMessages();
            ASSERT_NE (content.settingsDialog, nullptr) << editor->getName();
            // Deleting the dialog closes it, and the editor takes the focus again for the next
            // key.
            delete content.settingsDialog.getComponent();
            editor->grabKeyboardFocus();

            const int runsBefore = scripted->runs;
            peer->handleKeyPress (juce::KeyPress ('r', juce::ModifierKeys::commandModifier, 'r'));
            dispatchMessages();
            EXPECT_EQ (scripted->runs, runsBefore + 1);
        }
        EXPECT_EQ (content.getDocument().getCode().getAllContent(), "code"); // no comma or letter typed
    }
    dispatchMessages();
}

// The suite's display has no window manager: nothing but the window itself can
// give the focus back when a dialog closes, or raise it when it is clicked.
TEST (MainWindowFocus, GoesBackToTheEditorWhenADialogCloses)
{
    {
        MainWindow window ("Scrivola");
        dispatchMessages();
        auto& content = window.getContent();
        auto* editor = content.codeEditor.get();
        editor->grabKeyboardFocus();
        ASSERT_TRUE (editor->hasKeyboardFocus (true));
        dispatchMessages(); // the window hears where the focus went

        window.getPeer()->handleKeyPress (juce::KeyPress (',', juce::ModifierKeys::commandModifier, ','));
        // Waits until the settings dialog exists and holds the focus.
        ASSERT_TRUE (dispatchUntil ([&] { return content.settingsDialog != nullptr && content.settingsDialog->hasKeyboardFocus (true); }));

        delete content.settingsDialog.getComponent();
        // After the dialog is deleted, the focus must come back to the editor without help from a
        // window manager.
        EXPECT_TRUE (dispatchUntil ([&] { return editor->hasKeyboardFocus (true); }));
    }
    dispatchMessages();
}

TEST (MainWindowFocus, AClickRaisesTheWindowOverAnother)
{
    {
        MainWindow window ("Scrivola");
        juce::DocumentWindow cover ("Cover", juce::Colours::white, 0);
        cover.setBounds (window.getBounds());
        cover.setVisible (true);
        // Native window handles let isStackedAbove compare where the two windows lie in the stack.
        const auto handle = [] (juce::Component& c) { return reinterpret_cast<std::uintptr_t> (c.getPeer()->getNativeHandle()); };
        // The cover, shown over the same bounds later, must first be above the main window.
        ASSERT_TRUE (dispatchUntil ([&] { return isStackedAbove (handle (cover), handle (window)); }));

        window.toFront (true); // what the toolkit does with a window that is clicked
        EXPECT_TRUE (dispatchUntil ([&] { return isStackedAbove (handle (window), handle (cover)); }));
    }
    dispatchMessages();
}

TEST (MainWindowFocus, AClickLeavesTheDialogItWaitsForAboveIt)
{
    {
        MainWindow window ("Scrivola");
        juce::AlertWindow exporting ("Exporting", "Exporting image...", juce::MessageBoxIconType::InfoIcon);
        exporting.addButton ("Cancel", 0);
        // A modal dialog the window waits for; it must stay above after the window is brought to
        // front.
        exporting.enterModalState (true);
        const auto handle = [] (juce::Component& c) { return reinterpret_cast<std::uintptr_t> (c.getPeer()->getNativeHandle()); };
        ASSERT_TRUE (dispatchUntil ([&] { return exporting.getPeer() != nullptr && isStackedAbove (handle (exporting), handle (window)); }));

        window.toFront (true); // what the toolkit does with a window that is clicked, waiting or not
        dispatchMessages (200);
        EXPECT_TRUE (isStackedAbove (handle (exporting), handle (window)));
        exporting.exitModalState (0);
    }
    dispatchMessages();
}

TEST (MainWindowDialogs, OpenOverTheWindowWhereverItIs)
{
    ScrivolaLookAndFeel theme;
    juce::LookAndFeel::setDefaultLookAndFeel (&theme);
    {
        MainWindow window ("Scrivola");
        window.setTopLeftPosition (900, 450); // off the screen's centre
        // Another window has the focus, as the show window may: the toolkit would
        // centre a dialog on it.
        juce::DocumentWindow other ("Other", juce::Colours::white, 0);
        other.setBounds (20, 20, 300, 200);
        other.setVisible (true);
        other.toFront (true);
        dispatchMessages (200);

        auto expectOverTheWindow = [&] (const char* which)
        {
            auto* dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
            ASSERT_NE (dialog, nullptr) << which;
            // The dialog's centre must lie inside the window's bounds; the dialog is then closed
            // for the next check.
            EXPECT_TRUE (window.getBounds().contains (dialog->getBounds().getCentre()))
                << which << " at " << dialog->getBounds().toString() << ", window at " << window.getBounds().toString();
            dialog->exitModalState (0);
            dispatchMessages();
        };

        // One that the theme makes, naming no component, and one that the window makes.
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Note", "A message.");
        dispatchMessages();
        expectOverTheWindow ("message box");

        window.getContent().getDocument().getCode().replaceAllContent ("changed");
        window.getContent().modeButtons[3]->triggerClick(); // another mode: the changes would go
        dispatchMessages();
        expectOverTheWindow ("unsaved changes question");

        // A file dialog, away from the screen's centre, where the toolkit puts one.
        window.setTopLeftPosition (1100, 450);
        dispatchMessages (200);
        juce::Rectangle<int> fileDialog;
        // saveResultsAs returns only when its dialog closes. A timer set before the call records
        // the modal dialog's bounds after 300 ms and cancels it, so the call returns false.
        juce::Timer::callAfterDelay (300, [&fileDialog]
        {
            if (auto* dialog = juce::Component::getCurrentlyModalComponent())
            {
                fileDialog = dialog->getBounds();
                dialog->exitModalState (0);
            }
        });
        EXPECT_FALSE (window.getContent().saveResultsAs()); // cancelled
        EXPECT_TRUE (window.getBounds().contains (fileDialog.getCentre()))
            << "file dialog at " << fileDialog.toString() << ", window at " << window.getBounds().toString();
    }
    dispatchMessages();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (MainContentComponentTest, WrapLinesShowsTheMarkovSourceWrappedAndOnlyThere)
{
    component->setMode (scrivola::markovMode);
    component->getDocument().getCode().replaceAllContent ("a long paragraph of a source, on one line");
    // Wrapping in Markov swaps the code editor for the wrapped view, with the same right edge and
    // the same text.
    component->setWrapLines (true);
    EXPECT_TRUE (component->wrappedCode->isVisible());
    EXPECT_FALSE (component->codeEditor->isVisible());
    EXPECT_EQ (component->wrappedCode->getBounds().getRight(), component->codeEditor->getBounds().getRight());
    EXPECT_EQ (component->wrappedCode->getText(), component->getDocument().getCode().getAllContent());

    // Selecting the first character and typing replaces it in the document, which makes the code
    // unsaved.
    component->wrappedCode->setHighlightedRegion ({ 0, 1 });
    component->wrappedCode->insertTextAtCaret ("A");
    EXPECT_TRUE (component->getDocument().getCode().getAllContent().startsWith ("A long"));
    EXPECT_TRUE (component->hasUnsavedChanges());

    // The other modes' code is in lines: the code editor shows it, and the setting stays.
    component->setMode (scrivola::grammarMode);
    EXPECT_FALSE (component->wrappedCode->isVisible());
    EXPECT_TRUE (component->codeEditor->isVisible());
    // The wrap setting is kept in the user settings even where the mode does not use it.
    EXPECT_TRUE (getAppProperties().getUserSettings()->getBoolValue (wrapLinesKey));

    component->setWrapLines (false);
    component->setMode (scrivola::markovMode);
    EXPECT_FALSE (component->wrappedCode->isVisible());
    EXPECT_TRUE (component->codeEditor->isVisible());
}

TEST_F (MainContentComponentTest, EveryShortcutLeavesBothEditorsForTheWindow)
{
    auto& commands = getCommandManager();
    commands.registerAllCommandsForTarget (component.get());
    component->setMode (scrivola::lsystemMode); // every command is active
    component->getDocument().getCode().replaceAllContent ("code");

    juce::Array<juce::CommandID> ids;
    component->getAllCommands (ids);
    int keys = 0;
    for (const auto id : ids)
        for (const auto& key : commands.getKeyMappings()->getKeyPressesAssignedToCommand (id))
        {
            ++keys;
            // The code editor keeps only its own undo and redo of typing.
            EXPECT_EQ (component->codeEditor->keyPressed (key), CodeEditor::isEditingKey (key)) << key.getTextDescription();
            // The results editor passes every shortcut up to the window.
            EXPECT_FALSE (component->resultsEditor->keyPressed (key)) << key.getTextDescription();
        }
    // At least 11 keys are checked, and neither the code nor the results change.
    EXPECT_GE (keys, 11);
    EXPECT_EQ (component->getDocument().getCode().getAllContent(), "code");
    EXPECT_EQ (component->resultsEditor->getText(), results());
}

TEST_F (MainContentComponentTest, MenuNamesShowTheirEllipsis)
{
    // Each command's short name must match the UTF-8 text given here.
    for (const auto& [id, name] : { std::pair { CommandIDs::saveResults, "Save Results As\xe2\x80\xa6" },
                                    std::pair { CommandIDs::setSeed, "Set Seed\xe2\x80\xa6" } })
    {
        juce::ApplicationCommandInfo info (id);
        component->getCommandInfo (id, info);
        EXPECT_EQ (info.shortName, juce::String::fromUTF8 (name));
    }
}

TEST_F (MainContentComponentTest, AngleTakesTenthsOfADegree)
{
    auto& runner = useScriptedRunner (scrivola::lsystemMode);
    // An angle of 22.5 reaches the slider with its fraction.
    runner.examples = { { "Plant", L"F = F[+F]F;\n", { L"angle: 22.5" } } };
    component->chooseExample (0);
    dispatchMessages();
    EXPECT_DOUBLE_EQ (component->angleSlider->getValue(), 22.5);
}

TEST_F (MainContentComponentTest, LargeFontAppliesAtOnceToBothEditors)
{
    // The current flag is kept so it can be put back at the end.
    const bool previous = getAppProperties().getUserSettings()->getBoolValue (largeFontKey, false);
    juce::ToggleButton toggle;
    // The component ID by which buttonClicked recognises the large font toggle; the toggle is
    // never added to the component.
    toggle.setComponentID ("LARGE_FONT_COMPONENT_ID");

    for (const bool large : { true, false })
    {
        toggle.setToggleState (large, juce::dontSendNotification);
        component->buttonClicked (&toggle);
        // Large gives a height of 40 to both editors, normal gives 20.
        const auto expected = large ? 40.0f : 20.0f;
        EXPECT_FLOAT_EQ (component->codeEditor->getFont().getHeight(), expected);
        EXPECT_FLOAT_EQ (component->resultsEditor->getFont().getHeight(), expected);
    }
    getAppProperties().getUserSettings()->setValue (largeFontKey, previous);
}

TEST_F (MainContentComponentTest, NewcomersAreToldWhatHappens)
{
    // Export and Convert To Program are offered only in the modes where they do something.
    struct Offered { int mode; bool exports, converts; };
    for (const auto& [mode, exports, converts] : { Offered { scrivola::markovMode, false, false }, { scrivola::grammarMode, false, true },
                                                   { scrivola::methodsMode, false, true }, { scrivola::lsystemMode, true, true },
                                                   { scrivola::programMode, true, false } })
    {
        component->setMode (mode);
        for (const auto& [id, offered] : { std::pair { CommandIDs::exportImage, exports }, { CommandIDs::convertToProgram, converts } })
        {
            juce::ApplicationCommandInfo info (id);
            component->getCommandInfo (id, info);
            // A command is offered when its isDisabled flag is clear.
            EXPECT_EQ ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0, offered) << mode << " " << id;
        }
    }

    // Show in a text mode draws the results text.
    component->setMode (scrivola::markovMode);
    juce::Image image (juce::Image::RGB, 600, 400, true);
    {
        juce::Graphics g (image);
        // Markov's draw function draws the text on a 600 by 400 image, which must get more than
        // 100 dark pixels.
        component->runner->getDrawFunction() (g, 600, 400, L"a few words of results", 0);
    }
    EXPECT_GT (countDarkPixels (image), 100);

    // An empty Methods pane hints at what to do; "permutate" says why a long text stays as it is.
    component->setMode (scrivola::methodsMode);
    // A snapshot of the empty Methods results must hold more than 20 dark pixels, from a hint
    // drawn there.
    const auto empty = component->resultsEditor->createComponentSnapshot (component->resultsEditor->getLocalBounds());
    EXPECT_GT (countDarkPixels (empty), 20);

    juce::Button* permutate = nullptr;
    for (auto& button : component->methodButtons)
        if (button->getButtonText() == "permutate")
            permutate = button.get();
    ASSERT_NE (permutate, nullptr);

    // "xyz" is short enough, so it is permuted and no note is given.
    component->resultsEditor->setText (juce::String ("xyz")); // arranged: nothing to explain
    component->buttonClicked (permutate);
    EXPECT_NE (results(), "xyz");
    EXPECT_EQ (component->getLastNote(), "");

    component->resultsEditor->setText (juce::String ("a longer text"));
    // 13 characters exceed the limit of 8, so the text stays as it is and the note says why.
    component->buttonClicked (permutate);
    EXPECT_TRUE (component->getLastNote().contains ("up to 8 characters; this one has 13, so it stays as it is")) << component->getLastNote();
    EXPECT_EQ (results(), "a longer text");

    // The note points at the button, not at the results.
    const auto bubbleCentre = component->noteBubble->getBounds().getCentre();
    // The note bubble's centre is nearer the button than the results.
    EXPECT_LT (bubbleCentre.getDistanceFrom (permutate->getBounds().getCentre()),
               bubbleCentre.getDistanceFrom (component->resultsEditor->getBounds().getCentre()));
}

TEST_F (MainContentComponentTest, MarkovRunsSayHowMuchTheyCopied)
{
    component->setMode (scrivola::markovMode);
    // Repeated phrases let the Markov text copy long passages; the status line reports the longest
    // one.
    component->getDocument().getCode().replaceAllContent ("the sea is wide and the sea is old and the sea keeps all that the sea is told");
    component->resultsEditor->setText (juce::String());
    runAndWait();
    EXPECT_TRUE (component->statusLine->isVisible());
    EXPECT_TRUE (component->statusLine->getText().startsWith ("longest copied passage: ")) << component->statusLine->getText();

    // Switching to Grammar empties the status line.
    component->setMode (scrivola::grammarMode);
    EXPECT_TRUE (component->statusLine->getText().isEmpty());
}

TEST_F (MainContentComponentTest, RunKeepsItsPlaceInEveryModeThatHasIt)
{
    component->setMode (scrivola::markovMode);
    // Markov gives the reference place of the Run button and the top of the code below the
    // parameters.
    const auto place = component->runButton->getBounds();
    const auto codeTopBelowParameters = component->codeEditor->getY();
    for (const int mode : { scrivola::lsystemMode, scrivola::grammarMode, scrivola::programMode })
    {
        component->setMode (mode);
        EXPECT_EQ (component->runButton->getBounds(), place) << mode;

        // Modes without parameters show no empty strip: the code takes its room.
        const bool hasParameters = mode == scrivola::lsystemMode;
        EXPECT_EQ (component->codeEditor->getY() == codeTopBelowParameters, hasParameters) << mode;
        EXPECT_EQ (component->codeEditor->getBottom(), place.getY()) << mode;
    }
}

TEST_F (MainContentComponentTest, TheRunMemoryChoiceIsSavedAndTakesTheNextWorker)
{
    auto& settings = *getAppProperties().getUserSettings();
    // The previous value is kept so it can be restored; an empty value means it was unset.
    const auto before = settings.getValue (runMemoryLimitKey);
    component->openSettings();
    auto* content = dynamic_cast<SettingsComponent*> (component->settingsDialog->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->runMemory.getSelectedId(), readRunMemorySetting());

    // The worker's process id is recorded before the change; after 1024 is chosen, the next run
    // must use a different worker.
    const int worker = component->getRuns().getService()->getWorkerProcessId();
    content->runMemory.setSelectedId (1024, juce::sendNotificationSync);
    EXPECT_EQ (settings.getIntValue (runMemoryLimitKey), 1024);

    component->setMode (scrivola::grammarMode);
    component->getDocument().getCode().replaceAllContent ("START = x;");
    runAndWait();
    EXPECT_EQ (results(), "x");
    EXPECT_NE (component->getRuns().getService()->getWorkerProcessId(), worker);

    delete component->settingsDialog.getComponent();
    // Removes the key or writes back the old value, so other tests see the setting as it was.
    if (before.isEmpty())
        settings.removeValue (runMemoryLimitKey);
    else
        settings.setValue (runMemoryLimitKey, before);
}

TEST_F (MainContentComponentTest, SettingsShowEveryChoiceOfTheirListsAndClose)
{
    component->openSettings();
    ASSERT_NE (component->settingsDialog, nullptr);
    auto* content = dynamic_cast<SettingsComponent*> (component->settingsDialog->getContentComponent());
    ASSERT_NE (content, nullptr);

    // Lists open inside the dialog, with items as tall as their fields.
    for (auto* list : { &content->scale, &content->runMemory, &content->historyBudget })
        EXPECT_LE (list->getBottom() + list->getNumItems() * list->getHeight(), content->getHeight()) << list->getNumItems();

    content->close.triggerClick();
    // Closing hides or deletes the dialog; the delete afterwards removes it in either case.
    ASSERT_TRUE (dispatchUntil ([&] { return component->settingsDialog == nullptr || ! component->settingsDialog->isVisible(); }));
    delete component->settingsDialog.getComponent();
}

TEST_F (MainContentComponentTest, TheHistoryKeepsWithinItsBudgetByDroppingTheOldestSteps)
{
    // Each result holds 100,000 characters, 400,000 bytes: a 2 MB budget holds five of them,
    // and with them the four steps between them.
    auto& runner = useScriptedRunner (scrivola::grammarMode);
    int counter = 0;
    // The counter starts at 0, so the runs answer a, b, c and so on. After the sixth run answers
    // f, two steps are dropped and four remain, and undoing all of them stops at b's result.
    runner.answer = [&counter] (const std::string&) { return std::string (100000, static_cast<char> ('a' + counter++)); };
    component->setHistoryBudget (std::size_t (2) << 20);
    component->resultsEditor->setText ("start");

    for (int run = 0; run < 5; ++run)
        runAndWait();
    EXPECT_EQ (component->undoManager.getNumUndoableSteps(), 5); // with the short start
    EXPECT_FALSE (component->statusLine->getText().contains ("dropped"));

    runAndWait();
    EXPECT_EQ (component->undoManager.getNumUndoableSteps(), 4);
    EXPECT_LE (component->undoManager.getBytesHeld(), std::size_t (2) << 20);
    EXPECT_TRUE (component->statusLine->getText().contains ("The 2 oldest steps of the undo history were dropped to keep it within 2 MB"))
        << component->statusLine->getText();

    // Undo goes back as far as the oldest step kept: the second run's result, not the start.
    while (component->undoManager.undo()) {}
    EXPECT_EQ (results(), juce::String::repeatedString ("b", 100000));

    // A smaller budget drops more at once and says so.
    component->setHistoryBudget (std::size_t (1) << 20);
    // Halving the budget drops three more steps and reports it.
    EXPECT_TRUE (component->statusLine->getText().contains ("The 3 oldest steps")) << component->statusLine->getText();
    EXPECT_LE (component->undoManager.getBytesHeld(), std::size_t (1) << 20);
}

TEST_F (MainContentComponentTest, TheHistoryBudgetChoiceIsSavedAndAppliesAtOnce)
{
    auto& settings = *getAppProperties().getUserSettings();
    const auto before = settings.getValue (historyBudgetKey);
    // The setting counts megabytes: shifting by 20 gives bytes, so 64 becomes 67,108,864.
    EXPECT_EQ (component->undoManager.getBudget(), static_cast<std::size_t> (readHistoryBudgetSetting()) << 20);

    component->openSettings();
    auto* content = dynamic_cast<SettingsComponent*> (component->settingsDialog->getContentComponent());
    ASSERT_NE (content, nullptr);
    content->historyBudget.setSelectedId (64, juce::sendNotificationSync);
    EXPECT_EQ (settings.getIntValue (historyBudgetKey), 64);
    EXPECT_EQ (component->undoManager.getBudget(), std::size_t (64) << 20);

    delete component->settingsDialog.getComponent();
    if (before.isEmpty())
        settings.removeValue (historyBudgetKey);
    else
        settings.setValue (historyBudgetKey, before);
}

TEST_F (MainContentComponentTest, UndoAndRedoBringBackTheStatusLineOfTheirText)
{
    component->setMode (scrivola::markovMode);
    // The performer uses a real Markov runner in this process, so the run yields a genuine status
    // line.
    component->getRuns().setPerformer (performWith (std::make_shared<scrivola::MarkovRunner>()));
    component->getDocument().getCode().replaceAllContent ("the tide comes in and the tide goes out and the gulls go round");
    const auto status = [&] { return component->statusLine->getText(); };

    runAndWait();
    const auto first = status();
    ASSERT_TRUE (first.startsWith ("longest copied passage: ")) << first;

    // Undo brings back the empty status from before the run, and redo brings back the run's
    // status.
    ASSERT_TRUE (component->undoManager.undo());
    EXPECT_EQ (status(), "");
    component->undoManager.redo();
    EXPECT_EQ (status(), first);
}

TEST (MainWindowTitle, ReachesTheWindowManagerInUtf8)
{
    {
        MainWindow window ("Scrivola");
        dispatchMessages();
        // The native handle lets utf8Title read the title held by the window system. It must equal
        // the document title as UTF-8, before and after a change.
        const auto handle = reinterpret_cast<std::uintptr_t> (window.getPeer()->getNativeHandle());
        EXPECT_EQ (utf8Title (handle), window.getContent().getDocumentTitle().toStdString());

        window.getContent().getDocument().getCode().insertText (0, "changed ");
        dispatchMessages();
        EXPECT_EQ (utf8Title (handle), "Scrivola \xe2\x80\x94 Untitled *");
    }
    dispatchMessages();
}
