#include "app/AppServices.h"

#include <algorithm>
#include <vector>

int fontHeight = 20;

namespace
{
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;
    std::unique_ptr<juce::ApplicationProperties> appProperties;
    std::vector<juce::MenuBarModel*> commandWatchers;

    constexpr int normalFontHeight = 20;
    constexpr int largeFontHeight = 40;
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

void watchCommandManager (juce::MenuBarModel& model)
{
    model.setApplicationCommandManagerToWatch (&getCommandManager());
    if (std::find (commandWatchers.begin(), commandWatchers.end(), &model) == commandWatchers.end())
        commandWatchers.push_back (&model);
}

void unwatchCommandManager (juce::MenuBarModel& model)
{
    const auto found = std::find (commandWatchers.begin(), commandWatchers.end(), &model);
    if (found == commandWatchers.end())
        return;
    model.setApplicationCommandManagerToWatch (nullptr);
    commandWatchers.erase (found);
}

void releaseAppServices()
{
    for (auto* model : commandWatchers)
        model->setApplicationCommandManagerToWatch (nullptr);
    commandWatchers.clear();
    commandManager.reset();
    appProperties.reset(); // saves pending changes
}

void readFontSetting()
{
    const bool large = getAppProperties().getUserSettings()->getBoolValue (largeFontKey, false);
    fontHeight = large ? largeFontHeight : normalFontHeight;
}
