// Process-wide services of the application shell: the command manager, the
// settings store and the editors' font height.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_data_structures/juce_data_structures.h>

/** The one command manager, created on first use. */
juce::ApplicationCommandManager& getCommandManager();

/** The one settings store, created on first use: "Scrivola.settings" in
    $XDG_CONFIG_HOME/scrivola (~/.config/scrivola). Where that file is missing, the file
    of earlier versions (~/.Scrivola/Scrivola.settings) is read once into its place.
    Changes are written a few seconds after the last one, and when the store is released. */
juce::ApplicationProperties& getAppProperties();

/** The file the settings are kept in. */
juce::File getSettingsFile();

/** Calls the handler with the reason whenever the settings cannot be written; without
    a handler the reason goes to standard error. */
void onSettingsNotSaved (std::function<void (const juce::String& reason)> handler);

/** Makes the menu bar model follow the command manager until unwatchCommandManager, or
    until the manager is released, whichever comes first: a model must never be left
    watching a manager that is gone, as its destructor would reach it. */
void watchCommandManager (juce::MenuBarModel& model);
void unwatchCommandManager (juce::MenuBarModel& model);

/** Destroys the command manager and the settings store, writing pending settings; the
    menu bar models that watched the manager stop. Both are made again if anything asks
    for them later. */
void releaseAppServices();

/** The settings key of the large editor font. */
inline constexpr const char* largeFontKey = "LARGE_FONT";
/** The folder of the last file opened or saved, where file dialogs start without a current file. */
inline constexpr const char* lastFolderKey = "LAST_FOLDER";

/** The file field's recently used files, one path a line, newest first. */
inline constexpr const char* recentFilesKey = "RECENT_FILES";

/** The locked seed: whether every Run and drawing starts from it, and the number. */
inline constexpr const char* seedLockedKey = "SEED_LOCKED";
inline constexpr const char* seedKey = "SEED";

/** The memory a Run may use in all, in megabytes (its worker process's limit); 2048 by
    default, at least 256. Read when the window opens. */
inline constexpr const char* runMemoryLimitKey = "RUN_MEMORY_LIMIT_MB";
inline constexpr int minimumRunMemoryMegabytes = 256;

/** The memory setting in megabytes, at least the minimum. */
int readRunMemorySetting();

/** The memory the result history may hold, in megabytes; 1024 by default, at least 16.
    Beyond it the oldest steps are dropped. */
inline constexpr const char* historyBudgetKey = "HISTORY_BUDGET_MB";
inline constexpr int minimumHistoryBudgetMegabytes = 16;

/** The history budget setting in megabytes, at least the minimum. */
int readHistoryBudgetSetting();

/** Whether the Markov mode's code wraps its lines at the editor's width; off by default. */
inline constexpr const char* wrapLinesKey = "WRAP_LINES";

/** Listening for OSC messages: whether, on which port, and whether from all networks
    (otherwise from this machine only). Off by default. */
inline constexpr const char* oscListenKey = "OSC_LISTEN";
inline constexpr const char* oscPortKey = "OSC_PORT";
inline constexpr const char* oscAllNetworksKey = "OSC_ALL_NETWORKS";
inline constexpr int defaultOscPort = 9000;

/** The display last presented on: its index among the desktop's displays. */
inline constexpr const char* presentDisplayKey = "PRESENT_DISPLAY";

/** The scale of the whole window in percent; 0 (or none) follows the display. */
inline constexpr const char* uiScaleKey = "UI_SCALE";

/** The voice that speaks every text (one of scrivola::speechVoices()); empty: each text
    with the voice of its script or language. */
inline constexpr const char* speechVoiceKey = "SPEECH_VOICE";
std::string readSpeechVoiceSetting();

/** The editors' font heights with and without the large font setting. */
inline constexpr int normalFontHeight = 20, largeFontHeight = 40;

/** The editors' font height: largeFontHeight with the large font setting, else normalFontHeight. */
int readFontHeightSetting();

/** The UI scale setting in percent, 0 when it follows the display. */
int readUiScaleSetting();

/** Scales every window by percent; 0 follows the desktop: its font resolution
    (Xft.dpi) over 96 when it sets one, 200% at 192 dpi, else the display's scale. */
void applyUiScale (int percent);

/** Remembers the UI scale in the settings and applies it, at once to the open windows
    too: they keep their size in pixels, so each is brought back within its size limits. */
void setUiScaleSetting (int percent);
