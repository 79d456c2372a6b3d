#include "ui/FileField.h"

juce::Button* FileField::findBrowseButton() const
{
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            return button;
    return nullptr;
}

void FileField::clickBrowseButton()
{
    if (auto* button = findBrowseButton())
        button->triggerClick();
}

void FileField::lookAndFeelChanged()
{
    // The toolkit makes a new button, wired to its own chooser, on every change of look.
    juce::FilenameComponent::lookAndFeelChanged();
    if (auto* button = findBrowseButton())
        button->onClick = [this]
        {
            if (onBrowse != nullptr)
                onBrowse();
        };
}
