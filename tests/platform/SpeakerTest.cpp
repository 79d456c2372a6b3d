// Speech: espeak-ng synthesis rendered to samples, and the speaker's requests
// played into a recording output in place of the sound device.
#include "platform/SpeechSynthesis.h"

#include "core/SpeechVoices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using Samples = std::vector<short>;

// The text is long so that a speech of it is still being synthesised or played when a test cuts it
// off, which makes cut and uncut lengths differ plainly.
const std::string longText = "This sentence is long enough to keep the synthesiser busy for several seconds, "
                             "so that a speech can be cut off well before its end.";

// Collects every sample the synthesiser hands over for a text, in order. The callback returns true
// each time, so synthesis runs to its end. A false result from synthesizeSpeech fails the calling
// test, but whatever was gathered is still returned.
Samples render (const std::string& text)
{
    Samples all;
    const bool available = scrivola::synthesizeSpeech (text, [&] (const short* samples, int count)
    {
        all.insert (all.end(), samples, samples + count);
        return true;
    });
    EXPECT_TRUE (available);
    return all;
}

// Largest absolute sample value, worked out in int so that -32768 gives 32768 instead of a
// magnitude that a short cannot hold.
int peak (const Samples& samples)
{
    int result = 0;
    for (auto sample : samples)
        result = std::max (result, std::abs (static_cast<int> (sample)));
    return result;
}

TEST (SpeechSynthesis, TextGivesSoundAndEmptyTextGivesNone)
{
    // The rate turns sample counts into durations: at a rate of 22050, more than 11025 samples is
    // over half a second.
    const int rate = scrivola::speechSampleRate();
    ASSERT_GT (rate, 0);

    const auto hello = render ("Hello world");
    EXPECT_GT (hello.size(), static_cast<size_t> (rate / 2)) << "under half a second of speech";
    EXPECT_GT (peak (hello), 1000) << "speech this quiet is silence";

    // Empty text must give no samples at all and still count as available, because render expects
    // true.
    EXPECT_TRUE (render ("").empty());
}

TEST (SpeechSynthesis, EachTextSpeaksWithTheVoiceItNamesOrTheUsersOrTheOneForItsScript)
{
    const std::string hindi = "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87"; // नमस्ते
    const std::string persian = "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xd8\xaf\xd9\x86\xdb\x8c\xd8\xa7";              // سلام دنیا

    // With no voice chosen, the text's script decides the voice; a name attached through withVoice
    // wins over the script.
    EXPECT_EQ (scrivola::speechVoiceFor (hindi), "hi");
    EXPECT_EQ (scrivola::speechVoiceFor (persian), "fa");
    EXPECT_EQ (scrivola::speechVoiceFor ("good morning"), "en");
    EXPECT_EQ (scrivola::speechVoiceFor (scrivola::withVoice ("ar", persian)), "ar");

    // The user's choice replaces the script's pick even for Hindi text, but a name attached to the
    // text still comes first. Choosing the empty name afterwards makes the script decide again for
    // the renders below and for later tests.
    scrivola::chooseVoice ("de");
    EXPECT_EQ (scrivola::speechVoiceFor ("good morning"), "de");
    EXPECT_EQ (scrivola::speechVoiceFor (hindi), "de");
    EXPECT_EQ (scrivola::speechVoiceFor (scrivola::withVoice ("hi", hindi)), "hi"); // a script's own choice comes first
    scrivola::chooseVoice ("");

    // espeak-ng varies its sound by a few samples from one speech to the next: the
    // voices are told apart by length.
    const auto byScript = render (persian).size(), asPersian = render (scrivola::withVoice ("fa", persian)).size();
    // Persian spoken through the script's pick and through an explicit fa must be within 5% of
    // each other in length, while Arabic must differ by over 20%. With 40000 samples as Persian,
    // byScript must land within 2000 of it and asArabic more than 8000 away.
    const auto asArabic = render (scrivola::withVoice ("ar", persian)).size();
    EXPECT_NEAR (double (byScript), double (asPersian), asPersian * 0.05);
    EXPECT_GT (std::abs (double (asArabic) - double (asPersian)), asPersian * 0.2);

}

TEST (SpeechSynthesis, AVoiceNotListedSpeaksWithTheDefaultVoice)
{
    // A name that arrives with the text is never looked up as a path, not even one
    // into espeak-ng's own data, where "../lang/sem/ar" would load the Arabic voice.
    const std::string persian = "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xd8\xaf\xd9\x86\xdb\x8c\xd8\xa7"; // سلام دنیا
    // The English length is the yardstick: every name below is unlisted, so each must speak with
    // the default voice and land within 5% of it. The path-like names check that a name is only
    // matched against the voice list.
    const auto asEnglish = render (scrivola::withVoice ("en", persian)).size();
    for (const std::string name : { "../lang/sem/ar", "sem/ar", "../../../../etc/passwd", "no-such-voice" })
    {
        SCOPED_TRACE (name);
        EXPECT_NEAR (double (render (scrivola::withVoice (name, persian)).size()), double (asEnglish), asEnglish * 0.05);
    }
}

