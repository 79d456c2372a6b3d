/*
 * Builds the Settings dialog's controls from the saved settings and saves each change the moment
 * it is made, then hands it to the hook or service concerned. The constructor fills every control
 * without notification, so filling it neither saves nor calls anything. resized lays the controls
 * out in rows, the labels attached to the left of the lists. The height leaves room for the
 * longest drop-down list to open inside the dialog.
 */
#include "app/SettingsComponent.h"

#include "app/AppServices.h"

#include "platform/Speaker.h"

#include <algorithm>
#include <iterator>

namespace
{
    constexpr int margin = 16, rowHeight = 28;

    // The scale choices in percent; 0 follows the display.
    constexpr int scaleChoices[] = { 0, 100, 125, 150, 175, 200 };

    // The memory choices for a Run, in megabytes.
    constexpr int runMemoryChoices[] = { 512, 1024, 2048, 4096, 8192 };

    // The memory choices for the result history, in megabytes.
    constexpr int historyBudgetChoices[] = { 64, 256, 512, 1024, 2048, 4096 };

    // Fills a choice of megabytes, adding the current value when it is not one of the choices.
    template <size_t count>
    void fillMegabyteChoices (juce::ComboBox& box, const int (&choices)[count], int current)
    {
        // The item ID is the megabyte value itself, so a selection maps straight back: 512 shows
        // as "512 MB" and 2048 as "2 GB".
        for (const int choice : choices)
            box.addItem (choice < 1024 ? juce::String (choice) + " MB" : juce::String (choice / 1024) + " GB", choice);
        // A saved value outside the choices, such as 3000, is added as "3000 MB" so that it can
        // stay selected.
        if (box.indexOfItemId (current) < 0)
            box.addItem (juce::String (current) + " MB", current);
        box.setSelectedId (current, juce::dontSendNotification);
    }
}

