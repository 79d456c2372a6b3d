// Shared libraries opened on first use instead of at start-up: a command that
// never exports a movie or a vector drawing, draws text or speaks does not pay for
// loading FFmpeg (with its codecs, TLS and drawing libraries), cairo, Pango, FreeType
// or espeak-ng. FfmpegFunctions.cpp, CairoFunctions.cpp, PangoFunctions.cpp,
// FreeTypeFunctions.cpp and SpeechFunctions.cpp define the library functions that the platform code (and
// JUCE's fonts) call, each forwarding to the function found in the opened library.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace scrivola
{

class LoadedLibraries
{
public:
    /** Opens the libraries by their file names (sonames), all or none. False, with
        getError() set, when one cannot be opened. */
    bool open (std::initializer_list<const char*> fileNames);

    /** The address of the named function in one of the libraries, or null. */
    void* find (const char* name) const;

    const std::string& getError() const { return error; }

private:
    std::vector<void*> handles;
    std::string error;
};

/** Loads FFmpeg's libraries and finds their functions, once per process. False, with
    the reason in error, when the movie writer cannot work on this machine. */
bool loadFfmpeg (std::string& error);

/** Loads cairo and fontconfig (and FreeType), once per process. False, with the
    reason in error, when SVGs and PDFs cannot be written on this machine. */
bool loadCairo (std::string& error);

/** Loads Pango (with GLib, HarfBuzz, fontconfig and FreeType), once per process.
    False, with the reason in error, when text cannot be laid out on this machine. */
bool loadPango (std::string& error);

/** Loads FreeType, once per process; false when it cannot be loaded. JUCE's fonts
    load it through FT_Init_FreeType, the first FreeType function any caller calls. */
bool loadFreeType();

/** Loads espeak-ng, once per process; false when speech is not available. */
bool loadEspeak();

/** Loads ALSA's library, once per process; false when there is no sound output. */
bool loadAlsa();

} // namespace scrivola
