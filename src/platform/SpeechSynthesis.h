// Speech on Linux: espeak-ng synthesis, the sound device, and the speaker that
// joins them on a thread of its own. Covered by tests/platform/SpeakerTest.cpp.
#pragma once

#include "platform/Speaker.h"

#include <functional>
#include <memory>
#include <string>

namespace scrivola
{

/** Receives synthesised sound piece by piece: mono 16-bit samples at
    speechSampleRate(). Returning false cuts the speech off. */
using SpeechSink = std::function<bool (const short* samples, int count)>;

/** Synthesises a UTF-8 text on the calling thread, with the voice it names (see
    withVoice), else the user's (chooseVoice), else the one for its script, and
    hands the sound to sink as it is produced. One synthesis runs at a time;
    other callers wait. Returns false when no synthesiser is available. */
bool synthesizeSpeech (const std::string& text, const SpeechSink& sink);

/** The voice that synthesizeSpeech speaks the text with: the one it names (see
    withVoice), else the user's (chooseVoice), else the one for its script, else "en". */
std::string speechVoiceFor (const std::string& text);

/** The synthesiser's sample rate in Hz, or 0 when it is not available. */
int speechSampleRate();

/** Tells a sound output that the speech it plays has been cut off. */
using CutCheck = std::function<bool()>;

/** Plays one speech. Created when the speech's first sound is ready and
    destroyed when it ends; destroying it silences it at once. */
class SoundOutput
{
public:
    virtual ~SoundOutput() = default;

    /** Queues samples for playing; returns false when cut off or when the device fails. */
    virtual bool write (const short* samples, int count, const CutCheck& isCut) = 0;

    /** Returns when everything written has been played, or when cut off. */
    virtual void finish (const CutCheck& isCut) = 0;
};

/** Opens an output for one speech at a sample rate; null when there is no sound device. */
using SoundOutputFactory = std::function<std::unique_ptr<SoundOutput> (int sampleRate)>;

/** The system's default sound device (ALSA), or null when there is none. */
std::unique_ptr<SoundOutput> openSoundDevice (int sampleRate);

/** A speaker that synthesises on a thread of its own and plays through outputs
    made by openOutput. */
std::shared_ptr<Speaker> createSpeaker (SoundOutputFactory openOutput);

} // namespace scrivola
