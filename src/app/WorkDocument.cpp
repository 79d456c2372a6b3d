/*
 * Holds a window's work: the code in a CodeDocument, the Run parameters as properties of one
 * ValueTree, and the seed with its lock. It turns this work into run requests and into
 * name-to-text settings for recovery files. Controls get shared juce::Value objects that refer to
 * the tree's properties, so setParameters, restoreSettings and any control all write the same
 * store that makeRunRequest and getSettings read. setSeed also writes the seed and its lock to the
 * user settings, and the constructor reads them back from there.
 */
#include "app/WorkDocument.h"

#include "app/AppServices.h"
#include "app/RunParameters.h"

#include <cstdio>
#include <cstdlib>

namespace
{
    // The names under which a recovery file keeps the document's settings.
    const std::string codeUnsavedSetting = "code-unsaved", prefixSetting = "prefix", lengthSetting = "length",
                      unitSetting = "unit", sentencesSetting = "sentences", startSetting = "start",
                      copyLimitSetting = "copy-limit", angleSetting = "angle", deviationSetting = "deviation",
                      seedSetting = "seed", seedLockedSetting = "seed-locked";

    /** A number written so that reading it back gives the same double. */
    std::string exactNumber (double value)
    {
        // With %.17g any double comes back unchanged through strtod. The longest form, such as
        // "-1.2345678901234567e-308", is 24 characters, which fits in 32.
        char text[32];
        std::snprintf (text, sizeof text, "%.17g", value);
        return text;
    }

    std::string yesOrNo (bool value) { return value ? "yes" : "no"; }

    int unitOf (scrivola::MarkovUnit markovUnit)
    {
        // characters breaks out to the shared return, which also catches any value the switch does
        // not list.
        switch (markovUnit)
        {
            case scrivola::MarkovUnit::words:      return WorkDocument::words;
            case scrivola::MarkovUnit::graphemes:  return WorkDocument::graphemes;
            case scrivola::MarkovUnit::characters: break;
        }
        return WorkDocument::characters;
    }

    std::string nameOfUnit (int unit)
    {
        // Any number that is not words or graphemes is written as "characters".
        return unit == WorkDocument::words ? "words" : unit == WorkDocument::graphemes ? "graphemes" : "characters";
    }

    int unitOfName (const std::string& name)
    {
        // Unknown names fall back to characters, so a unit of "letters" in a recovery file
        // restores characters.
        return name == "words" ? WorkDocument::words : name == "graphemes" ? WorkDocument::graphemes : WorkDocument::characters;
    }
}

WorkDocument::WorkDocument()
{
    // setParameters sets every parameter except deviation, so deviation is set here and the tree
    // holds all eight properties from the start.
    setParameters (RunParameters {});
    parameters.setProperty (deviation, 0.0, nullptr);

    auto& settings = *getAppProperties().getUserSettings();
    // setSeed stores the seed as a 64-bit value, so reading it back as a large int keeps the full
    // unsigned range; an unset key reads "0".
    seed = static_cast<unsigned int> (settings.getValue (seedKey, "0").getLargeIntValue());
    seedLocked = settings.getBoolValue (seedLockedKey, false);
}

juce::Value WorkDocument::getParameterValue (const juce::Identifier& name)
{
    // Each control shares the one value of its parameter, which a text editor needs
    // to hear the changes that others make.
    auto [found, added] = parameterValues.try_emplace (name.toString());
    if (added)
        found->second.referTo (parameters.getPropertyAsValue (name, nullptr, true));
    return found->second;
}

void WorkDocument::setParameters (const RunParameters& runParameters)
{
    parameters.setProperty (unit, unitOf (runParameters.unit), nullptr);
    parameters.setProperty (sentences, runParameters.countsSentences, nullptr);
    parameters.setProperty (prefix, runParameters.prefix, nullptr);
    parameters.setProperty (textLength, runParameters.textLength, nullptr);
    parameters.setProperty (start, juce::String::fromUTF8 (runParameters.start.c_str()), nullptr);
    // The copy limit is kept offset by noCopyLimit: a maxCopy of 0 or less stores 1 (no limit),
    // and a maxCopy of 5 stores 6. makeRunRequest reverses this, so 6 gives 5 and 1 gives -1.
    parameters.setProperty (copyLimit, runParameters.maxCopy > 0 ? noCopyLimit + runParameters.maxCopy : noCopyLimit, nullptr);
    parameters.setProperty (angle, runParameters.angle, nullptr);
}