TEST (SpeechSynthesis, TheVoicesAreNamedByLanguage)
{
    // binary_search needs speechVoices to return its names sorted; each language code listed here
    // must be among them.
    const auto voices = scrivola::speechVoices();
    for (const auto* name : { "en", "hi", "ar", "fa", "he", "bn", "ta", "th", "cmn", "yue", "ko", "ru", "el", "ja" })
        EXPECT_TRUE (std::binary_search (voices.begin(), voices.end(), name)) << name;
}

TEST (SpeechSynthesis, InvalidUtf8StillSpeaksTheRest)
{
    // The two bytes in the middle are not valid UTF-8; the words around them must still be loud
    // enough to pass the peak threshold.
    EXPECT_GT (peak (render ("good \xff\xfe morning")), 1000);
}

// The synthesiser carries a little state from one speech to the next, so the
// same text may come out up to a few hundredths of a second longer or shorter.
void expectSameSpeechLength (size_t actual, size_t expected)
{
    // Allows 10% either way: for 20000 expected samples, anything from 18000 to 22000 passes.
    EXPECT_NEAR (static_cast<double> (actual), static_cast<double> (expected), expected / 10.0);
}

TEST (SpeechSynthesis, CuttingOffEndsTheSynthesisAndLeavesNothingBehind)
{
    const auto full = render (longText);
    const auto hello = render ("Hello world");

    size_t cutLength = 0;
    // Returning false from the very first callback asks synthesis to stop; cutLength counts only
    // what was delivered before that.
    scrivola::synthesizeSpeech (longText, [&] (const short*, int count)
    {
        cutLength += static_cast<size_t> (count);
        return false;
    });

    EXPECT_GT (cutLength, 0u);
    // The cut must stop early, with under a twentieth of the full speech delivered.
    EXPECT_LT (cutLength * 20, full.size());
    // Speaking again after the cut must give the earlier length, so nothing left over from the cut
    // speech spills into the next one.
    expectSameSpeechLength (render ("Hello world").size(), hello.size());
}

//==============================================================================
// What a speaker played, output by output.
struct Recording
{
    // Guards every field below: RecordingOutput writes them from the speaker's thread while the
    // test reads them through waitUntil.
    std::mutex mutex;
    std::condition_variable changed;
    bool holdFirstOutput = false;  // the first output keeps its first piece until cut off, like a slow device
    int outputsOpened = 0;
    int outputsClosed = 0;
    // One entry per output, indexed by the output's number; the three vectors grow together in
    // createRecordingSpeaker.
    std::vector<Samples> played;
    std::vector<bool> wasCut, wasFinished;

    // Waits up to 30 seconds, rechecking the condition under the mutex whenever an output notifies
    // changed; false means it timed out.
    bool waitUntil (std::function<bool()> condition)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::seconds (30), condition);
    }
};

// Plays into the Recording instead of a device: each write appends to the output's own slot, and
// the destructor counts the output as closed, which is the signal the tests wait for.
class RecordingOutput : public scrivola::SoundOutput
{
public:
    RecordingOutput (Recording& r, int index) : recording (r), number (index) {}

    ~RecordingOutput() override
    {
        const std::lock_guard<std::mutex> lock (recording.mutex);
        ++recording.outputsClosed;
        recording.changed.notify_all();
    }

    bool write (const short* samples, int count, const scrivola::CutCheck& isCut) override
    {
        {
            // The piece is recorded and announced before any hold below, so a test waiting for the
            // first samples wakes while the output is still held.
            const std::lock_guard<std::mutex> lock (recording.mutex);
            auto& played = recording.played[static_cast<size_t> (number)];
            played.insert (played.end(), samples, samples + count);
            recording.changed.notify_all();
        }

        // With holdFirstOutput, output 0 spins here until the speaker cuts it, keeping the first
        // speech in progress while the test speaks again or stops.
        if (number == 0 && recording.holdFirstOutput)
            while (! isCut())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

        // A cut is answered by returning false and marking wasCut; the tests then expect finish
        // never to be called for that output.
        if (isCut())
        {
            const std::lock_guard<std::mutex> lock (recording.mutex);
            recording.wasCut[static_cast<size_t> (number)] = true;
            return false;
        }

        return true;
    }

