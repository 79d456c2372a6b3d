// The espeak-ng and ALSA functions that the speaker calls, forwarding to the
// libraries that loadEspeak() and loadAlsa() open on the first speech. As in
// FfmpegFunctions.cpp, the executable is not linked against these libraries.
#include "platform/LoadedLibraries.h"

#include <alsa/asoundlib.h>
#include <espeak-ng/speak_lib.h>

#include <mutex>

namespace scrivola
{

namespace
{
// Each espeak-ng function named here expands once into a pointer field and once into a lookup by
// name; adding one also needs a matching forwarding definition at the end of the file.
#define SCRIVOLA_ESPEAK_FUNCTIONS(X) \
    X (espeak_Initialize) X (espeak_ListVoices) X (espeak_SetSynthCallback) X (espeak_SetVoiceByName) X (espeak_Synth)

#define SCRIVOLA_ALSA_FUNCTIONS(X) \
    X (snd_lib_error_set_handler) X (snd_pcm_close) X (snd_pcm_drain) X (snd_pcm_drop) X (snd_pcm_open) \
    X (snd_pcm_recover) X (snd_pcm_set_params) X (snd_pcm_state) X (snd_pcm_wait) X (snd_pcm_writei)

// Each pointer takes the exact type of the header's own declaration, so a signature that disagrees
// with the header fails to compile.
#define SCRIVOLA_POINTER(name) decltype (&::name) name = nullptr;

struct EspeakFunctions
{
    SCRIVOLA_ESPEAK_FUNCTIONS (SCRIVOLA_POINTER)
};

struct AlsaFunctions
{
    SCRIVOLA_ALSA_FUNCTIONS (SCRIVOLA_POINTER)
};

#undef SCRIVOLA_POINTER

// Finds every function of the list in the library; false when one is missing.
#define SCRIVOLA_FIND(name) \
    functions.name = reinterpret_cast<decltype (&::name)> (library.find (#name)); \
    if (functions.name == nullptr) \
        return false;

// These stay null until loading succeeds; the forwarding functions below call through them
// unchecked, so a caller must first get true from loadEspeak() or loadAlsa().
EspeakFunctions espeakFunctions;
AlsaFunctions alsaFunctions;

bool openEspeak (EspeakFunctions& functions)
{
    // Static, so the library stays open for the life of the process, as the pointers found in it
    // require.
    static LoadedLibraries library;
    if (! library.open ({ "libespeak-ng.so.1" }))
        return false;
    // Stops at the first missing function and returns false, leaving the pointers found before it
    // filled and the later ones null.
    SCRIVOLA_ESPEAK_FUNCTIONS (SCRIVOLA_FIND)
    return true;
}

bool openAlsa (AlsaFunctions& functions)
{
    static LoadedLibraries library;
    if (! library.open ({ "libasound.so.2" }))
        return false;
    SCRIVOLA_ALSA_FUNCTIONS (SCRIVOLA_FIND)
    return true;
}

#undef SCRIVOLA_FIND

const EspeakFunctions& espeak()
{
    return espeakFunctions;
}

const AlsaFunctions& alsa()
{
    return alsaFunctions;
}
}

bool loadEspeak()
{
    // A function-local static runs openEspeak once, even with concurrent first callers. Every
    // later call returns that same result without trying again, so a failure lasts for the whole
    // process.
    static const bool loaded = openEspeak (espeakFunctions);
    return loaded;
}

bool loadAlsa()
{
    // As with espeak: one attempt per process, and its result is kept.
    static const bool loaded = openAlsa (alsaFunctions);
    return loaded;
}

} // namespace scrivola

using scrivola::alsa;
using scrivola::espeak;

// Defined at global scope with the header's signatures, so that calls made through espeak-ng's
// header resolve to these definitions. Each one forwards its arguments unchanged to the pointer
// that loadEspeak filled.
int espeak_Initialize (espeak_AUDIO_OUTPUT output, int buflength, const char* path, int options) { return espeak().espeak_Initialize (output, buflength, path, options); }
const espeak_VOICE** espeak_ListVoices (espeak_VOICE* voice_spec) { return espeak().espeak_ListVoices (voice_spec); }
void espeak_SetSynthCallback (t_espeak_callback* SynthCallback) { espeak().espeak_SetSynthCallback (SynthCallback); }
espeak_ERROR espeak_SetVoiceByName (const char* name) { return espeak().espeak_SetVoiceByName (name); }
espeak_ERROR espeak_Synth (const void* text, size_t size, unsigned int position, espeak_POSITION_TYPE position_type, unsigned int end_position, unsigned int flags, unsigned int* unique_identifier, void* user_data) { return espeak().espeak_Synth (text, size, position, position_type, end_position, flags, unique_identifier, user_data); }

// The ALSA functions forward the same way, through the pointers that loadAlsa filled.
int snd_lib_error_set_handler (snd_lib_error_handler_t handler) { return alsa().snd_lib_error_set_handler (handler); }
int snd_pcm_close (snd_pcm_t* pcm) { return alsa().snd_pcm_close (pcm); }
int snd_pcm_drain (snd_pcm_t* pcm) { return alsa().snd_pcm_drain (pcm); }
int snd_pcm_drop (snd_pcm_t* pcm) { return alsa().snd_pcm_drop (pcm); }
int snd_pcm_open (snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode) { return alsa().snd_pcm_open (pcm, name, stream, mode); }
int snd_pcm_recover (snd_pcm_t* pcm, int err, int silent) { return alsa().snd_pcm_recover (pcm, err, silent); }
int snd_pcm_set_params (snd_pcm_t* pcm, snd_pcm_format_t format, snd_pcm_access_t access, unsigned int channels, unsigned int rate, int soft_resample, unsigned int latency) { return alsa().snd_pcm_set_params (pcm, format, access, channels, rate, soft_resample, latency); }
snd_pcm_state_t snd_pcm_state (snd_pcm_t* pcm) { return alsa().snd_pcm_state (pcm); }
int snd_pcm_wait (snd_pcm_t* pcm, int timeout) { return alsa().snd_pcm_wait (pcm, timeout); }
snd_pcm_sframes_t snd_pcm_writei (snd_pcm_t* pcm, const void* buffer, snd_pcm_uframes_t size) { return alsa().snd_pcm_writei (pcm, buffer, size); }
