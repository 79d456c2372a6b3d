// A window's work as a document, without the window: the code, the parameters of
// the Runs of every mode, the seed and whether it is locked, and the export a
// restored script came from. The window's controls refer to the parameters'
// values, so what a Run, the recovery file and the tests read is the document,
// whichever control or example set it.
// Covered by tests/app/WorkDocumentTest.cpp.
#pragma once

#include "core/RunRequest.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <map>
#include <optional>
#include <string>

struct RunParameters;

class WorkDocument
{
public:
    // The parameters, each a property of the document's tree.
    static inline const juce::Identifier prefix { "prefix" }, textLength { "length" }, unit { "unit" },
                                         sentences { "sentences" }, start { "start" }, copyLimit { "copyLimit" },
                                         angle { "angle" }, deviation { "deviation" };

    // The values of the unit: the items of a box that offers them. The copy limit is
    // noCopyLimit, or noCopyLimit + the longest copied passage in words.
    static constexpr int characters = 1, words = 2, graphemes = 3;
    static constexpr int noCopyLimit = 1;

    /** The parameters' defaults; the seed and its lock as the settings keep them. */
    WorkDocument();

    juce::CodeDocument& getCode() { return code; }
    const juce::CodeDocument& getCode() const { return code; }

    /** True when the code has changed since it was last loaded or saved. */
    bool hasUnsavedCode() const { return code.hasChangedSinceSavePoint(); }

    /** A parameter as a value that a control refers to: a change from either side
        reaches the other at once. */
    juce::Value getParameterValue (const juce::Identifier& name);
    juce::var getParameter (const juce::Identifier& name) const { return parameters[name]; }

    /** Hears every change of a parameter, whoever made it. */
    void addParameterListener (juce::ValueTree::Listener& listener) { parameters.addListener (&listener); }
    void removeParameterListener (juce::ValueTree::Listener& listener) { parameters.removeListener (&listener); }

    /** Sets the parameters that an example sets. */
    void setParameters (const RunParameters& runParameters);

    /** True in the Markov mode's unit of words. */
    bool chainsWords() const { return static_cast<int> (parameters[unit]) == words; }

    /** The code and the parameters of a Run of mode, drawing from the locked seed, or
        on from unseeded when the seed is not locked. The input text is left to the job. */
    scrivola::RunRequest makeRunRequest (scrivola::Mode mode, const scrivola::RandomSequence& unseeded) const;

    /** The seed, and whether every Run and drawing starts from it; remembered in the settings. */
    void setSeed (unsigned int newSeed, bool locked);
    unsigned int getSeed() const { return seed; }
    bool isSeedLocked() const { return seedLocked; }
    std::optional<unsigned int> getLockedSeed() const { return seedLocked ? std::optional<unsigned int> (seed) : std::nullopt; }

    /** The export a restored script came from, until it is first run or other code
        takes its place; none for code of the user's own. */
    void setScriptOrigin (const juce::File& exportFile) { scriptOrigin = exportFile; }
    juce::File getScriptOrigin() const { return scriptOrigin; }

    /** The parameters, the seed and the code's unsaved state by name, as a recovery file keeps them. */
    std::map<std::string, std::string> getSettings() const;

    /** Puts back the parameters and the seed of getSettings, and marks the code as
        unsaved when it was; names it does not hold keep their values. */
    void restoreSettings (const std::map<std::string, std::string>& settings);

private:
    juce::CodeDocument code;
    juce::ValueTree parameters { "parameters" };
    std::map<juce::String, juce::Value> parameterValues; // one of each, shared by the controls that refer to it
    unsigned int seed = 0;
    bool seedLocked = false;
    juce::File scriptOrigin;

    JUCE_DECLARE_NON_COPYABLE (WorkDocument)
};
