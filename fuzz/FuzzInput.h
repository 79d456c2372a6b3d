// Shared pieces of the fuzz targets: taking numbers and texts from the fuzzer's bytes.
#pragma once

#include "core/TextConversion.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz
{

/** The fuzzer's bytes, taken from the front: small numbers first, then texts. */
class Input
{
public:
    Input (const uint8_t* data, size_t size) : bytes (reinterpret_cast<const char*> (data), size) {}

    /** One byte, 0 when none is left. */
    unsigned takeByte()
    {
        return position < bytes.size() ? static_cast<unsigned char> (bytes[position++]) : 0u;
    }

    /** Up to the next NUL byte (dropped), or everything that is left. */
    std::string takeText()
    {
        const auto end = bytes.find ('\0', position);
        const auto text = bytes.substr (position, end == std::string::npos ? std::string::npos : end - position);
        position = end == std::string::npos ? bytes.size() : end + 1;
        return text;
    }

    std::string takeRest()
    {
        auto rest = bytes.substr (position);
        position = bytes.size();
        return rest;
    }

private:
    std::string bytes;
    size_t position = 0;
};

} // namespace fuzz
