// Process-wide services of the application shell: the command manager, the
// settings store and the editors' font height.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_data_structures/juce_data_structures.h>

/** The one command manager, created on first use. */
juce::ApplicationCommandManager& getCommandManager();

/** The one settings store ("Scrivola.settings" in ~/.Scrivola on Linux), created on first use. */
juce::ApplicationProperties& getAppProperties();

/** Destroys the command manager and the settings store, writing pending settings.
    Both are made again if anything asks for them later. */
void releaseAppServices();

/** The settings key of the large editor font. */
inline constexpr const char* largeFontKey = "LARGE_FONT";
/** The folder of the last file opened or saved, where file dialogs start without a current file. */
inline constexpr const char* lastFolderKey = "LAST_FOLDER";

/** The editors' font height: 40 with the large font setting, else 20. */
extern int fontHeight;

/** Reads the large font setting into fontHeight. */
void readFontSetting();
