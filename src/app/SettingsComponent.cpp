#include "app/SettingsComponent.h"

#include "app/AppServices.h"

namespace
{
    constexpr int margin = 16, rowHeight = 28;

    // The scale choices in percent; 0 follows the display.
    constexpr int scaleChoices[] = { 0, 100, 125, 150, 175, 200 };

    // The memory choices for a Run, in megabytes.
    constexpr int runMemoryChoices[] = { 512, 1024, 2048, 4096, 8192 };
}

SettingsComponent::SettingsComponent (juce::Button::Listener& fontListener)
{
    largeFont.setComponentID ("LARGE_FONT_COMPONENT_ID");
    largeFont.setToggleState (fontHeight == largeFontHeight, juce::dontSendNotification);
    largeFont.addListener (&fontListener);
    addAndMakeVisible (largeFont);

    for (const int percent : scaleChoices)
        scale.addItem (percent == 0 ? juce::String ("Follow the display") : juce::String (percent) + "%", percent + 1);
    scale.setSelectedId (readUiScaleSetting() + 1, juce::dontSendNotification);
    scale.onChange = [this]
    {
        // The dialog keeps its size in pixels through a change of scale: it is fitted to
        // this content again.
        const auto size = getBounds().withZeroOrigin();
        setUiScaleSetting (scale.getSelectedId() - 1);
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->setContentComponentSize (size.getWidth(), size.getHeight());
    };
    scaleLabel.attachToComponent (&scale, true);
    addAndMakeVisible (scale);

    const int megabytes = readRunMemorySetting();
    for (const int choice : runMemoryChoices)
        runMemory.addItem (choice < 1024 ? juce::String (choice) + " MB" : juce::String (choice / 1024) + " GB", choice);
    if (runMemory.indexOfItemId (megabytes) < 0)
        runMemory.addItem (juce::String (megabytes) + " MB", megabytes);
    runMemory.setSelectedId (megabytes, juce::dontSendNotification);
    runMemory.onChange = [this]
    {
        getAppProperties().getUserSettings()->setValue (runMemoryLimitKey, runMemory.getSelectedId());
        if (onRunMemoryChange != nullptr)
            onRunMemoryChange (runMemory.getSelectedId());
    };
    runMemoryLabel.attachToComponent (&runMemory, true);
    addAndMakeVisible (runMemory);

    setSize (360, 2 * margin + 3 * rowHeight + 16);
}

void SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void SettingsComponent::resized()
{
    auto area = getLocalBounds().reduced (margin);
    largeFont.setBounds (area.removeFromTop (rowHeight));
    area.removeFromTop (8);
    scale.setBounds (area.removeFromTop (rowHeight).withTrimmedLeft (90));
    area.removeFromTop (8);
    runMemory.setBounds (area.removeFromTop (rowHeight).withTrimmedLeft (90));
}
