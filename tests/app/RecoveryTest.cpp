// Unsaved work survives a kill: a window in a child process keeps its work in a
// recovery file, the child is killed (-9), and the next start offers the work and
// restores it exactly. A running instance's file is never offered, and a clean
// end removes the file.
#include "GuiTestUtilities.h"
#include "RecoveryChild.h"

#include "app/MainContentComponent.h"
#include "app/MainContentShared.h"
#include "app/MainWindow.h"
#include "app/WorkRecovery.h"
#include "ui/ResultsView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{
// Turns this test executable into the child process; keepWorkUntilKilledIfAsked looks for it as
// the first argument.
const char* const childFlag = "--keep-work-until-killed";

// The work of the killed window: every kind of setting away from its default, code
// with a line of its own ending and characters beyond ASCII, red results.
const juce::String killedCode = juce::String::fromUTF8 ("F = F+F\xe2\x80\x94" "F;\r\nG = \xc3\xa9t\xc3\xa9;\n");
// Results with a character beyond ASCII and a line feed, so the recovery file must keep them
// exactly.
const std::wstring killedResults = L"F+F\u2014F\nan error, as it stood";
// Only set on the file field, never written, so the restore can be checked to bring the file name
// back.
const juce::File killedFile ("/tmp/scrivola-recovery-test/poem.txt");

// Each setting is changed with synchronous notification, so the component's listeners see it
// before the next step. Every value differs from its default, so a restore that ignored one would
// show.
void setUpKilledWork (MainContentComponent& content)
{
    content.setMode (scrivola::lsystemMode);
    content.getDocument().getCode().replaceAllContent (killedCode);
    content.fileSelector.setCurrentFile (killedFile, false, juce::dontSendNotification);
    content.angleSlider->setValue (22.5, juce::sendNotificationSync);
    content.deviationSlider->setValue (0.125, juce::sendNotificationSync);
    content.prefixSlider->setValue (7, juce::sendNotificationSync);
    content.textLengthSlider->setValue (321, juce::sendNotificationSync);
    content.unitBox->setSelectedId (mainContent::wordUnitId, juce::sendNotificationSync);
    content.sentencesToggle->setToggleState (true, juce::sendNotificationSync);
    content.startEditor->setText ("The sea", false);
    content.copyLimitBox->setSelectedId (mainContent::noCopyLimitId + 4, juce::sendNotificationSync);
    // 4000000007 is above 2147483647, so the seed must be kept as an unsigned 32-bit value; true
    // locks it.
    content.setSeed (4000000007u, true);
    content.replaceResults (std::make_shared<const std::wstring> (killedResults), mainContent::errorColour);
}

/** Points XDG_STATE_HOME at a folder of the test's own while it lasts. */
class StateHome
{
public:
    // Overwrites any existing value; WorkRecovery::getDefaultFolder is expected to follow this
    // variable, and workFiles looks there.
    StateHome()
    {
        folder.getFile().createDirectory();
        setenv ("XDG_STATE_HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
    }
    ~StateHome()
    {
        // The variable is removed rather than restored to any earlier value.
        unsetenv ("XDG_STATE_HOME");
        folder.getFile().deleteRecursively();
    }

    juce::Array<juce::File> workFiles() const
    {
        return WorkRecovery::getDefaultFolder().findChildFiles (juce::File::findFiles, false, "work-*");
    }

private:
    const juce::TemporaryFile folder;
};

juce::AlertWindow* currentQuestion()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

// Polls every 20 ms, dispatching messages so the app's timers run, until the condition holds or
// the time is up. For example, 5000 ms allows up to 250 rounds. The last call checks once more, so
// a condition met on the final round still counts.
bool dispatchUntil (const std::function<bool()>& condition, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs && ! condition(); waited += 20)
        dispatchMessages (20);
    return condition();
}

/** The work in the folder's recovery files that holds the killed window's results, if any. */
std::optional<RecoveredWork> killedWorkIn (const juce::File& folder)
{
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "work-*.recovery"))
    {
        juce::MemoryBlock bytes;
        if (file.loadFileAsData (bytes))
            if (auto work = readWork (bytes.toString().toStdString()); work && *work->results == killedResults)
                return work;
    }
    return std::nullopt;
}
}

// Returns at once unless the flag is the first argument. Otherwise it runs the GUI loop until the
// process is killed.
void keepWorkUntilKilledIfAsked (int argc, char** argv)
{
    if (argc < 2 || std::strcmp (argv[1], childFlag) != 0)
        return;

    juce::ScopedJuceInitialiser_GUI toolkit;
    MainWindow window ("Scrivola");
    setUpKilledWork (window.getContent());
    juce::MessageManager::getInstance()->runDispatchLoop(); // until killed
    // Reached only if the loop ends. _Exit ends the process without unwinding, so the window's
    // destructor, and any clean-end removal of its file, never runs.
    std::_Exit (1);
}

