#include "engines/lsystem/PngWriter.h"

#include <png.h>

#include <csetjmp>

namespace scrivola
{

namespace
{
    /** zlib's fastest level: the exported drawings are mostly white and compress
        well anyway, and the default level takes several times as long. */
    constexpr int compressionLevel = 1;

    // JUCE's RGB pixels are three bytes, in blue-green-red order on this platform;
    // libpng takes the rows as they are, swapping to red-green-blue itself.
    static_assert (sizeof (juce::PixelRGB) == 3, "RGB rows are handed to libpng unchanged");
    constexpr bool pixelsAreBlueFirst = juce::PixelRGB::indexB == 0;

    void writeToStream (png_structp png, png_bytep data, png_size_t size)
    {
        auto* out = static_cast<juce::OutputStream*> (png_get_io_ptr (png));
        if (! out->write (data, size))
            png_error (png, "the stream refused the data");
    }

    void flushStream (png_structp png)
    {
        static_cast<juce::OutputStream*> (png_get_io_ptr (png))->flush();
    }

    /** Keeps libpng's error messages off standard error: a failed write is
        reported through the return value. */
    void ignoreWarning (png_structp, png_const_charp) {}

    [[noreturn]] void stopOnError (png_structp png, png_const_charp)
    {
        png_longjmp (png, 1);
    }

    /** The part that libpng may leave by a long jump: it holds no object with a
        destructor, so nothing is skipped when an error jumps back here. */
    bool encode (png_structp png, png_infop info, const juce::Image::BitmapData& pixels, juce::OutputStream& out)
    {
        if (setjmp (png_jmpbuf (png)) != 0)
            return false;

        png_set_write_fn (png, &out, writeToStream, flushStream);
        png_set_IHDR (png, info, static_cast<png_uint_32> (pixels.width), static_cast<png_uint_32> (pixels.height),
                      8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_filter (png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level (png, compressionLevel);
        png_write_info (png, info);

        if (pixelsAreBlueFirst)
            png_set_bgr (png);

        for (int y = 0; y < pixels.height; ++y)
            png_write_row (png, pixels.getLinePointer (y));

        png_write_end (png, nullptr);
        return true;
    }
}

bool writePng (const juce::Image& anyImage, juce::OutputStream& out)
{
    const auto image = anyImage.convertedToFormat (juce::Image::RGB); // shares an RGB image
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    jassert (pixels.pixelStride == 3);

    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, stopOnError, ignoreWarning);
    if (png == nullptr)
        return false;

    auto* info = png_create_info_struct (png);
    const bool written = info != nullptr && encode (png, info, pixels, out);

    png_destroy_write_struct (&png, &info);
    return written;
}

} // namespace scrivola
