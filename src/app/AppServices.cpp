/*
 * Keeps the command manager and the settings store as lazily made objects in file-scope pointers,
 * torn down in a fixed order by releaseAppServices. The first getAppProperties call picks the
 * folder, copies in an older settings file once, moves a damaged file aside and only then lets the
 * toolkit load it. It also attaches a SettingsWriter, which writes changes after a quiet delay
 * instead of the toolkit's autosave, so that failures reach settingsFailureHandler. Every read and
 * set function goes through getAppProperties, so any of them may create the store.
 */
#include "app/AppServices.h"

#include "core/FileReplacement.h"
#include "core/SettingsText.h"
#include "modes/RunService.h"
#include "platform/DesktopResolution.h"
#include "platform/RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <algorithm>
#include <iostream>
#include <vector>


namespace
{
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;
    std::unique_ptr<juce::ApplicationProperties> appProperties;
    // Not owned; each model is held once, so releaseAppServices can detach every one before the
    // manager is destroyed.
    std::vector<juce::MenuBarModel*> commandWatchers;
    // Set by onSettingsNotSaved; while empty, failures go to standard error.
    std::function<void (const juce::String&)> settingsFailureHandler;

    /** The folder of the settings: $XDG_CONFIG_HOME/scrivola, or ~/.config/scrivola.
        A relative XDG_CONFIG_HOME is ignored, as the XDG base directories say. */
    juce::File settingsFolder()
    {
        const juce::File home (juce::SystemStats::getEnvironmentVariable ("HOME", "/"));
        const auto configured = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        // For example, XDG_CONFIG_HOME="cfg" gives $HOME/.config/scrivola, and with HOME unset as
        // well it gives /.config/scrivola.
        const auto config = juce::File::isAbsolutePath (configured) ? juce::File (configured) : home.getChildFile (".config");
        return config.getChildFile ("scrivola");
    }

    /** Where earlier versions kept the settings. */
    juce::File oldSettingsFile()
    {
        return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", "/")).getChildFile (".Scrivola/Scrivola.settings");
    }

    /** Writes the settings that changed, a few seconds after the last change, and
        reports a failure to write them to the handler, or to standard error. */
    class SettingsWriter : private juce::ChangeListener, private juce::Timer
    {
    public:
        explicit SettingsWriter (juce::PropertiesFile& watched) : settings (watched) { settings.addChangeListener (this); }
        ~SettingsWriter() override { settings.removeChangeListener (this); }

        // Stopping the timer first keeps a pending callback from writing a second time after an
        // explicit flush. The result is false only when a write was due and failed.
        bool writeIfNeeded()
        {
            stopTimer();
            if (! settings.needsToBeSaved())
                return true;

            const auto written = writeSettings (settings);
            if (written.failed())
            {
                if (settingsFailureHandler != nullptr)
                    settingsFailureHandler (written.getErrorMessage());
                else
                    std::cerr << "Scrivola: the settings were not saved: " << written.getErrorMessage() << std::endl;
                return false;
            }
            // Cleared only after a successful write, so after a failure the settings stay dirty
            // and the next change retries.
            settings.setNeedsToBeSaved (false);
            return true;
        }

    private:
        static constexpr int delayMs = 3000;

        // Each change restarts the timer, so a burst of changes gives one write, three seconds
        // after the last.
        void changeListenerCallback (juce::ChangeBroadcaster*) override { startTimer (delayMs); }
        void timerCallback() override { writeIfNeeded(); }

        static juce::Result writeSettings (juce::PropertiesFile& settings)
        {
            const auto file = settings.getFile();
            // The folder may not exist yet, for example when it was removed after start.
            if (! file.getParentDirectory().createDirectory())
                return juce::Result::fail ("cannot make the folder " + file.getParentDirectory().getFullPathName());

            const auto xml = settings.createXml ("PROPERTIES")->toString();
            // The whole XML text replaces the file, and the Result of replaceFile is passed back
            // to writeIfNeeded.
            return scrivola::replaceFile (file.getFullPathName().toStdString(), xml.toStdString());
        }

