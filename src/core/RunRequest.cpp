/*
 * Serialises run requests and results to JUCE binary streams and reads them back. Each reader
 * mirrors its writer field for field in the same order, so a change to one must be made to the
 * other. Readers return false at the first field that fails a check, leaving the target partly
 * filled. Lengths and counts are checked against the bytes left before anything is allocated.
 */
#include "core/RunRequest.h"

namespace scrivola
{

// Relies on the modes being numbered without gaps from grammar (0) to methods (4).
std::optional<Mode> modeFromNumber (int number)
{
    if (number < static_cast<int> (Mode::grammar) || number > static_cast<int> (Mode::methods))
        return std::nullopt;
    return static_cast<Mode> (number);
}

RunRequest RunRequest::withDraws (Mode mode, std::optional<unsigned int> seed, const RandomSequence& unseeded)
{
    RunRequest request;
    request.mode = mode;
    request.seed = seed;
    // Without a seed, the request takes a copy of the caller's sequence, so drawing in the Run
    // leaves the caller's own sequence where it was.
    request.random = seed.has_value() ? RandomSequence (*seed) : unseeded;
    return request;
}

//==============================================================================
void writeText (juce::OutputStream& out, const std::string& text)
{
    // A 64-bit length, then the raw bytes, with no terminator.
    out.writeInt64 (static_cast<juce::int64> (text.size()));
    out.write (text.data(), text.size());
}

bool readText (juce::InputStream& in, std::string& text)
{
    const auto size = in.readInt64();
    const auto left = in.getNumBytesRemaining();
    // A negative remaining count means the stream does not know its length, and then only the sign
    // of size is checked.
    if (size < 0 || (left >= 0 && size > left))
        return false;
    text.resize (static_cast<size_t> (size));
    return size == 0 || in.read (text.data(), static_cast<int> (size)) == static_cast<int> (size);
}

void writeRandom (juce::OutputStream& out, const RandomSequence& random)
{
    for (auto word : random.state)
        out.writeInt (word);
    out.writeInt (random.front);
    out.writeInt (random.rear);
}

bool readRandom (juce::InputStream& in, RandomSequence& random)
{
    // 31 state words plus the two taps, 4 bytes each: 132 bytes.
    constexpr juce::int64 bytes = (RandomSequence::stateWords + 2) * 4;
    if (in.getNumBytesRemaining() < bytes)
        return false;
    for (auto& word : random.state)
        word = in.readInt();
    random.front = in.readInt();
    random.rear = in.readInt();
    // The taps of a real sequence stand three words apart.
    return random.rear >= 0 && random.rear < RandomSequence::stateWords
        && random.front == (random.rear + 3) % RandomSequence::stateWords;
}

void write (juce::OutputStream& out, const RunRequest& request)
{
    out.writeInt (static_cast<int> (request.mode));
    writeText (out, request.code);
    writeText (out, request.inputText);
    out.writeInt (request.markov.prefixLength);
    out.writeInt (request.markov.textLength);
    out.writeBool (request.markov.reportCopying);
    out.writeInt (static_cast<int> (request.markov.unit));
    out.writeInt (request.markov.sentences);
    writeText (out, request.markov.start);
    out.writeInt (request.markov.maxCopy);
    out.writeInt (static_cast<int> (request.markov.moreSources.size()));
    for (const auto& source : request.markov.moreSources)
        writeText (out, source);
    out.writeInt (static_cast<int> (request.markov.weights.size()));
    for (const auto weight : request.markov.weights)
        out.writeInt (weight);
    out.writeDouble (request.lsystem.angle);
    out.writeDouble (request.lsystem.deviation);
    writeText (out, request.grammar.startSymbol);
    writeText (out, request.methods.command);
    out.writeBool (request.program.keepScene);
    writeText (out, request.program.voice);
    out.writeBool (request.seed.has_value());
    // The seed is written even when absent, as 0, so the layout never varies; read casts it back
    // to unsigned, restoring seeds above the int range.
    out.writeInt (static_cast<int> (request.seed.value_or (0)));
    writeRandom (out, request.random);
}

bool read (juce::InputStream& in, RunRequest& request)
{
    // A mode outside 0 to 4 ends the read at once.
    const auto mode = modeFromNumber (in.readInt());
    if (! mode.has_value())
        return false;
    request.mode = *mode;
    if (! readText (in, request.code) || ! readText (in, request.inputText))
        return false;
    request.markov.prefixLength = in.readInt();
    request.markov.textLength = in.readInt();
    request.markov.reportCopying = in.readBool();
    const auto unit = in.readInt();
    // Only the three MarkovUnit values are accepted.
    if (unit < static_cast<int> (MarkovUnit::characters) || unit > static_cast<int> (MarkovUnit::graphemes))
        return false;
    request.markov.unit = static_cast<MarkovUnit> (unit);
    request.markov.sentences = in.readInt();
    if (! readText (in, request.markov.start))
        return false;
    request.markov.maxCopy = in.readInt();
    const auto numSources = in.readInt();
    // Each source takes at least its 8-byte length, so more sources than the remaining bytes / 8
    // cannot be real; refusing them first keeps resize from allocating for a bogus count.
    if (numSources < 0 || numSources > in.getNumBytesRemaining() / 8)
        return false;
    request.markov.moreSources.resize (static_cast<size_t> (numSources));
    for (auto& source : request.markov.moreSources)
        if (! readText (in, source))
            return false;
    const auto numWeights = in.readInt();
    // Each weight takes 4 bytes.
    if (numWeights < 0 || numWeights > in.getNumBytesRemaining() / 4)
        return false;
    request.markov.weights.resize (static_cast<size_t> (numWeights));
    for (auto& weight : request.markov.weights)
        weight = in.readInt();
    request.lsystem.angle = in.readDouble();
    request.lsystem.deviation = in.readDouble();
    if (! readText (in, request.grammar.startSymbol))
        return false;
    if (! readText (in, request.methods.command))
        return false;
    request.program.keepScene = in.readBool();
    if (! readText (in, request.program.voice))
        return false;
    // The seed word is read even when the flag is off, matching the writer.
    const bool hasSeed = in.readBool();
    const auto seed = static_cast<unsigned int> (in.readInt());
    request.seed = hasSeed ? std::optional<unsigned int> (seed) : std::nullopt;
    return readRandom (in, request.random);
}

void write (juce::OutputStream& out, const RunResult& result)
{
    // Same order as the reader below: text, error flag, status line, sequence.
    writeText (out, result.text);
    out.writeBool (result.hasErrors);
    writeText (out, result.statusLine);
    writeRandom (out, result.random);
}

bool read (juce::InputStream& in, RunResult& result)
{
    if (! readText (in, result.text))
        return false;
    result.hasErrors = in.readBool();
    return readText (in, result.statusLine) && readRandom (in, result.random);
}

} // namespace scrivola
