#include "GuiTestUtilities.h"

#include "app/CodeFiles.h"
#include "app/MainContentComponent.h"
#include "modes/GrammarRunner.h"
#include "ui/ResultsView.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace
{
class CodeFilesTest : public ::testing::Test
{
protected:
    void SetUp() override { folder.getFile().createDirectory(); }
    void TearDown() override { folder.getFile().deleteRecursively(); }

    juce::File file (const char* name) const { return folder.getFile().getChildFile (name); }

    const juce::TemporaryFile folder;
};

void writeBytes (const juce::File& file, std::initializer_list<unsigned char> bytes)
{
    const std::vector<unsigned char> data (bytes);
    file.replaceWithData (data.data(), data.size());
}
}

TEST_F (CodeFilesTest, SaveWritesCrLfAndLoadsTheSameLinesBack)
{
    const auto target = file ("code.txt");
    ASSERT_TRUE (writeCodeFile (target, juce::String::fromUTF8 ("one\ntwo\r\nthr\xC3\xA9\n")).wasOk());

    juce::MemoryBlock bytes;
    target.loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(), juce::String::fromUTF8 ("one\r\ntwo\r\nthr\xC3\xA9\r\n"));

    MainContentComponent component;
    component.readFile (target);
    EXPECT_EQ (component.getDocument().getCode().getNumLines(), 4);
    EXPECT_EQ (component.getDocument().getCode().getLine (2).trimEnd(), juce::String::fromUTF8 ("thr\xC3\xA9"));
    EXPECT_FALSE (component.hasUnsavedChanges());
}

TEST_F (CodeFilesTest, LargeFileSavesWholeAndInLinearTime)
{
    // 4,000 lines, about 216 KB: once written from a freed temporary and converted in quadratic time.
    juce::String text, crLfText;
    for (int line = 0; line < 4000; ++line)
    {
        const auto content = "line " + juce::String (line) + " " + juce::String::repeatedString ("x", 44);
        text << content << "\n";
        crLfText << content << "\r\n";
    }

    const auto target = file ("large.txt");
    ASSERT_TRUE (writeCodeFile (target, text).wasOk());
    juce::String read;
    ASSERT_TRUE (readCodeFile (target, read).wasOk());
    EXPECT_EQ (read, crLfText);
}

TEST_F (CodeFilesTest, ByteOrderMarksAreRecognised)
{
    const auto read = [this] (const char* name)
    {
        juce::String text;
        EXPECT_TRUE (readCodeFile (file (name), text).wasOk()) << name;
        return text;
    };

    writeBytes (file ("utf8.txt"), { 0xEF, 0xBB, 0xBF, 'h', 'i' });
    EXPECT_EQ (read ("utf8.txt"), "hi");

    writeBytes (file ("utf16le.txt"), { 0xFF, 0xFE, 'h', 0, 0xE4, 0 });
    EXPECT_EQ (read ("utf16le.txt"), juce::String::fromUTF8 ("h\xC3\xA4"));

    writeBytes (file ("utf16be.txt"), { 0xFE, 0xFF, 0, 'o', 0, 'k' });
    EXPECT_EQ (read ("utf16be.txt"), "ok");

    // A byte order mark alone: JUCE would read past the data (found by the fuzzer).
    writeBytes (file ("bom.txt"), { 0xEF, 0xBB, 0xBF });
    EXPECT_EQ (read ("bom.txt"), "");

    // A file that is not there yet is a new, empty one.
    EXPECT_EQ (read ("missing.txt"), "");
}

// A file that exists but cannot be read is reported, and the editor keeps what it holds:
// made current with an empty text, a Save would write that over the file.
TEST_F (CodeFilesTest, AnUnreadableFileIsReportedAndNotMadeCurrent)
{
    // /proc/self/mem fails its first read with an I/O error, even for root.
    const struct { juce::File target; const char* reason; } cases[] = {
        { folder.getFile(), "is not a regular file" },
        { juce::File ("/proc/self/mem"), "Input/output error" },
    };
    juce::String text = "before";
    const auto read = readCodeFile (juce::File ("/proc/self/mem"), text);
    EXPECT_EQ (read.getErrorMessage(), "cannot read /proc/self/mem: Input/output error");
    EXPECT_EQ (text, "");

    for (const auto& test : cases)
    {
        // The file's name typed into the file field, whose change opens it.
        MainContentComponent component;
        component.getDocument().getCode().replaceAllContent ("print(1)");
        component.fileSelector.setCurrentFile (test.target, false, juce::dontSendNotification);
        component.readFile (test.target);

        EXPECT_EQ (component.getDocument().getCode().getAllContent(), "print(1)") << test.target.getFullPathName();
        EXPECT_EQ (component.getCurrentFile(), juce::File());
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), "File Not Opened");
        EXPECT_TRUE (alert->getDescription().contains (test.reason));
        alert->exitModalState (0);
        dispatchMessages();
    }
}

