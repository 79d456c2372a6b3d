/*
 * Builds a file browser and its dialog box on the stack and runs them modally, so the call blocks
 * until the user confirms or cancels; both are destroyed on return, and only the chosen File
 * leaves.
 */
#include "app/FileDialogs.h"

namespace
{
    // The toolkit's own dialog size.
    constexpr int dialogWidth = 600, dialogHeight = 500;
}

juce::File askForFile (juce::Component& over, FileDialogPurpose purpose, const juce::String& title,
                       const juce::File& folder, const juce::String& patterns)
{
    const bool save = purpose == FileDialogPurpose::save;
    const int flags = juce::FileBrowserComponent::canSelectFiles
                    | (save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                            : juce::FileBrowserComponent::openMode);
    // An empty patterns string becomes "*", so that every file is offered.
    juce::WildcardFileFilter filter (patterns.isEmpty() ? juce::String ("*") : patterns, {}, {});
    juce::FileBrowserComponent browser (flags, folder, &filter, nullptr);
    juce::FileChooserDialogBox box (title, {}, browser, save, browser.findColour (juce::AlertWindow::backgroundColourId));
    box.centreAroundComponent (over.getTopLevelComponent(), dialogWidth, dialogHeight);

    // A nonzero result means a file was confirmed; cancelling gives 0 and so an empty File.
    const bool chosen = box.runModalLoop() != 0;
    box.setVisible (false);
    return chosen ? browser.getSelectedFile (0) : juce::File();
}
