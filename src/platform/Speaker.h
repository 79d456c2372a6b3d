// The speech service: speaks a UTF-8 text in the background, stops at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace scrivola
{

class Speaker
{
public:
    virtual ~Speaker() = default;

    /** Starts speaking the text and returns at once; cuts off earlier speech. */
    virtual void speak (const std::string& text) = 0;

    /** Ends the current speech at once; does nothing when silent. */
    virtual void stop() = 0;
};

/** The platform's speech service. */
std::shared_ptr<Speaker> createSpeaker();

/** Speaks every text that names no voice of its own (see withVoice) with the named
    voice, one of speechVoices(); empty, as at the start: each text with the voice for
    its script or language (see voiceForText). For the user's choice in the settings;
    from any thread, for the speeches and movie sound tracks of this process. */
void chooseVoice (const std::string& name);

/** The voices speech has, by language ("en", "fa", "cmn", ...), sorted; empty when
    speech is not available. */
std::vector<std::string> speechVoices();

} // namespace scrivola