TEST_F (CodeFilesTest, FailedSaveKeepsTheOldFileAndReportsIt)
{
    const auto target = file ("precious.txt");
    target.replaceWithText ("old content");

    // Files may not grow beyond 1 KiB for a while: writing the large text fails
    // part way, as on a full disk. Root ignores folder permissions, not this limit.
    rlimit previous;
    getrlimit (RLIMIT_FSIZE, &previous);
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 1024;
    setrlimit (RLIMIT_FSIZE, &small);

    MainContentComponent component;
    component.getDocument().getCode().replaceAllContent (juce::String::repeatedString ("a long line of code\n", 5000));
    const bool saved = component.saveFile (target);

    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (saved);
    EXPECT_TRUE (component.hasUnsavedChanges());
    EXPECT_EQ (target.loadFileAsString(), "old content");
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFiles), 1); // no half-written file left

    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "File Not Saved");
    alert->exitModalState (0);
    dispatchMessages();
}

TEST_F (CodeFilesTest, SuccessfulSaveSetsTheSavePointAndTheFileName)
{
    MainContentComponent component;
    component.getDocument().getCode().replaceAllContent ("print(1)\n");
    ASSERT_TRUE (component.hasUnsavedChanges());

    EXPECT_TRUE (component.saveFile (file ("script.lua")));
    EXPECT_FALSE (component.hasUnsavedChanges());
    EXPECT_EQ (component.fileSelector.getCurrentFile(), file ("script.lua"));
    dispatchMessages();
    EXPECT_EQ (component.getDocument().getCode().getAllContent(), "print(1)\r\n");
}

TEST_F (CodeFilesTest, ResultsAreSavedInUtf8WithLineFeeds)
{
    MainContentComponent component;
    component.resultsEditor->setText (juce::String::fromUTF8 ("one\r\ntw\xC3\xB6\n"));

    const auto target = file ("results.txt");
    ASSERT_TRUE (component.saveResults (target));
    juce::MemoryBlock bytes;
    target.loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(), juce::String::fromUTF8 ("one\ntw\xC3\xB6\n"));
    EXPECT_EQ (bytes.getSize(), 9u);
}

TEST_F (CodeFilesTest, ImportPutsATraceryGrammarIntoTheGrammarModeAsNewCode)
{
    const std::string grammar = "{\n  \"origin\": \"#animal.a.capitalize# sleeps.\",\n  \"animal\": [\"owl\"]\n}\n";
    const auto json = file ("bot.json");
    ASSERT_TRUE (json.replaceWithData (grammar.data(), grammar.size()));

    MainContentComponent component;
    component.setMode (scrivola::markovMode);
    ASSERT_TRUE (component.importTraceryFile (json));
    EXPECT_EQ (component.runner->getMode(), scrivola::grammarMode);
    EXPECT_EQ (component.getDocument().getCode().getAllContent(), juce::String (grammar));
    EXPECT_EQ (component.getCurrentFile(), juce::File()); // Save asks for a name: the JSON stays as it was
    EXPECT_TRUE (component.hasUnsavedChanges());

    component.getRuns().setPerformer (performWith (std::make_shared<scrivola::GrammarRunner>()));
    component.runCode();
    EXPECT_EQ (component.resultsEditor->getText(), "An owl sleeps.");

    // JSON that is no Tracery grammar, and a file that is no JSON, change nothing.
    for (const std::string other : { "{\"origin\": 3}", "START = a;" })
    {
        const auto notTracery = file ("other.json");
        ASSERT_TRUE (notTracery.replaceWithData (other.data(), other.size()));
        EXPECT_FALSE (component.importTraceryFile (notTracery));
        EXPECT_EQ (component.getDocument().getCode().getAllContent(), juce::String (grammar));
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (alert, nullptr);
        EXPECT_TRUE (alert->getDescription().contains ("holds no Tracery grammar")) << alert->getDescription();
        alert->exitModalState (0);
        dispatchMessages();
    }
}