scrivola::RunRequest WorkDocument::makeRunRequest (scrivola::Mode mode, const scrivola::RandomSequence& unseeded) const
{
    auto request = scrivola::RunRequest::withDraws (mode, getLockedSeed(), unseeded);
    request.code = code.getAllContent().toStdString();
    request.markov.prefixLength = static_cast<int> (parameters[prefix]);
    request.markov.textLength = static_cast<int> (parameters[textLength]);
    request.markov.reportCopying = true;
    // Sentences, start and copy limit apply only to words. With sentences on, textLength counts
    // sentences, so a length of 20 sets sentences to 20.
    if (chainsWords())
    {
        request.markov.unit = scrivola::MarkovUnit::words;
        if (static_cast<bool> (parameters[sentences]))
            request.markov.sentences = request.markov.textLength;
        request.markov.start = parameters[start].toString().toStdString();
        const int limit = parameters[copyLimit];
        request.markov.maxCopy = limit > noCopyLimit ? limit - noCopyLimit : -1;
    }
    else if (static_cast<int> (parameters[unit]) == graphemes)
    {
        request.markov.unit = scrivola::MarkovUnit::graphemes;
    }
    request.lsystem.angle = parameters[angle];
    request.lsystem.deviation = parameters[deviation];
    return request;
}

void WorkDocument::setSeed (unsigned int newSeed, bool locked)
{
    seed = newSeed;
    seedLocked = locked;
    auto& settings = *getAppProperties().getUserSettings();
    // The seed is written as 64-bit, so a seed such as 4000000000 is not cut to a signed int.
    settings.setValue (seedKey, static_cast<juce::int64> (seed));
    settings.setValue (seedLockedKey, seedLocked);
}

std::map<std::string, std::string> WorkDocument::getSettings() const
{
    // Numbers go through exactNumber so that strtod in restoreSettings reads the same values back.
    // The copy limit is written without its offset: a stored 6 writes "5", and no limit writes
    // "0".
    return { { codeUnsavedSetting, yesOrNo (hasUnsavedCode()) },
             { prefixSetting, exactNumber (parameters[prefix]) },
             { lengthSetting, exactNumber (parameters[textLength]) },
             { unitSetting, nameOfUnit (parameters[unit]) },
             { sentencesSetting, yesOrNo (parameters[sentences]) },
             { startSetting, parameters[start].toString().toStdString() },
             { copyLimitSetting, std::to_string (static_cast<int> (parameters[copyLimit]) - noCopyLimit) },
             { angleSetting, exactNumber (parameters[angle]) },
             { deviationSetting, exactNumber (parameters[deviation]) },
             { seedSetting, std::to_string (seed) },
             { seedLockedSetting, yesOrNo (seedLocked) } };
}

void WorkDocument::restoreSettings (const std::map<std::string, std::string>& settings)
{
    auto restore = [&settings] (const std::string& name, auto put)
    {
        if (const auto found = settings.find (name); found != settings.end())
            put (found->second);
    };
    auto number = [this] (const juce::Identifier& name)
    {
        // strtod turns text that is not a number into 0; readWork checks each number setting by
        // its option's rules before it gets here.
        return [this, name] (const std::string& text) { parameters.setProperty (name, std::strtod (text.c_str(), nullptr), nullptr); };
    };

    // Emptying the code, setting a save point and putting the code back makes
    // hasChangedSinceSavePoint true. Nothing happens when the setting is "no" or when the code is
    // already unsaved.
    restore (codeUnsavedSetting, [this] (const std::string& text)
    {
        // Unsaved again: the code as it stands is a change from an empty document.
        if (text != "yes" || hasUnsavedCode())
            return;
        const auto restored = code.getAllContent();
        code.replaceAllContent ({});
        code.setSavePoint();
        code.replaceAllContent (restored);
    });
    restore (prefixSetting, number (prefix));
    restore (lengthSetting, number (textLength));
    restore (unitSetting, [this] (const std::string& text) { parameters.setProperty (unit, unitOfName (text), nullptr); });
    restore (sentencesSetting, [this] (const std::string& text) { parameters.setProperty (sentences, text == "yes", nullptr); });
    restore (startSetting, [this] (const std::string& text) { parameters.setProperty (start, juce::String::fromUTF8 (text.c_str()), nullptr); });
    restore (copyLimitSetting, [this] (const std::string& text)
    {
        // noCopyLimit is added back, so "5" becomes 6 and "0" becomes 1, which means no limit.
        parameters.setProperty (copyLimit, noCopyLimit + std::atoi (text.c_str()), nullptr);
    });
    restore (angleSetting, number (angle));
    restore (deviationSetting, number (deviation));
    // The seed goes through setSeed, so the restored seed also becomes the one kept in the user
    // settings; a missing seed-locked name means unlocked.
    if (settings.count (seedSetting) != 0)
        setSeed (static_cast<unsigned int> (std::strtoul (settings.at (seedSetting).c_str(), nullptr, 10)),
                 settings.count (seedLockedSetting) != 0 && settings.at (seedLockedSetting) == "yes");
}
