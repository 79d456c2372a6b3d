// Reading the tags of a QuickTime movie (what an export stores about its making),
// from any stream: a file or bytes in memory. Only FFmpeg's QuickTime reader is
// tried, and its log is kept quiet while it reads. Covered by tests/app/MakingTest.cpp.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace scrivola
{

using MovieTags = std::vector<std::pair<std::string, std::string>>;

/** The tags of the QuickTime movie in the stream, read from its start; none when
    the stream is no movie that FFmpeg's QuickTime reader opens, or FFmpeg is missing. */
std::optional<MovieTags> readMovieTags (juce::InputStream& in);

} // namespace scrivola
