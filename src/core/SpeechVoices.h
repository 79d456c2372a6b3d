// Which espeak-ng voice speaks a text: the one for its script or language, or one
// the user or the script named. Covered by tests/core/SpeechVoicesTest.cpp.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace scrivola
{

/** The espeak-ng voice for the script that most of the text's letters are written
    in, told apart by language where letters show it (Persian and Urdu from Arabic,
    Ukrainian from Russian, Japanese from Chinese, Cantonese from Mandarin); empty for
    Latin letters and texts without letters, which the default voice speaks. */
std::string voiceForText (std::string_view utf8);

/** A text to speak that names its voice: a script's choice travels with each of its
    speeches to the process that speaks them. An empty voice leaves the text as it is. */
std::string withVoice (const std::string& voice, const std::string& text);

/** The voice a text names and the text without the name; an empty voice when it
    names none. */
std::pair<std::string, std::string_view> splitVoice (std::string_view spoken);

} // namespace scrivola
