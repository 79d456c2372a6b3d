#include "engines/lsystem/PngWriter.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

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
    bool encode (png_structp png, png_infop info, const juce::Image::BitmapData& pixels, juce::OutputStream& out,
                 png_textp texts, int textCount)
    {
        if (setjmp (png_jmpbuf (png)) != 0)
            return false;

        png_set_write_fn (png, &out, writeToStream, flushStream);
        if (textCount > 0)
            png_set_text (png, info, texts, textCount);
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

bool writePng (const juce::Image& anyImage, juce::OutputStream& out, const PngText& texts)
{
    const auto image = anyImage.convertedToFormat (juce::Image::RGB); // shares an RGB image
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    jassert (pixels.pixelStride == 3);

    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, stopOnError, ignoreWarning);
    if (png == nullptr)
        return false;

    // libpng keeps pointers to these until the image is written.
    std::vector<png_text> chunks (texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
    {
        auto& chunk = chunks[i];
        const auto& [keyword, text] = texts[i];
        chunk.compression = keyword.rfind (compressedPngKeywordPrefix, 0) == 0 ? PNG_ITXT_COMPRESSION_zTXt : PNG_ITXT_COMPRESSION_NONE;
        chunk.key = const_cast<char*> (keyword.c_str());
        chunk.text = const_cast<char*> (text.c_str());
        chunk.itxt_length = text.size();
        chunk.lang = nullptr;
        chunk.lang_key = nullptr;
    }

    auto* info = png_create_info_struct (png);
    const bool written = info != nullptr && encode (png, info, pixels, out, chunks.data(), static_cast<int> (chunks.size()));

    png_destroy_write_struct (&png, &info);
    return written;
}

namespace
{
    void readFromStream (png_structp png, png_bytep data, png_size_t size)
    {
        auto* in = static_cast<juce::InputStream*> (png_get_io_ptr (png));
        if (in->read (data, size) != static_cast<int> (size))
            png_error (png, "the file ends early");
    }

    /** libpng reports a text chunk that it drops (damaged, or beyond the size limit)
        as a warning that starts with the chunk's name. */
    void noteDroppedText (png_structp png, png_const_charp message)
    {
        for (const char* name : { "tEXt", "zTXt", "iTXt" })
            if (std::strncmp (message, name, 4) == 0)
                *static_cast<bool*> (png_get_error_ptr (png)) = true;
    }

    // The most bytes one chunk may take: its text, and its keyword and language tags.
    constexpr size_t maxChunkBytes = maxPngTextBytes + 4096;

    /** libpng's allocations, refused beyond the largest chunk: libpng honours its
        chunk limit when it inflates a text, but allocates (and clears) the length
        that an uncompressed chunk claims, up to 2 GB, before reading it. */
    png_voidp allocateWithinLimit (png_structp, png_alloc_size_t size)
    {
        return size <= maxChunkBytes ? std::malloc (size) : nullptr;
    }

    void release (png_structp, png_voidp pointer)
    {
        std::free (pointer);
    }

    /** Reads the chunks up to the image data; holds no object with a destructor. */
    bool readInfo (png_structp png, png_infop info, juce::InputStream& in, png_textp* texts, int* count)
    {
        if (setjmp (png_jmpbuf (png)) != 0)
            return false;
        png_set_read_fn (png, &in, readFromStream);
        png_read_info (png, info);
        png_get_text (png, info, texts, count);
        return true;
    }
}

PngTextReading readPngText (juce::InputStream& in)
{
    constexpr size_t signatureSize = 8;
    png_byte signature[signatureSize] = {};
    if (! in.setPosition (0) || in.read (signature, signatureSize) != signatureSize
        || png_sig_cmp (signature, 0, signatureSize) != 0)
        return {};

    PngTextReading reading;
    auto* png = png_create_read_struct_2 (PNG_LIBPNG_VER_STRING, &reading.droppedText, stopOnError, noteDroppedText,
                                          nullptr, allocateWithinLimit, release);
    if (png == nullptr)
        return {};
    auto* info = png_create_info_struct (png);
    png_set_chunk_malloc_max (png, maxChunkBytes);

    png_textp texts = nullptr;
    int count = 0;
    png_set_sig_bytes (png, static_cast<int> (signatureSize));
    reading.isPng = info != nullptr && readInfo (png, info, in, &texts, &count);
    if (reading.isPng)
        for (int i = 0; i < count; ++i)
            reading.texts.emplace_back (texts[i].key, std::string (texts[i].text, texts[i].compression >= PNG_ITXT_COMPRESSION_NONE
                                                                                     ? texts[i].itxt_length : texts[i].text_length));

    png_destroy_read_struct (&png, &info, nullptr);
    return reading;
}

} // namespace scrivola
