// The file field at the top of the window: a file name with its recently used
// files, whose "…" button does what the owner says (the window opens its own
// "Open File" dialog there) in place of the toolkit's untitled chooser.
// Covered by tests/app/MainContentComponentTest.cpp.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class FileField : public juce::FilenameComponent
{
public:
    using juce::FilenameComponent::FilenameComponent;

    /** Called when the "…" button is clicked. */
    std::function<void()> onBrowse;

    /** Clicks the "…" button, as the user does. */
    void clickBrowseButton();

    void lookAndFeelChanged() override;

private:
    juce::Button* findBrowseButton() const;
};
