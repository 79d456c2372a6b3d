#include "app/AppServices.h"

#include "modes/RunService.h"
#include "platform/DesktopResolution.h"
#include <algorithm>
#include <vector>

int fontHeight = 20;

namespace
{
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;
    std::unique_ptr<juce::ApplicationProperties> appProperties;
    std::vector<juce::MenuBarModel*> commandWatchers;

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

int readUiScaleSetting()
{
    return juce::jlimit (0, 400, getAppProperties().getUserSettings()->getIntValue (uiScaleKey, 0));
}

void applyUiScale (int percent)
{
    // The toolkit already scales each window by its display's scale (from the
    // monitor's size): the global factor turns that into the wanted one.
    auto& desktop = juce::Desktop::getInstance();
    const auto* display = desktop.getDisplays().getPrimaryDisplay();
    const auto displayScale = display != nullptr && display->scale > 0 ? display->scale : 1.0;

    constexpr double standardDpi = 96.0;
    const auto desktopDpi = percent > 0 ? 0.0 : scrivola::readDesktopFontDpi();
    const auto wanted = percent > 0 ? percent / 100.0 : desktopDpi > 0 ? desktopDpi / standardDpi : displayScale;
    desktop.setGlobalScaleFactor (static_cast<float> (wanted / displayScale));
}

void setUiScaleSetting (int percent)
{
    getAppProperties().getUserSettings()->setValue (uiScaleKey, percent);
    applyUiScale (percent);
}

int readRunMemorySetting()
{
    const auto defaultMegabytes = static_cast<int> (scrivola::RunService::defaultMemoryLimit >> 20);
    return std::max (minimumRunMemoryMegabytes, getAppProperties().getUserSettings()->getIntValue (runMemoryLimitKey, defaultMegabytes));
}
