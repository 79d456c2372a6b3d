/*
 * Links a VariationsController to its VariationsView by acting as the view's Source. The view
 * pulls the cells, the change count and the running state, and sends back take, more, stop, count
 * and export requests, which go on to the controller. The seed count is kept in the user settings
 * and clamped to the controller's limits. Taking a finished cell hands its seed-locked request and
 * its result to the Take callback. Exports cut the controller's sheet down as needed and ask for a
 * file without blocking.
 */
#include "app/VariationsWindow.h"

#include "app/AppServices.h"
#include "core/FileReplacement.h"

// An unset key gives defaultCount, and a stored 50 becomes maxCount 36 while 2 becomes minCount 4,
// so an edited settings file cannot ask for a sheet outside the controller's limits.
int readVariationsCount()
{
    return std::clamp (getAppProperties().getUserSettings()->getIntValue (variationsCountKey, VariationsController::defaultCount),
                       VariationsController::minCount, VariationsController::maxCount);
}

VariationsWindow::VariationsWindow (scrivola::RunRequest request, unsigned int firstSeed, std::size_t memoryLimit, Take take)
    : juce::DocumentWindow ("Variations", juce::Colours::white, juce::DocumentWindow::allButtons),
      controller (juce::File::getSpecialLocation (juce::File::currentExecutableFile), memoryLimit),
      taken (std::move (take))
{
    // The Runs are started before the view exists, and the view is given the same clamped count
    // from the settings.
    controller.start (std::move (request), firstSeed, readVariationsCount());
    view = std::make_unique<VariationsView> (static_cast<VariationsView::Source&> (*this), readVariationsCount());
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    setResizeLimits (640, 480, 8192, 8192); // the smallest in which a cell still shows a few lines
    setContentNonOwned (view.get(), false);
    centreWithSize (1100, 820);
    setVisible (true);

    // Once mapped, the window can take the keyboard focus, where no window manager gives it.
    juce::Component::SafePointer<VariationsWindow> window (this);
    // The call runs later on the message thread; if the window is deleted first, the SafePointer
    // is null and nothing is touched.
    juce::MessageManager::callAsync ([window]
    {
        if (window != nullptr)
        {
            window->toFront (true);
            window->view->grabKeyboardFocus();
        }
    });
}

VariationsWindow::~VariationsWindow()
{
    // The Runs are ended first. The view was set with setContentNonOwned, so clearContentComponent
    // only detaches it, and the unique_ptr member destroys it afterwards.
    controller.stop();
    clearContentComponent();
}

void VariationsWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();
    if (isActiveWindow() && view != nullptr)
        view->grabKeyboardFocus();
}

void VariationsWindow::closeButtonPressed()
{
    // Closing only stops the Runs and hides the window; the window is not deleted here, so its
    // cells can still be read.
    controller.stop();
    setVisible (false);
}

std::vector<VariationsView::Cell> VariationsWindow::getCells()
{
    std::vector<VariationsView::Cell> cells;
    // Each controller cell becomes a view cell holding the text or drawing from sheetCellOf plus
    // its finished and stopped flags, in the controller's seed order.
    for (const auto& cell : controller.getCells())
        cells.push_back ({ controller.sheetCellOf (cell), cell.finished, cell.stopped });
    return cells;
}

int VariationsWindow::getChangeCount()
{
    return controller.getChangeCount();
}

bool VariationsWindow::isRunning()
{
    return controller.isRunning();
}

void VariationsWindow::take (int index)
{
    const auto cells = controller.getCells();
    // Indices out of range and cells whose result is not in yet are ignored, so this method hands
    // Take only finished results.
    if (index < 0 || index >= (int) cells.size() || ! cells[(size_t) index].finished)
        return;
    const auto& cell = cells[(size_t) index];
    taken (controller.requestFor (cell.seed), cell.result);
}

void VariationsWindow::more()
{
    controller.more();
}

void VariationsWindow::stop()
{
    controller.stop();
}

void VariationsWindow::setCount (int count)
{
    // The raw count is stored and then read back clamped, so a count of 40 restarts 36 Runs from
    // the first seed now shown.
    getAppProperties().getUserSettings()->setValue (variationsCountKey, count);
    const auto seeds = controller.getSeeds();
    controller.start (controller.requestFor (seeds.first), seeds.first, readVariationsCount());
}

void VariationsWindow::exportCell (int index)
{
    auto sheet = controller.makeSheet();
    // An index beyond the sheet's cells does nothing.
    if (index < 0 || index >= (int) sheet.cells.size())
        return;
    const auto cell = sheet.cells[(size_t) index];
    sheet.cells = { cell };
    // A one-cell export is the whole sheet cut to that cell, with the making's seed range narrowed
    // to that single seed; text is offered only when the cell has no drawing.
    sheet.making.seeds = scrivola::SeedRange { cell.seed, cell.seed };
    saveAs (std::move (sheet), ! cell.drawing);
}

void VariationsWindow::exportSheet()
{
    saveAs (controller.makeSheet(), false);
}

void VariationsWindow::saveAs (scrivola::VariationSheet sheet, bool offersText)
{
    // The chooser is held as a member because launchAsync returns at once and the dialog must
    // outlive this call.
    chooser = std::make_unique<juce::FileChooser> ("Export", juce::File(), offersText ? "*.png;*.pdf;*.txt" : "*.png;*.pdf");
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::warnAboutOverwriting;
    chooser->launchAsync (flags, [sheet = std::move (sheet)] (const juce::FileChooser& chosen)
    {
        auto file = chosen.getResult();
        // An empty File means the dialog was cancelled.
        if (file == juce::File())
            return;
        // A name without png, pdf or txt gets .png: "sheet" becomes "sheet.png", while "sheet.pdf"
        // stays as it is.
        if (! file.hasFileExtension ("png;pdf;txt"))
            file = file.withFileExtension ("png");

        const auto path = file.getFullPathName().toStdString();
        // A .txt file gets only the first cell's text. Any other extension gets the whole sheet
        // through writeSheet.
        const auto written = file.hasFileExtension ("txt") ? scrivola::replaceFile (path, sheet.cells.front().text)
                                                          : scrivola::writeSheet (sheet, path);
        if (written.failed())
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Not Exported", written.getErrorMessage());
    });
}
