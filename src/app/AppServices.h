// Process-wide services of the application shell: the command manager, the
// settings store and the editors' font height.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_data_structures/juce_data_structures.h>

/** The one command manager, created on first use. */
juce::ApplicationCommandManager& getCommandManager();

/** The one settings store ("Scrivola.settings" in ~/.Scrivola on Linux), created on first use. */
juce::ApplicationProperties& getAppProperties();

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

/** The editors' font height: 40 with the large font setting, else 20. */
extern int fontHeight;

/** Reads the large font setting into fontHeight. */
void readFontSetting();