        juce::PropertiesFile& settings;
    };

    std::unique_ptr<SettingsWriter> settingsWriter;

    /** Why the file at path cannot be read as settings, or empty when it can (or is not
        there at all). Nothing waits: a FIFO or a device is refused unopened. */
    std::string settingsFileProblem (const std::string& path)
    {
        struct stat status {};
        // A missing file is no problem. Any other lstat failure falls through to RegularFile,
        // which reports its own reason, and a symbolic link is not followed here.
        if (::lstat (path.c_str(), &status) != 0 && errno == ENOENT)
            return {};

        scrivola::RegularFile file (path);
        if (! file.isOpen())
            return file.getProblem();
        // The size is checked before anything is allocated, so a huge file is refused unread.
        if (static_cast<std::uint64_t> (file.getSize()) > scrivola::maxSettingsBytes)
            return "it is larger than " + std::to_string (scrivola::maxSettingsBytes >> 20) + " MB";

        std::string text (static_cast<std::size_t> (file.getSize()), '\0');
        // The buffer is shrunk to the bytes actually read, in case the file is shorter than its
        // stated size.
        text.resize (static_cast<std::size_t> (file.read (text.data(), static_cast<int> (text.size()))));
        return scrivola::settingsTextProblem (text);
    }

    /** A settings file that cannot be read is set aside as NAME.damaged, so that the
        defaults are used and the next start is not hurt again; standard error says so. */
    void setAsideDamagedSettings (const juce::File& file)
    {
        const auto path = file.getFullPathName().toStdString();
        const auto problem = settingsFileProblem (path);
        if (problem.empty())
            return;

        const auto aside = path + ".damaged";
        // If the rename fails, the damaged file stays where it is and the toolkit reads it as it
        // stands.
        if (std::rename (path.c_str(), aside.c_str()) == 0)
            std::cerr << "Scrivola: the settings file " << path << " cannot be read (" << problem
                      << "); it is kept as " << aside << ", and the default settings are used" << std::endl;
        else
            std::cerr << "Scrivola: the settings file " << path << " cannot be read (" << problem
                      << ") nor set aside: " << std::strerror (errno) << std::endl;
    }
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
        const auto folder = settingsFolder();
        juce::PropertiesFile::Options options;
        options.applicationName = "Scrivola";
        options.filenameSuffix = "settings";
        options.folderName = folder.getFullPathName(); // an absolute folder is taken as it is
        options.osxLibrarySubFolder = "Application Support/Scrivola/";
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.millisecondsBeforeSaving = -1; // written by SettingsWriter, which reports failures
        options.storageFormat = juce::PropertiesFile::storeAsXML;

        // The settings of an earlier version are read once, into the new place.
        const auto settingsFile = options.getDefaultFile();
        const auto oldFile = oldSettingsFile();
        // The short-circuit copies only once the folder exists. A failed copy is ignored, and the
        // defaults are used.
        if (! settingsFile.exists() && oldFile.exists()
            && settingsFileProblem (oldFile.getFullPathName().toStdString()).empty())
            folder.createDirectory() && oldFile.copyFileTo (settingsFile);
        // This runs before setStorageParameters, so the store never loads a file the check
        // refuses.
        setAsideDamagedSettings (settingsFile);

        appProperties = std::make_unique<juce::ApplicationProperties>();
        appProperties->setStorageParameters (options);
        // Needs the user settings, so it is made only after setStorageParameters.
        settingsWriter = std::make_unique<SettingsWriter> (*appProperties->getUserSettings());
    }
    return *appProperties;
}

void watchCommandManager (juce::MenuBarModel& model)
{
    model.setApplicationCommandManagerToWatch (&getCommandManager());
    // A second registration of the same model changes nothing in the list.
    if (std::find (commandWatchers.begin(), commandWatchers.end(), &model) == commandWatchers.end())
        commandWatchers.push_back (&model);
}

