// Opening a file from anywhere in the app: only regular files are read, text that
// merely looks like a movie opens as code, a hostile export restores nothing, and
// the mode bar shows the mode an export brings back.
#include "GuiTestUtilities.h"

#include "app/MainContentComponent.h"
#include "engines/lsystem/PngWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// Each test gets a fresh folder and a component sized and set to Markov. A refused file can then
// be shown to leave Markov and its code as they were.
class OpenFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.getFile().createDirectory());
        component.setSize (800, 700);
        component.setMode (scrivola::markovMode);
        // Lets work that setMode queued finish before the test takes its "before" state.
        dispatchMessages();
    }

    void TearDown() override
    {
        // Closes any box a failed test left open before the folder is removed.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        dispatchMessages();
        folder.getFile().deleteRecursively();
    }

    /** The title and text of the message box the last step left open, which it then closes. */
    juce::String takeMessage()
    {
        dispatchMessages();
        // Only an AlertWindow counts. With no modal box, or another kind, the result is empty,
        // which tests use to assert that no message appeared.
        auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        if (box == nullptr)
            return {};
        const auto text = box->getDescription();
        box->exitModalState (0);
        dispatchMessages();
        return text;
    }

    // Writes a 2×2 PNG holding the given text chunks at a fixed name. Any earlier file is deleted
    // first because juce::FileOutputStream appends to an existing file.
    juce::File pngHolding (const scrivola::PngText& texts)
    {
        const auto png = folder.getFile().getChildFile ("drawing.png");
        png.deleteFile();
        juce::FileOutputStream out (png);
        EXPECT_TRUE (scrivola::writePng (juce::Image (juce::Image::RGB, 2, 2, true), out, texts));
        return png;
    }

    // The label of the first toggled mode button, or empty when none is toggled.
    juce::String shownMode() const
    {
        for (const auto& button : component.modeButtons)
            if (button->getToggleState())
                return button->getButtonText();
        return {};
    }

    const juce::TemporaryFile folder;
    MainContentComponent component;
};

// A FIFO, a directory and a device file each get the same refusal, and the code stays unchanged.
TEST_F (OpenFileTest, OnlyARegularFileIsOpened)
{
    const auto fifo = folder.getFile().getChildFile ("fifo");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto code = component.getDocument().getCode().getAllContent();

    for (const auto& file : { fifo, folder.getFile(), juce::File ("/dev/zero") })
    {
        component.readFile (file); // returns at once: a FIFO without a writer is not waited for
        EXPECT_EQ (takeMessage(), "File Not Opened. " + file.getFullPathName() + " is not a regular file. Nothing was changed.");
        EXPECT_EQ (component.getDocument().getCode().getAllContent(), code);
    }
}

TEST_F (OpenFileTest, AFileLongerThanTheLongestCodeIsRefusedWithItsSize)
{
    const auto huge = folder.getFile().getChildFile ("huge.txt");
    ASSERT_TRUE (huge.create());
    // Truncating an empty file to 20,000,001 bytes makes it one byte over the 20,000,000 limit the
    // message names, without writing data.
    ASSERT_EQ (truncate (huge.getFullPathName().toRawUTF8(), 20'000'001), 0); // sparse: no bytes written
    component.readFile (huge);
    EXPECT_EQ (takeMessage(), "File Not Opened. " + huge.getFullPathName() + " is 20000001 bytes long, more than the "
                              "20000000 bytes of the longest code a mode takes. Nothing was changed.");
}

// Bytes 4 to 7 read "ftyp", where a movie's file-type box name sits. Since the rest is plain text,
// the app must open it as code with no message.
TEST_F (OpenFileTest, TextWithAMovieBoxNameOpensAsCode)
{
    const auto notes = folder.getFile().getChildFile ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("abcdftypqt  and then just words\n"));
    component.readFile (notes);
    EXPECT_EQ (takeMessage(), "");
    // Carriage returns are stripped because loading may change line endings.
    EXPECT_EQ (component.getDocument().getCode().getAllContent().removeCharacters ("\r"), "abcdftypqt  and then just words\n");
}

// A making with an angle of "nan" is refused whole. The message names the field and the value it
// held, and the mode and code stay as before.
TEST_F (OpenFileTest, AFieldThatBreaksItsRulesRestoresNothing)
{
    const auto code = component.getDocument().getCode().getAllContent();
    component.readFile (pngHolding ({ { "Scrivola mode", "lsystem" }, { "Scrivola code", "F = FF;\n" },
                                      { "Scrivola angle", "nan" } }));
    EXPECT_EQ (takeMessage(), "Nothing to Restore. \"drawing.png\": it cannot be restored: the angle field takes a "
                              "finite number (was: nan). Nothing was changed.");
    EXPECT_EQ (component.runner->getMode(), scrivola::markovMode);
    EXPECT_EQ (component.getDocument().getCode().getAllContent(), code);
}

// The mode bar's toggled button must follow the mode that a restore switches to, not just the
// runner.
TEST_F (OpenFileTest, TheModeBarShowsTheModeARestoreBringsBack)
{
    ASSERT_EQ (shownMode(), "Markov");
    component.readFile (pngHolding ({ { "Scrivola mode", "lsystem" }, { "Scrivola code", "F = FF;\n" } }));
    EXPECT_EQ (takeMessage(), "");
    EXPECT_EQ (component.runner->getMode(), scrivola::lsystemMode);
    EXPECT_EQ (shownMode(), "L-System");
}
TEST_F (OpenFileTest, AnExportNeverBecomesTheCurrentFile)
{
    // Restored or refused, the drawing stays out of the file field, so a Save never writes code over it.
    const auto refused = pngHolding ({});
    // Sets the file field to the PNG as browsing would, so the test shows that readFile clears it.
    component.fileSelector.setCurrentFile (refused, false, juce::dontSendNotification); // as the field's "…" does
    component.readFile (refused);
    EXPECT_TRUE (takeMessage().startsWith ("Nothing to Restore. \"drawing.png\": it holds nothing Scrivola made"));
    EXPECT_EQ (component.getCurrentFile(), juce::File());

    const auto restored = pngHolding ({ { "Scrivola mode", "lsystem" }, { "Scrivola code", "F = FF;\n" } });
    component.fileSelector.setCurrentFile (restored, false, juce::dontSendNotification);
    component.readFile (restored);
    EXPECT_EQ (takeMessage(), "");
    EXPECT_EQ (component.getDocument().getCode().getAllContent(), "F = FF;\n");
    EXPECT_EQ (component.getCurrentFile(), juce::File());
    // Id 0 means no example is selected after a restore.
    EXPECT_EQ (component.examplesBox->getSelectedId(), 0);
}
} // namespace
