// The sound track of a movie export: the script's speech, synthesised at the
// movie time of each speak call and encoded to AAC as the export goes, then
// added to the finished video-only movie by copying it into a new one.
// Covered by tests/modes/ExportTest.cpp and bench/bench_export.cpp.
#pragma once

#include "platform/VideoExporter.h"

#include <deque>
#include <memory>
#include <string>

namespace scrivola
{

class MovieSoundTrack
{
public:
    MovieSoundTrack();
    ~MovieSoundTrack();

    /** Speaks the text from the movie time in seconds on, cutting off the speech
        before it there. Returns false, adding nothing, when speech synthesis is not
        available on this machine or the encoder cannot be opened. */
    bool speak (const std::string& text, double seconds);

    /** Encodes the sound up to the movie time: speech started later cannot change it.
        Returns false once encoding has failed. */
    bool encodeUntil (double seconds);

    /** Ends the track at the movie's length in seconds: silence fills it up to there,
        and speech past it is cut. Returns false once encoding has failed. */
    bool finish (double seconds);

    /** Whether the finished track holds speech: a movie without gets no sound track. */
    bool hasSound() const;

    /** Writes the movie at outputPath: the video of the movie at videoPath, copied,
        with the finished track beside it and the tags. Call once, after finish().
        Returns false, with the reason in error, when it cannot; outputPath may then
        hold a partial file. */
    bool writeMovieWithSound (const std::string& videoPath, const std::string& outputPath,
                              const VideoExporter::Tags& tags, std::string& error);

private:
    struct Encoder; // the platform's AAC encoder and the packets it made
    bool open();
    bool encodeFrame (int count);

    std::unique_ptr<Encoder> encoder;
    bool unavailable = false;      // no synthesiser or no encoder: the track stays silent
    bool spoken = false;           // the synthesiser gave sound; speak('') gives none
    std::deque<short> pending;     // samples from pendingStart on, not encoded yet
    long long pendingStart = 0;    // sample number of pending's first sample
    int sampleRate = 0;

    MovieSoundTrack (const MovieSoundTrack&) = delete;
    MovieSoundTrack& operator= (const MovieSoundTrack&) = delete;
};

} // namespace scrivola
