// The app opens a file named on its command line, as the desktop entry passes it.
#include "GuiTestUtilities.h"

#include "app/MainContentComponent.h"
#include "app/MainWindow.h"
#include "app/ScrivolaApplication.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// Only a base for resolving relative names; the tests never touch it on disk.
const juce::File workingFolder ("/home/poet/work");

// One argument list and the file it should resolve to.
struct CommandLineCase
{
    juce::StringArray arguments;
    juce::File expected;
};

// Owns the main window, so TearDown can close boxes, destroy the window and dispatch before the
// folder is removed.
class OpenFromCommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override { folder.getFile().createDirectory(); }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        window.reset();
        dispatchMessages();
        folder.getFile().deleteRecursively();
    }

    MainContentComponent& openWindow()
    {
        // Dispatching lets startup finish, so tests compare against the example code the window
        // opens with.
        window = std::make_unique<MainWindow> ("Scrivola");
        dispatchMessages();
        return window->getContent();
    }

    const juce::TemporaryFile folder;
    std::unique_ptr<MainWindow> window;
};
}

// Relative names resolve against the working folder, and ".." with spaces normalises to a full
// path. Options are skipped and only the first other argument counts. No arguments, or an empty
// one, give an empty File.
TEST (FileFromCommandLine, TakesTheFirstArgumentThatIsNotAnOption)
{
    const CommandLineCase cases[] = {
        { { "poem.txt" }, workingFolder.getChildFile ("poem.txt") },
        { { "/tmp/haiku.txt" }, juce::File ("/tmp/haiku.txt") },
        { { "../notes/a poem with spaces.txt" }, juce::File ("/home/poet/notes/a poem with spaces.txt") },
        { { "--sync", "first.txt", "second.txt" }, workingFolder.getChildFile ("first.txt") },
        { {}, juce::File() },
        { { "--sync", "" }, juce::File() },
    };

    for (const auto& [arguments, expected] : cases)
        EXPECT_EQ (fileFromCommandLine (arguments, workingFolder).getFullPathName(), expected.getFullPathName())
            << arguments.joinIntoString (" ");
}

// Opening must load the text, make the file current, leave no unsaved changes and show no box.
TEST_F (OpenFromCommandLineTest, LoadsTheFileAsTheCodeAsFileOpenDoes)
{
    const auto poem = folder.getFile().getChildFile ("poem.txt");
    ASSERT_TRUE (poem.replaceWithText ("START = roses | violets;\nThe end.\n"));

    auto& content = openWindow();
    window->openCodeFile (poem);
    dispatchMessages();

    EXPECT_EQ (content.getDocument().getCode().getAllContent().removeCharacters ("\r"), "START = roses | violets;\nThe end.\n");
    EXPECT_EQ (content.fileSelector.getCurrentFile(), poem);
    EXPECT_FALSE (content.hasUnsavedChanges());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

// A missing file leaves the example code in place and shows a "File Not Opened" alert.
TEST_F (OpenFromCommandLineTest, ReportsAMissingFileAndKeepsTheExample)
{
    auto& content = openWindow();
    const auto example = content.getDocument().getCode().getAllContent();
    ASSERT_TRUE (example.isNotEmpty());

    window->openCodeFile (folder.getFile().getChildFile ("no such poem.txt"));
    dispatchMessages();

    EXPECT_EQ (content.getDocument().getCode().getAllContent(), example);
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "File Not Opened");
}

// Opening a FIFO must not block waiting for a writer; the refusal comes as an alert and the
// example stays.
TEST_F (OpenFromCommandLineTest, AFifoIsRefusedWithoutWaitingForAWriter)
{
    const auto fifo = folder.getFile().getChildFile ("poem.fifo");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    auto& content = openWindow();
    const auto example = content.getDocument().getCode().getAllContent();
    window->openCodeFile (fifo);
    dispatchMessages();

    EXPECT_EQ (content.getDocument().getCode().getAllContent(), example);
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getDescription(), "File Not Opened. " + fifo.getFullPathName() + " is not a regular file. Nothing was changed.");
}
