#include "engines/lsystem/PngWriter.h"

#include <array>
#include <vector>

namespace scrivola
{

namespace
{
    /** zlib's fastest level: the exported drawings are mostly white and compress
        well anyway, and the default level takes several times as long. */
    constexpr int compressionLevel = 1;

    uint32_t crc32 (uint32_t crc, const uint8_t* data, size_t size)
    {
        static const auto table = []
        {
            std::array<uint32_t, 256> entries {};
            for (uint32_t n = 0; n < 256; ++n)
            {
                auto c = n;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
                entries[n] = c;
            }
            return entries;
        }();

        crc = ~crc;
        for (size_t i = 0; i < size; ++i)
            crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
        return ~crc;
    }

    bool writeChunk (juce::OutputStream& out, const char* type, const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*> (data);
        const auto crc = crc32 (crc32 (0, reinterpret_cast<const uint8_t*> (type), 4), bytes, size);

        return out.writeIntBigEndian (static_cast<int> (size))
            && out.write (type, 4)
            && (size == 0 || out.write (bytes, size))
            && out.writeIntBigEndian (static_cast<int> (crc));
    }

    /** Wraps everything written to it into IDAT chunks. */
    class ImageDataChunks : public juce::OutputStream
    {
    public:
        explicit ImageDataChunks (juce::OutputStream& file) : out (file) {}

        bool write (const void* data, size_t size) override
        {
            written += static_cast<juce::int64> (size);
            return writeChunk (out, "IDAT", data, size);
        }

        void flush() override {}
        bool setPosition (juce::int64) override { return false; }
        juce::int64 getPosition() override { return written; }

    private:
        juce::OutputStream& out;
        juce::int64 written = 0;
    };
}

bool writePng (const juce::Image& anyImage, juce::OutputStream& out)
{
    const auto image = anyImage.convertedToFormat (juce::Image::RGB); // shares an RGB image
    const auto width = image.getWidth();
    const auto height = image.getHeight();

    static const uint8_t signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

    // Size, 8 bits per channel, colour type RGB, deflate, no filters, no interlace.
    const auto w = static_cast<uint32_t> (width), h = static_cast<uint32_t> (height);
    const uint8_t header[13] = { uint8_t (w >> 24), uint8_t (w >> 16), uint8_t (w >> 8), uint8_t (w),
                                 uint8_t (h >> 24), uint8_t (h >> 16), uint8_t (h >> 8), uint8_t (h),
                                 8, 2, 0, 0, 0 };

    if (! (out.write (signature, sizeof (signature)) && writeChunk (out, "IHDR", header, sizeof (header))))
        return false;

    {
        ImageDataChunks chunks (out);
        juce::GZIPCompressorOutputStream zlib (chunks, compressionLevel);

        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        std::vector<uint8_t> row (1 + 3 * static_cast<size_t> (width)); // filter type 0 first

        for (int y = 0; y < height; ++y)
        {
            auto* rgb = row.data() + 1;
            const auto* line = pixels.getLinePointer (y);
            for (int x = 0; x < width; ++x)
            {
                const auto& pixel = *reinterpret_cast<const juce::PixelRGB*> (line + x * pixels.pixelStride);
                *rgb++ = pixel.getRed();
                *rgb++ = pixel.getGreen();
                *rgb++ = pixel.getBlue();
            }

            if (! zlib.write (row.data(), row.size()))
                return false;
        }

        zlib.flush();
    }

    return writeChunk (out, "IEND", nullptr, 0);
}

} // namespace scrivola
