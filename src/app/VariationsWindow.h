// The Variations window: the controller's Runs shown by a VariationsView, with the
// count of seeds remembered in the settings, the exports of a cell and of the sheet,
// and a chosen cell handed to the main window. Covered by tests/app/VariationsTest.cpp.
#pragma once

#include "app/VariationsController.h"
#include "ui/VariationsView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The settings key of the number of seeds Variations shows. */
inline constexpr const char* variationsCountKey = "VARIATIONS_COUNT";

/** The count setting, within the counts Variations takes. */
int readVariationsCount();

class VariationsWindow : public juce::DocumentWindow, private VariationsView::Source
{
public:
    /** What taking a cell does: the request of its Run (its seed locked) and its result. */
    using Take = std::function<void (const scrivola::RunRequest& request, const scrivola::RunResult& result)>;

    /** Starts the request's Runs with the seeds from firstSeed on, in workers within the
        memory limit. */
    VariationsWindow (scrivola::RunRequest request, unsigned int firstSeed, std::size_t memoryLimit, Take take);
    ~VariationsWindow() override;

    void closeButtonPressed() override;

    /** The grid takes the keys whenever the window becomes the active one. */
    void activeWindowStatusChanged() override;

    VariationsController& getController() { return controller; }
    VariationsView& getView() { return *view; }

private:
    std::vector<VariationsView::Cell> getCells() override;
    int getChangeCount() override;
    bool isRunning() override;
    void take (int index) override;
    void more() override;
    void stop() override;
    void setCount (int count) override;
    void exportCell (int index) override;
    void exportSheet() override;

    /** Asks for a file and writes the sheet there: PNG or PDF, or the text for .txt. */
    void saveAs (scrivola::VariationSheet sheet, bool offersText);

    VariationsController controller;
    Take taken;
    std::unique_ptr<VariationsView> view;
    std::unique_ptr<juce::FileChooser> chooser;
};
