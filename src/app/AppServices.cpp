#include "app/AppServices.h"

int fontHeight = 20;

namespace
{
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;
    std::unique_ptr<juce::ApplicationProperties> appProperties;

}

juce::ApplicationCommandManager& getCommandManager()
{
    if (commandManager == nullptr)
        commandManager = std::make_unique<juce::ApplicationCommandManager>();
    return *commandManager;
}

juce::ApplicationProperties& getAppProperties()
{
    if (appProperties == nullptr)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Scrivola";
        options.filenameSuffix = "settings";
        options.folderName = "";
        options.osxLibrarySubFolder = "Application Support/Scrivola/";
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.millisecondsBeforeSaving = 3000;
        options.storageFormat = juce::PropertiesFile::storeAsXML;

        appProperties = std::make_unique<juce::ApplicationProperties>();
        appProperties->setStorageParameters (options);
    }
    return *appProperties;
}

void releaseAppServices()
{
    commandManager.reset();
    appProperties.reset(); // saves pending changes
}

void readFontSetting()
{
    const bool large = getAppProperties().getUserSettings()->getBoolValue (largeFontKey, false);
    fontHeight = large ? largeFontHeight : normalFontHeight;
}

int readUiScaleSetting()
{
    return juce::jlimit (0, 400, getAppProperties().getUserSettings()->getIntValue (uiScaleKey, 0));
}

void applyUiScale (int percent)
{
    getAppProperties().getUserSettings()->setValue (uiScaleKey, percent);

    // The toolkit already scales each window by its display's scale: the global
    // factor turns that into the chosen one.
    auto& desktop = juce::Desktop::getInstance();
    const auto* display = desktop.getDisplays().getPrimaryDisplay();
    const auto displayScale = display != nullptr && display->scale > 0 ? display->scale : 1.0;
    desktop.setGlobalScaleFactor (percent > 0 ? static_cast<float> (percent / 100.0 / displayScale) : 1.0f);
}
