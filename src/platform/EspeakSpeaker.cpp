// The speech service on Linux: espeak-ng synthesises in synchronous mode on a
// thread that belongs to the speaker, and the samples go to ALSA's default
// device. The message thread only hands over a text or a stop request, so it
// never waits for the synthesiser or the sound device.
#include "platform/SpeechSynthesis.h"

#include "platform/LoadedLibraries.h"

#include "core/SpeechVoices.h"

#include <alsa/asoundlib.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace scrivola
{

//==============================================================================
// espeak-ng: one process-wide synthesiser, used under one lock.

namespace
{
    // Length of each piece of sound that espeak-ng hands over; a speech can be
    // cut off between two pieces.
    constexpr int synthesisPieceMilliseconds = 50;

    std::mutex synthesisLock;
    int sampleRate = 0;                        // 0: not initialised yet; -1: not available
    const SpeechSink* currentSink = nullptr;   // the running synthesis's sink

    // espeak-ng starts with its default voice, English, which speaks Latin letters.
    const std::string defaultVoice = "en";
    std::string loadedVoice = defaultVoice;

    std::mutex choiceLock; // apart from synthesisLock, which a speech holds while it lasts
    std::string chosenVoice;

    int receiveSound (short* samples, int count, espeak_EVENT*)
    {
        if (samples == nullptr || count <= 0)
            return 0;

        return (*currentSink) (samples, count) ? 0 : 1; // 1 aborts the synthesis
    }

    // Call with synthesisLock held, the synthesiser initialised: the languages of
    // espeak-ng's voices, sorted, each once.
    std::vector<std::string> listedVoices()
    {
        std::vector<std::string> names;
        // Each voice lists its languages as a priority byte, then the name and its terminating zero.
        for (const auto* const* voice = espeak_ListVoices (nullptr); *voice != nullptr; ++voice)
            for (const char* language = (*voice)->languages; *language != 0; language += std::strlen (language + 1) + 2)
                names.emplace_back (language + 1);

        std::sort (names.begin(), names.end());
        names.erase (std::unique (names.begin(), names.end()), names.end());
        return names;
    }

    // Call with synthesisLock held, the synthesiser initialised.
    bool isListedVoice (const std::string& name)
    {
        static const auto voices = listedVoices();
        return std::binary_search (voices.begin(), voices.end(), name);
    }

    // Call with synthesisLock held. Loads the voice unless it is loaded already; a
    // voice espeak-ng does not have leaves the default voice speaking.
    void selectVoice (const std::string& name)
    {
        if (name == loadedVoice)
            return;
        // The name arrives with the text, from a worker or a script: only a voice that
        // espeak-ng lists is looked up, never a path into its data folder.
        if (isListedVoice (name) && espeak_SetVoiceByName (name.c_str()) == EE_OK)
            loadedVoice = name;
        else if (espeak_SetVoiceByName (defaultVoice.c_str()) == EE_OK)
            loadedVoice = defaultVoice;
    }

    std::string userChoice()
    {
        const std::lock_guard<std::mutex> lock (choiceLock);
        return chosenVoice;
    }

    // Call with synthesisLock held.
    int initialiseSynthesiser()
    {
        if (sampleRate == 0 && ! loadEspeak())
            sampleRate = -1;

        if (sampleRate == 0)
        {
            const int rate = espeak_Initialize (AUDIO_OUTPUT_SYNCHRONOUS, synthesisPieceMilliseconds,
                                                nullptr, espeakINITIALIZE_DONT_EXIT);
            sampleRate = rate > 0 ? rate : -1;

            if (rate > 0)
                espeak_SetSynthCallback (receiveSound);
        }

        return sampleRate > 0 ? sampleRate : 0;
    }
}

int speechSampleRate()
{
    const std::lock_guard<std::mutex> lock (synthesisLock);
    return initialiseSynthesiser();
}

bool synthesizeSpeech (const std::string& text, const SpeechSink& sink)
{
    const std::lock_guard<std::mutex> lock (synthesisLock);

    if (initialiseSynthesiser() == 0)
        return false;

    const auto words = splitVoice (text).second;

    // espeak-ng gives a moment of silence even for no text at all.
    if (words.empty())
        return true;

    const std::string spoken (words);
    selectVoice (speechVoiceFor (text));

    currentSink = &sink;
    espeak_Synth (spoken.c_str(), spoken.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    currentSink = nullptr;

    return true;
}

std::string speechVoiceFor (const std::string& text)
{
    const auto [namedVoice, words] = splitVoice (text);
    if (! namedVoice.empty())
        return namedVoice;
    if (auto chosen = userChoice(); ! chosen.empty())
        return chosen;
    const auto byScript = voiceForText (words);
    return byScript.empty() ? defaultVoice : byScript;
}

void chooseVoice (const std::string& name)
{
    const std::lock_guard<std::mutex> lock (choiceLock);
    chosenVoice = name;
}

std::vector<std::string> speechVoices()
{
    const std::lock_guard<std::mutex> lock (synthesisLock);
    if (initialiseSynthesiser() == 0)
        return {};
    return listedVoices();
}

//==============================================================================
// ALSA output.

namespace
{
    // How far ahead the device buffers; the most that plays after a cut-off.
    constexpr unsigned int deviceLatencyMicroseconds = 100000;

    // How long the speaker's thread waits for the device before it looks
    // again whether the speech has been cut off.
    constexpr int devicePollMilliseconds = 10;

    void ignoreAlsaError (const char*, int, const char*, int, const char*, ...) {}

    class AlsaOutput : public SoundOutput
    {
    public:
        explicit AlsaOutput (snd_pcm_t* pcmToUse) : pcm (pcmToUse) {}

        ~AlsaOutput() override
        {
            snd_pcm_drop (pcm);
            snd_pcm_close (pcm);
        }

        bool write (const short* samples, int count, const CutCheck& isCut) override
        {
            while (count > 0)
            {
                if (isCut())
                    return false;

                const auto written = snd_pcm_writei (pcm, samples, static_cast<snd_pcm_uframes_t> (count));

                if (written == -EAGAIN)
                {
                    snd_pcm_wait (pcm, devicePollMilliseconds);
                }
                else if (written < 0)
                {
                    if (snd_pcm_recover (pcm, static_cast<int> (written), 1) < 0)
                        return false;
                }
                else
                {
                    samples += written;
                    count -= static_cast<int> (written);
                }
            }

            return true;
        }

        void finish (const CutCheck& isCut) override
        {
            snd_pcm_drain (pcm); // the device is non-blocking: this only starts draining

            while (snd_pcm_state (pcm) == SND_PCM_STATE_DRAINING && ! isCut())
                std::this_thread::sleep_for (std::chrono::milliseconds (devicePollMilliseconds));
        }

    private:
        snd_pcm_t* pcm;
    };
}

std::unique_ptr<SoundOutput> openSoundDevice (int rate)
{
    if (! loadAlsa())
        return nullptr;

    // ALSA reports a missing device on standard error; a missing device only means silence here.
    static std::once_flag errorsSilenced;
    std::call_once (errorsSilenced, [] { snd_lib_error_set_handler (ignoreAlsaError); });

    // Non-blocking, so that a busy or stalled device never holds the thread.
    snd_pcm_t* pcm = nullptr;

    if (snd_pcm_open (&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;

    if (snd_pcm_set_params (pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                            static_cast<unsigned int> (rate), 1, deviceLatencyMicroseconds) < 0)
    {
        snd_pcm_close (pcm);
        return nullptr;
    }

    return std::make_unique<AlsaOutput> (pcm);
}

//==============================================================================
// The speaker: a thread that speaks the latest request.

namespace
{
    class EspeakSpeaker : public Speaker
    {
    public:
        explicit EspeakSpeaker (SoundOutputFactory factory)
            : openOutput (std::move (factory)), thread ([this] { speakRequests(); })
        {
        }

        ~EspeakSpeaker() override
        {
            request ([this] { quitting = true; });
            thread.join();
        }

        void speak (const std::string& text) override
        {
            request ([&] { pending = text; });
        }

        void stop() override
        {
            request ([this] { pending.reset(); });
        }

    private:
        // Every request cuts off the speech that is playing.
        template <typename Change>
        void request (Change change)
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                change();
                ++requestCount;
            }

            wake.notify_one();
        }

        void speakRequests()
        {
            for (;;)
            {
                std::string text;
                std::uint64_t speechRequest = 0;

                {
                    std::unique_lock<std::mutex> lock (mutex);
                    wake.wait (lock, [this] { return quitting || pending.has_value(); });

                    if (quitting)
                        return;

                    text = std::move (*pending);
                    pending.reset();
                    speechRequest = requestCount;
                }

                play (text, [this, speechRequest] { return requestCount != speechRequest; });
            }
        }

        // The device is opened with the first sound, so a text that gives none
        // never touches it; without a device the synthesis ends there.
        void play (const std::string& text, const CutCheck& isCut)
        {
            const int rate = speechSampleRate();
            std::unique_ptr<SoundOutput> output;
            bool deviceFailed = false;

            synthesizeSpeech (text, [&] (const short* samples, int count)
            {
                if (isCut())
                    return false;

                if (output == nullptr && ! deviceFailed)
                {
                    output = openOutput (rate);
                    deviceFailed = output == nullptr;
                }

                return ! deviceFailed && output->write (samples, count, isCut);
            });

            if (output != nullptr && ! isCut())
                output->finish (isCut);
        }

        SoundOutputFactory openOutput;

        std::mutex mutex;
        std::condition_variable wake;
        std::optional<std::string> pending;   // the text to speak next
        bool quitting = false;
        std::atomic<std::uint64_t> requestCount { 0 };

        std::thread thread; // last: starts once the members it uses exist
    };
}

std::shared_ptr<Speaker> createSpeaker (SoundOutputFactory openOutput)
{
    return std::make_shared<EspeakSpeaker> (std::move (openOutput));
}

std::shared_ptr<Speaker> createSpeaker()
{
    return createSpeaker (openSoundDevice);
}

} // namespace scrivola