void unwatchCommandManager (juce::MenuBarModel& model)
{
    const auto found = std::find (commandWatchers.begin(), commandWatchers.end(), &model);
    // A model that was never registered is left untouched.
    if (found == commandWatchers.end())
        return;
    model.setApplicationCommandManagerToWatch (nullptr);
    commandWatchers.erase (found);
}

void releaseAppServices()
{
    // Models are detached before the manager is reset, so none keeps a pointer to a destroyed
    // manager.
    for (auto* model : commandWatchers)
        model->setApplicationCommandManagerToWatch (nullptr);
    commandWatchers.clear();
    commandManager.reset();
    // The pending write is flushed while the writer still exists; its timer dies with it.
    if (settingsWriter != nullptr)
        settingsWriter->writeIfNeeded();
    settingsWriter.reset();
    if (appProperties != nullptr)
        appProperties->getUserSettings()->setNeedsToBeSaved (false); // written above, or reported
    appProperties.reset();
}

void onSettingsNotSaved (std::function<void (const juce::String& reason)> handler)
{
    settingsFailureHandler = std::move (handler);
}

juce::File getSettingsFile()
{
    return getAppProperties().getUserSettings()->getFile();
}

int readFontHeightSetting()
{
    const bool large = getAppProperties().getUserSettings()->getBoolValue (largeFontKey, false);
    return large ? largeFontHeight : normalFontHeight;
}

int readUiScaleSetting()
{
    // 0 means no chosen scale (follow the desktop); stored values outside 0 to 400 are clamped.
    return juce::jlimit (0, 400, getAppProperties().getUserSettings()->getIntValue (uiScaleKey, 0));
}

void applyUiScale (int percent)
{
    // The toolkit already scales each window by its display's scale (from the
    // monitor's size): the global factor turns that into the wanted one. The display's
    // scale includes the global factor in force, which is divided out.
    auto& desktop = juce::Desktop::getInstance();
    const auto* display = desktop.getDisplays().getPrimaryDisplay();
    // For example, a display scale of 1.5 reported while the global factor is 1.25 gives 1.2, the
    // scale the toolkit applies without any global factor.
    const auto displayScale = display != nullptr && display->scale > 0 ? display->scale / desktop.getGlobalScaleFactor() : 1.0;

    constexpr double standardDpi = 96.0;
    const auto desktopDpi = percent > 0 ? 0.0 : scrivola::readDesktopFontDpi();
    // For example, percent 150 with displayScale 1.5 gives wanted 1.5 and a global factor of 1.0.
    // Percent 0 with a desktop DPI of 144 and displayScale 1.0 gives 1.5. With no usable DPI,
    // wanted equals displayScale and the factor is 1.
    const auto wanted = percent > 0 ? percent / 100.0 : desktopDpi > 0 ? desktopDpi / standardDpi : displayScale;
    desktop.setGlobalScaleFactor (static_cast<float> (wanted / displayScale));
}

void setUiScaleSetting (int percent)
{
    getAppProperties().getUserSettings()->setValue (uiScaleKey, percent);
    applyUiScale (percent);

    // Re-applying each resizable window's bounds lets it refit its constraints at the new scale.
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<juce::ResizableWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            window->setBoundsConstrained (window->getBounds());
}

int readHistoryBudgetSetting()
{
    constexpr int defaultMegabytes = 1024;
    // The default is 1024 MB, and a stored value below the minimum is raised to it.
    return std::max (minimumHistoryBudgetMegabytes, getAppProperties().getUserSettings()->getIntValue (historyBudgetKey, defaultMegabytes));
}

std::string readSpeechVoiceSetting()
{
    return getAppProperties().getUserSettings()->getValue (speechVoiceKey).toStdString();
}

int readRunMemorySetting()
{
    // The shift turns the limit's bytes into megabytes, the unit stored under runMemoryLimitKey.
    const auto defaultMegabytes = static_cast<int> (scrivola::RunService::defaultMemoryLimit >> 20);
    return std::max (minimumRunMemoryMegabytes, getAppProperties().getUserSettings()->getIntValue (runMemoryLimitKey, defaultMegabytes));
}