SettingsComponent::SettingsComponent (juce::Button::Listener& fontListener)
{
    largeFont.setComponentID ("LARGE_FONT_COMPONENT_ID");
    largeFont.setToggleState (readFontHeightSetting() == largeFontHeight, juce::dontSendNotification);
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

    // A choice of megabytes, saved under its key and then passed on.
    auto addMegabyteSetting = [this] (juce::ComboBox& box, juce::Label& label, const char* key,
                                      const std::function<void (int)>& onChange)
    {
        // box and onChange are captured by reference to members, so a hook assigned after
        // construction is still the one called on a change.
        box.onChange = [&box, key, &onChange]
        {
            getAppProperties().getUserSettings()->setValue (key, box.getSelectedId());
            if (onChange != nullptr)
                onChange (box.getSelectedId());
        };
        label.attachToComponent (&box, true);
        addAndMakeVisible (box);
    };
    fillMegabyteChoices (runMemory, runMemoryChoices, readRunMemorySetting());
    addMegabyteSetting (runMemory, runMemoryLabel, runMemoryLimitKey, onRunMemoryChange);
    fillMegabyteChoices (historyBudget, historyBudgetChoices, readHistoryBudgetSetting());
    addMegabyteSetting (historyBudget, historyBudgetLabel, historyBudgetKey, onHistoryBudgetChange);

    // Item 1 follows each text's language; the voices follow from item 2 on.
    voice.addItem ("By the text's language", 1);
    // Voices take IDs from 2 on, in the order speechVoices lists them.
    const auto voices = scrivola::speechVoices();
    const auto chosenVoice = readSpeechVoiceSetting();
    // Item 1 stays selected unless a listed voice matches the saved name, so a saved voice that is
    // no longer listed falls back to the text's language.
    voice.setSelectedId (1, juce::dontSendNotification);
    for (size_t index = 0; index < voices.size(); ++index)
    {
        voice.addItem (voices[index], static_cast<int> (index) + 2);
        if (voices[index] == chosenVoice)
            voice.setSelectedId (static_cast<int> (index) + 2, juce::dontSendNotification);
    }
    voice.onChange = [this]
    {
        // Item 1 is saved, and passed to the speech, as an empty name.
        const auto name = voice.getSelectedId() > 1 ? voice.getText().toStdString() : std::string();
        getAppProperties().getUserSettings()->setValue (speechVoiceKey, juce::String (name));
        scrivola::chooseVoice (name);
    };
    voiceLabel.attachToComponent (&voice, true);
    addAndMakeVisible (voice);

    auto& settings = *getAppProperties().getUserSettings();
    oscListen.setToggleState (settings.getBoolValue (oscListenKey, false), juce::dontSendNotification);
    oscPort.setText (juce::String (settings.getIntValue (oscPortKey, defaultOscPort)), false);
    // At most five digits, digits only; an empty field reads as port 0.
    oscPort.setInputRestrictions (5, "0123456789");
    oscAllNetworks.setToggleState (settings.getBoolValue (oscAllNetworksKey, false), juce::dontSendNotification);
    oscProblem.setColour (juce::Label::textColourId, juce::Colours::red);
    const auto oscChanged = [this]
    {
        auto& store = *getAppProperties().getUserSettings();
        const int port = oscPort.getText().getIntValue();
        store.setValue (oscListenKey, oscListen.getToggleState());
        store.setValue (oscPortKey, port);
        store.setValue (oscAllNetworksKey, oscAllNetworks.getToggleState());
        // The settings are stored before the hook is called; the hook gets port 0 when listening
        // is off, and its reply replaces the red problem label. With no hook set, the label stays
        // as it is.
        if (onOscChange != nullptr)
            oscProblem.setText (onOscChange (oscListen.getToggleState() ? port : 0, oscAllNetworks.getToggleState()),
                                juce::dontSendNotification);
    };
    // The same handler serves all four events, so Return followed by a loss of focus applies the
    // port twice.
    oscListen.onClick = oscChanged;
    oscAllNetworks.onClick = oscChanged;
    oscPort.onReturnKey = oscChanged;
    oscPort.onFocusLost = oscChanged;
    addAndMakeVisible (oscListen);
    addAndMakeVisible (oscPort);
    addAndMakeVisible (oscAllNetworks);
    addAndMakeVisible (oscProblem);

    close.onClick = [this]
    {
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->closeButtonPressed();
    };
    addAndMakeVisible (close);

    // Lists open inside the dialog: it is tall enough for the lowest one to show all its
    // choices below its field.
    const int rowsHeight = 8 * rowHeight + 7 * 8;
    // The longest lists have six choices, so the height is 16 + 280 + 6 * 28 + 16 = 480.
    const int longestList = static_cast<int> (std::max ({ std::size (scaleChoices), std::size (runMemoryChoices), std::size (historyBudgetChoices) }));
    setSize (420, margin + rowsHeight + longestList * rowHeight + margin);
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
    // The 90 pixels trimmed on the left leave room for the attached labels.
    scale.setBounds (area.removeFromTop (rowHeight).withTrimmedLeft (90));
    area.removeFromTop (8);
    runMemory.setBounds (area.removeFromTop (rowHeight).withTrimmedLeft (90));
    area.removeFromTop (8);
    historyBudget.setBounds (area.removeFromTop (rowHeight).withTrimmedLeft (90));
    area.removeFromTop (8);
    voice.setBounds (area.removeFromTop (rowHeight).withTrimmedLeft (90));
    area.removeFromTop (8);
    auto oscRow = area.removeFromTop (rowHeight);
    oscListen.setBounds (oscRow.removeFromLeft (190));
    oscPort.setBounds (oscRow.removeFromLeft (70));
    area.removeFromTop (8);
    oscAllNetworks.setBounds (area.removeFromTop (rowHeight).withTrimmedLeft (24));
    area.removeFromTop (8);
    oscProblem.setBounds (area.removeFromTop (rowHeight));
    // Close takes the bottom right of whatever space the rows leave.
    close.setBounds (area.removeFromBottom (rowHeight).removeFromRight (90));
}