//==============================================================================
TEST (Recovery, TheFileHoldsTheWorkByteForByteAndAnythingElseReadsAsNone)
{
    RecoveredWork work;
    // The length of 21 keeps the nul and the text after it; a plain C string would stop at the
    // nul. An empty value is included too.
    work.settings = { { "mode", "L-System" }, { "start", std::string ("two\nlines and \0 a nul", 21) }, { "empty", "" } };
    // The code mixes line endings, characters beyond ASCII, a byte outside UTF-8 and no final line
    // feed, so the round trip must be byte for byte.
    work.code = juce::String::fromUTF8 ("code\r\nwith \xf0\x9f\x8c\x8a, a byte of no character: \xff, and no line end");
    work.results = std::make_shared<const std::wstring> (L"results\n\n");

    const auto bytes = describeWork (work);
    const auto read = readWork (bytes);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->settings, work.settings);
    EXPECT_EQ (read->code, work.code);
    EXPECT_EQ (*read->results, *work.results);

    // Each broken case breaks one part of a layout built from a header line and named sections. A
    // section is a name, a space, a decimal length, a line feed, that many bytes and a line feed.
    const std::string header = "Scrivola recovery 1\n", code = "code 1\nx\n", results = "results 0\n\n";
    const std::pair<const char*, std::string> broken[] = {
        { "empty", "" },
        { "another header", "Scrivola recovery 2\n" + code + results },
        { "no results", header + code },
        { "no code", header + results },
        { "a length past the end", header + code + "results 5\nab\n" },
        { "a length that is no number", header + code + "results x\n\n" },
        { "a length of too many digits", header + code + "results 0000000000001\nx\n" },
        { "a value without its line feed", header + code + "results 1\nxy" },
        { "a name without a length", header + "code\nx\n" + results },
        { "results that are no UTF-8", header + code + "results 1\n\xff\n" },
        { "cut short", bytes.substr (0, bytes.size() - 1) },
    };
    for (const auto& [name, text] : broken)
        EXPECT_FALSE (readWork (text).has_value()) << name;
}

// Each out-of-range value is dropped from the settings and named in refused as "the <name> field …
// (was: <value>)", while the other settings survive. The fitting set shows where the limits lie:
// prefix 0 to 7 but not 11, seed up to 4294967295 but not -1, and copy-limit 1000 but not
// 2147483647.
TEST (Recovery, NumberSettingsAreReadByTheRulesOfTheirOptions)
{
    // Values the window never writes and a slider cannot take (nan froze the window and
    // was written back): each is left out and named, the rest is restored.
    const std::pair<std::string, std::string> refused[] = {
        { "angle", "nan" }, { "deviation", "nan" }, { "prefix", "nan" }, { "length", "inf" }, { "prefix", "11" },
        { "length", "1e308" }, { "angle", "-1e999" }, { "seed", "-1" }, { "copy-limit", "2147483647" },
    };
    for (const auto& [name, value] : refused)
    {
        RecoveredWork work;
        work.settings = { { "mode", "Markov" }, { "angle", "22.5" }, { "prefix", "7" }, { "seed", "4000000007" } };
        // Overwrites a setting or adds a new one. Either way the read settings should be one fewer
        // than this map.
        work.settings[name] = value;
        const auto read = readWork (describeWork (work));
        ASSERT_TRUE (read.has_value()) << name << " " << value;
        EXPECT_EQ (read->settings.count (name), 0u) << name << " " << value;
        EXPECT_EQ (read->refused.rfind ("the " + name + " field ", 0), 0u) << read->refused;
        EXPECT_NE (read->refused.find ("(was: " + value + ")"), std::string::npos) << read->refused;
        EXPECT_EQ (read->settings.at ("mode"), "Markov");
        EXPECT_EQ (read->settings.size(), work.settings.size() - 1) << name;
    }

    RecoveredWork fit;
    fit.settings = { { "angle", "-22.5" }, { "deviation", "0.125" }, { "prefix", "0" }, { "length", "10000" },
                     { "seed", "4294967295" }, { "copy-limit", "1000" } };
    const auto read = readWork (describeWork (fit));
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->settings, fit.settings);
    EXPECT_EQ (read->refused, "");
}

