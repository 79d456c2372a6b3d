// Exporting an L-system picture from the window: the alert that stands while the
// image is written, and what it tells when the image was not saved.
#include "modes/LSystemRunner.h"
#include "ui/ExportWindows.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace
{

// Draws the text once onto a throwaway 300 by 200 image through the runner's draw function; the
// export tests depend on the runner keeping the text it last drew.
void drawThrough (scrivola::Runner& runner, const std::wstring& text)
{
    juce::Image image (juce::Image::RGB, 300, 200, false);
    juce::Graphics g (image);
    runner.getDrawFunction() (g, image.getWidth(), image.getHeight(), text, 0);
}

// Runs the JUCE message loop in 20 ms slices until the condition holds, so work the export posts
// can run; gives up with false after timeoutMs, 30 seconds by default.
bool dispatchUntil (const std::function<bool()>& condition, int timeoutMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    return true;
}

// The front modal component, or null when none is open; both the export alert and the failure box
// show up here.
juce::Component* modalWindow()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    return modal.getNumModalComponents() > 0 ? modal.getModalComponent (0) : nullptr;
}

TEST (LSystemRunner, ExportShowsTheAlertAndWritesTheLastDrawnText)
{
    const juce::TemporaryFile file (".png");
    scrivola::LSystemRunner runner;
    runner.setExportPresenter (scrivola::exportImageBehindAlert);
    drawThrough (runner, L"F");

    runner.exportTo (file.getFile().getFullPathName().toStdString());

    auto* alert = modalWindow();
    ASSERT_NE (alert, nullptr);
    // The alert is already up when exportTo returns, before any message has been dispatched.
    EXPECT_EQ (alert->getDescription(), "Exporting. Exporting image...");

    // The alert goes away once writing is done, and the written image is 7500 by 5000, far larger
    // than the 300 by 200 surface it was drawn on.
    ASSERT_TRUE (dispatchUntil ([] { return modalWindow() == nullptr; }));
    const auto image = juce::ImageFileFormat::loadFrom (file.getFile());
    EXPECT_EQ (image.getWidth(), 7500);
    EXPECT_EQ (image.getHeight(), 5000);
}

TEST (LSystemRunner, ExportTellsTheUserWhenTheImageWasNotSaved)
{
    // A juce::TemporaryFile does not create its file, so this path names a folder that does not
    // exist and writing x.png inside it must fail.
    const juce::TemporaryFile missingFolder;
    scrivola::LSystemRunner runner;
    runner.setExportPresenter (scrivola::exportImageBehindAlert);
    drawThrough (runner, L"F");

    runner.exportTo (missingFolder.getFile().getChildFile ("x.png").getFullPathName().toStdString());

    // The failure box may follow the export alert only later, so dispatching goes on until a modal
    // window with that title is in front.
    ASSERT_TRUE (dispatchUntil ([]
    {
        const auto* window = modalWindow();
        return window != nullptr && window->getDescription().startsWith ("Image Not Saved");
    }));
    EXPECT_TRUE (modalWindow()->getDescription().contains ("The image was not saved: cannot write "));

    // The box is dismissed by hand, and the wait below makes sure no modal window is left over for
    // later tests.
    modalWindow()->exitModalState (0);
    EXPECT_TRUE (dispatchUntil ([] { return modalWindow() == nullptr; }));
}

TEST (LSystemRunner, ExportWithoutAPresenterWritesAtOnce)
{
    const juce::TemporaryFile file (".png");
    scrivola::LSystemRunner runner;
    drawThrough (runner, L"F");

    // With no presenter set, the image is written before exportTo returns and no alert is shown.
    runner.exportTo (file.getFile().getFullPathName().toStdString());

    EXPECT_EQ (modalWindow(), nullptr);
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (file.getFile()).getWidth(), 7500);
}

TEST (LSystemRunner, ExportPendingWhenTheRunnerGoesAwayWritesNothing)
{
    const juce::TemporaryFile file (".png");
    {
        // The runner is destroyed while its export is still waiting behind the alert; the alert
        // must close and no file may appear.
        scrivola::LSystemRunner runner;
        runner.setExportPresenter (scrivola::exportImageBehindAlert);
        drawThrough (runner, L"F");
        runner.exportTo (file.getFile().getFullPathName().toStdString());
    }

    ASSERT_TRUE (dispatchUntil ([] { return modalWindow() == nullptr; }));
    EXPECT_FALSE (file.getFile().exists());
}

} // namespace
