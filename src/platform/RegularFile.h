// Opening a file from anywhere for reading: only a regular file is opened, so a
// FIFO, a device or a folder never blocks or floods the reader. Covered by
// tests/app/OpenFileTest.cpp and tests/cli/InspectCliTest.cpp.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace scrivola
{

/** A regular file opened for reading (links to one are followed), read as a stream. */
class RegularFile : public juce::InputStream
{
public:
    /** Opens the file without waiting: a FIFO with no writer is refused, not waited for. */
    explicit RegularFile (const std::string& path);
    ~RegularFile() override;

    /** Why the file could not be opened ("PATH is not a regular file",
        "cannot read PATH: reason"); empty when it is open. */
    const std::string& getProblem() const { return problem; }
    bool isOpen() const { return problem.empty(); }

    /** The size of the file when it was opened, in bytes. */
    std::int64_t getSize() const { return size; }

    // juce::InputStream
    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return position >= size; }
    int read (void* destination, int maxBytes) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

private:
    int descriptor = -1;
    std::int64_t size = 0, position = 0;
    std::string problem;

    RegularFile (const RegularFile&) = delete;
    RegularFile& operator= (const RegularFile&) = delete;
};

} // namespace scrivola
