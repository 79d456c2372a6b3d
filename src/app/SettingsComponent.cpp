#include "app/SettingsComponent.h"

#include "app/AppServices.h"

namespace
{
    constexpr int margin = 16, rowHeight = 28;

    // The scale choices in percent; 0 follows the display.
    constexpr int scaleChoices[] = { 0, 100, 125, 150, 175, 200 };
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
    scale.onChange = [this] { setUiScaleSetting (scale.getSelectedId() - 1); };
    scaleLabel.attachToComponent (&scale, true);
    addAndMakeVisible (scale);

    setSize (360, 2 * margin + 2 * rowHeight + 8);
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
}