TEST (Recovery, WorkOfAKilledWindowIsOfferedAtTheNextStartAndRestoredExactly)
{
    const StateHome stateHome;
    const auto folder = WorkRecovery::getDefaultFolder();

    juce::ChildProcess child;
    // Starts this same executable with the child flag; stream flags of 0 mean the child's output
    // is not captured.
    ASSERT_TRUE (child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                  childFlag },
                              0));
    // Waits up to 15 seconds for the child to write its recovery file.
    ASSERT_TRUE (dispatchUntil ([&] { return killedWorkIn (folder).has_value(); }, 15000)) << "the child kept nothing";

    // A running instance's work is never offered.
    {
        // While the child still runs, a new window must not ask to restore. The scope destroys it
        // before the kill.
        MainWindow running ("Scrivola");
        dispatchMessages();
        EXPECT_EQ (currentQuestion(), nullptr);
    }
    ASSERT_TRUE (killedWorkIn (folder).has_value());

    ASSERT_TRUE (child.kill()); // -9: nothing of the child's own runs after it
    child.waitForProcessToFinish (5000);

    MainWindow window ("Scrivola");
    auto& content = window.getContent();
    dispatchMessages();
    auto* question = currentQuestion();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Restore Unsaved Work");
    // Setting a different seed before choosing Restore means the later check of 4000000007 can
    // pass only through the restore.
    content.setSeed (5, false); // the settings the processes share may hold the child's seed
    // Counts come from killedCode's juce::String length and from the results' wide-character
    // count.
    const auto summary = "the code of the L-System mode (\"poem.txt\", " + juce::String (killedCode.length()) + " characters) and "
                       + juce::String (static_cast<int> (killedResults.size())) + " characters of results";
    EXPECT_TRUE (question->getDescription().contains (summary)) << question->getDescription();
    // Result 1 picks Restore.
    question->exitModalState (1); // Restore
    dispatchMessages();

    EXPECT_EQ (content.runner->getMode(), scrivola::lsystemMode);
    EXPECT_TRUE (content.modeButtons[2]->getToggleState());
    EXPECT_EQ (content.getDocument().getCode().getAllContent(), killedCode);
    EXPECT_TRUE (content.hasUnsavedChanges());
    EXPECT_EQ (content.getCurrentFile(), killedFile);
    // The title shows the file name and a star, because the restored work counts as unsaved.
    EXPECT_EQ (window.getName(), juce::String::fromUTF8 ("Scrivola \xe2\x80\x94 poem.txt *"));
    EXPECT_EQ (content.angleSlider->getValue(), 22.5);
    EXPECT_EQ (content.deviationSlider->getValue(), 0.125);
    EXPECT_EQ (content.prefixSlider->getValue(), 7);
    EXPECT_EQ (content.textLengthSlider->getValue(), 321);
    EXPECT_EQ (content.unitBox->getSelectedId(), mainContent::wordUnitId);
    EXPECT_TRUE (content.sentencesToggle->getToggleState());
    EXPECT_EQ (content.startEditor->getText(), "The sea");
    EXPECT_EQ (content.copyLimitBox->getSelectedId(), mainContent::noCopyLimitId + 4);
    EXPECT_EQ (content.getDocument().getSeed(), 4000000007u);
    EXPECT_TRUE (content.getDocument().isSeedLocked());
    EXPECT_EQ (content.resultsEditor->getWideText(), killedResults);
    EXPECT_EQ (content.resultsEditor->findColour (ResultsView::textColourId), mainContent::errorColour);

    // The killed window's file is gone; the restored work, still unsaved, is kept in this window's own.
    ASSERT_TRUE (dispatchUntil ([&] { return killedWorkIn (folder).has_value(); }, 5000));
    EXPECT_EQ (stateHome.workFiles().size(), 2); // this window's recovery file and its lock
}

// Editing creates a work file next to the lock, saving removes it, editing again brings it back,
// and closing the window removes both.
TEST (Recovery, ACleanEndRemovesTheFileAndSavedWorkNeedsNone)
{
    const StateHome stateHome;
    {
        MainWindow window ("Scrivola");
        auto& content = window.getContent();
        dispatchMessages();
        content.setMode (scrivola::grammarMode);
        content.getDocument().getCode().replaceAllContent ("START = unsaved;");
        ASSERT_TRUE (dispatchUntil ([&] { return stateHome.workFiles().size() == 2; }, 5000));

        // Saved, nothing is left to recover.
        const juce::TemporaryFile saved (".txt");
        ASSERT_TRUE (content.saveFile (saved.getFile()));
        // After a save only the lock file stays until the next edit.
        ASSERT_TRUE (dispatchUntil ([&] { return stateHome.workFiles().size() == 1; }, 5000)); // the lock alone

        content.getDocument().getCode().insertText (0, "x");
        ASSERT_TRUE (dispatchUntil ([&] { return stateHome.workFiles().size() == 2; }, 5000));
    }
    // The window's destruction at the end of the scope has removed the work file and the lock.
    EXPECT_EQ (stateHome.workFiles().size(), 0);
}