    void finish (const scrivola::CutCheck&) override
    {
        const std::lock_guard<std::mutex> lock (recording.mutex);
        recording.wasFinished[static_cast<size_t> (number)] = true;
    }

private:
    Recording& recording;
    int number;
};

std::shared_ptr<scrivola::Speaker> createRecordingSpeaker (Recording& recording)
{
    // Each output the speaker opens first gets a fresh slot in all three vectors, then is numbered
    // in opening order through outputsOpened, so the indexing inside RecordingOutput stays in
    // range. The int argument is ignored.
    return scrivola::createSpeaker ([&recording] (int) -> std::unique_ptr<scrivola::SoundOutput>
    {
        const std::lock_guard<std::mutex> lock (recording.mutex);
        recording.played.emplace_back();
        recording.wasCut.push_back (false);
        recording.wasFinished.push_back (false);
        return std::make_unique<RecordingOutput> (recording, recording.outputsOpened++);
    });
}

TEST (Speaker, PlaysTheWholeText)
{
    Recording recording;
    auto speaker = createRecordingSpeaker (recording);

    speaker->speak ("Hello world");
    // Waiting for the close means the checks below read an output the speaker has already let go
    // of.
    ASSERT_TRUE (recording.waitUntil ([&] { return recording.outputsClosed == 1; }));

    expectSameSpeechLength (recording.played[0].size(), render ("Hello world").size());
    EXPECT_TRUE (recording.wasFinished[0]);
    EXPECT_FALSE (recording.wasCut[0]);
}

TEST (Speaker, ASecondSpeechCutsOffTheFirst)
{
    Recording recording;
    recording.holdFirstOutput = true;
    auto speaker = createRecordingSpeaker (recording);

    speaker->speak (longText);
    // Speaks again only once output 0 holds its first piece, so the second speech interrupts one
    // that is running.
    ASSERT_TRUE (recording.waitUntil ([&] { return ! recording.played.empty() && ! recording.played[0].empty(); }));
    speaker->speak ("Hello world");
    // Two closes: the held first output after its cut, and the second after Hello world plays in
    // full.
    ASSERT_TRUE (recording.waitUntil ([&] { return recording.outputsClosed == 2; }));

    EXPECT_TRUE (recording.wasCut[0]);
    EXPECT_FALSE (recording.wasFinished[0]);
    expectSameSpeechLength (recording.played[1].size(), render ("Hello world").size());
    EXPECT_TRUE (recording.wasFinished[1]);
}

TEST (Speaker, StopCutsOffTheSpeech)
{
    Recording recording;
    recording.holdFirstOutput = true;
    auto speaker = createRecordingSpeaker (recording);

    speaker->speak (longText);
    ASSERT_TRUE (recording.waitUntil ([&] { return ! recording.played.empty() && ! recording.played[0].empty(); }));
    speaker->stop();
    ASSERT_TRUE (recording.waitUntil ([&] { return recording.outputsClosed == 1; }));
    speaker.reset(); // joins the speaker's thread: nothing more can be opened after this

    EXPECT_TRUE (recording.wasCut[0]);
    EXPECT_FALSE (recording.wasFinished[0]);
    // Only one output was ever opened, so stop started nothing new.
    EXPECT_EQ (recording.outputsOpened, 1);
}

TEST (Speaker, StopWithoutSpeechDoesNothing)
{
    Recording recording;
    auto speaker = createRecordingSpeaker (recording);

    // Stopping with nothing to stop must leave the speaker able to speak normally, opening exactly
    // one output for the later speech.
    speaker->stop();
    speaker->speak ("Hello world");
    ASSERT_TRUE (recording.waitUntil ([&] { return recording.outputsClosed == 1; }));
    speaker.reset();

    EXPECT_EQ (recording.outputsOpened, 1);
    expectSameSpeechLength (recording.played[0].size(), render ("Hello world").size());
}

TEST (Speaker, WithoutASoundDeviceGivesUpQuietly)
{
    Recording recording;
    // The factory returns null, as when there is no sound device, and counts each request so the
    // test can tell whether the speaker asked more than once.
    auto speaker = scrivola::createSpeaker ([&recording] (int) -> std::unique_ptr<scrivola::SoundOutput>
    {
        const std::lock_guard<std::mutex> lock (recording.mutex);
        ++recording.outputsOpened;
        recording.changed.notify_all();
        return nullptr;
    });

    speaker->speak (longText);
    ASSERT_TRUE (recording.waitUntil ([&] { return recording.outputsOpened > 0; }));
    // Resetting joins the speaker's thread, so the count below can no longer change.
    speaker.reset();

    EXPECT_EQ (recording.outputsOpened, 1) << "the missing device was asked for again";
}
} // namespace
