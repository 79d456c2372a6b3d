// SVG and PDF drawings: the turtle's glyphs as text and as outlines, read back by
// parsing the SVG, by pdftotext, and by rendering both to pixels (rsvg-convert,
// pdftocairo) to compare with the PNG export.
#include "engines/program/ProgramTestSupport.h"
#include "engines/lsystem/TextTurtleGraphics.h"
#include "modes/LSystemRunner.h"
#include "platform/VectorDrawing.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>

using scrivola::GlyphStyle;
using scrivola::VectorFormat;

namespace
{

std::string quoted (const juce::File& file)
{
    // Hands the full path to the global quoted helper for the shell command lines below.
    return ::quoted (file.getFullPathName().toStdString());
}

/** A small drawing: turns of 90° and -45°, a branch, and a glyph that XML escapes. */
const std::wstring drawingText = L"ab+c[-d<e]f&";
// The characters of drawingText that are not turtle commands, in the order the turtle draws them.
const std::wstring drawnGlyphs = L"abcdef&";

// A temporary folder for the files, and a runner turning by 90° with no deviation, so every export
// of drawingText walks the same path.
struct Exports
{
    Exports()
    {
        // createTempFile gives only an unused name, which is made a folder here.
        folder.createDirectory();
        runner.numberParameters["angle"] = 90;
        runner.numberParameters["angleDeviation"] = 0;
    }

    juce::File write (const juce::String& name, GlyphStyle glyphs = GlyphStyle::text)
    {
        const auto file = folder.getChildFile (name);
        // EXPECT rather than ASSERT, so the file is returned either way and the caller's own
        // checks then fail on it.
        const auto written = runner.writeDrawing (drawingText, file.getFullPathName().toStdString(), glyphs);
        EXPECT_TRUE (written.wasOk()) << written.getErrorMessage();
        return file;
    }

    /** The SVG or PDF file rendered at the given size, a tenth of its size in pixels. */
    juce::Image renderTenth (const juce::File& file, juce::Rectangle<int> tenth)
    {
        const auto png = folder.getChildFile (file.getFileName() + ".png");
        // rsvg-convert zooms the SVG by 0.1; the first test checks that its width and height equal
        // the export's pixel size. A PDF page is sized in points, so pdftocairo is told the exact
        // tenth size. pdftocairo adds ".png" to the root it is given, hence the extension taken
        // off.
        if (file.hasFileExtension ("svg"))
            readCommand ("rsvg-convert -b white -z 0.1 " + quoted (file) + " -o " + quoted (png));
        else
            readCommand ("pdftocairo -png -scale-to-x " + std::to_string (tenth.getWidth()) + " -scale-to-y "
                         + std::to_string (tenth.getHeight()) + " -singlefile " + quoted (file) + " " + quoted (png.withFileExtension ({})));
        // Converted to RGB so that compare can step three bytes per pixel.
        return juce::ImageFileFormat::loadFrom (png).convertedToFormat (juce::Image::RGB);
    }

    /** The PNG export's image at a tenth of its size, each pixel the mean of ten by ten. */
    juce::Image exportImageTenth()
    {
        juce::Image image;
        EXPECT_TRUE (runner.getGraphics().renderImage (&runner, drawingText, image).wasOk());
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        // Sides round up, so a last partial block still gets a pixel: a width of 196 gives 20.
        juce::Image tenth (juce::Image::RGB, (image.getWidth() + 9) / 10, (image.getHeight() + 9) / 10, true);
        for (int y = 0; y < tenth.getHeight(); ++y)
            for (int x = 0; x < tenth.getWidth(); ++x)
            {
                int sum = 0, count = 0;
                // Blocks at the right and bottom edges may be smaller than ten by ten, so count
                // holds how many pixels were actually summed.
                for (int sy = y * 10; sy < std::min (y * 10 + 10, image.getHeight()); ++sy)
                    for (int sx = x * 10; sx < std::min (x * 10 + 10, image.getWidth()); ++sx, ++count)
                        sum += pixels.getPixelPointer (sx, sy)[juce::PixelRGB::indexG];
                // The mean green value scaled to 0..1, with green standing for the grey as in
                // compare.
                tenth.setPixelAt (x, y, juce::Colour::greyLevel (static_cast<float> (sum) / (255.0f * static_cast<float> (count))));
            }
        return tenth;
    }

    // Removes the folder and every file the test wrote into it.
    ~Exports() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::createTempFile ("vector-drawing");
    scrivola::LSystemRunner runner;
};

struct Difference
{
    double meanGrey = 0;      // mean absolute difference, 0..255
    double farPixels = 0;     // fraction of pixels more than half the range apart
};

// Both images must have the same size and be RGB; callers assert the size first.
Difference compare (const juce::Image& a, const juce::Image& b)
{
    // Green stands for the grey: the drawings are black on white.
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    double sum = 0, far = 0;
    for (int y = 0; y < a.getHeight(); ++y)
    {
        const auto* rowA = pa.getLinePointer (y) + juce::PixelRGB::indexG;
        const auto* rowB = pb.getLinePointer (y) + juce::PixelRGB::indexG;
        // Three bytes per RGB pixel, so x runs over the row's bytes in steps of 3, with the row
        // pointers already on green.
        for (int x = 0; x < a.getWidth() * 3; x += 3)
        {
            // The bytes are promoted to int, so the difference may go negative before abs.
            const auto d = std::abs (rowA[x] - rowB[x]);
            sum += d;
            far += d > 128 ? 1 : 0;
        }
    }
    // Both results are averages over every pixel: a mean grey of 0.5 is half a level, out of 255,
    // per pixel.
    const double count = static_cast<double> (a.getWidth()) * a.getHeight();
    return { sum / count, far / count };
}

/** The rotation in degrees of each <text> or <use> element's transform, in order. */
struct SvgGlyph
{
    juce::String text;
    double degrees = 0;
};

std::vector<SvgGlyph> glyphsOf (const juce::XmlElement& svg)
{
    std::vector<SvgGlyph> glyphs;
    // Only elements directly inside a top-level <g> are read, and among them only <text> and
    // <use>.
    for (const auto* group : svg.getChildWithTagNameIterator ("g"))
        for (const auto* element : group->getChildIterator())
        {
            if (! element->hasTagName ("text") && ! element->hasTagName ("use"))
                continue;
            // A transform of the form matrix(a b c d e f) leaves "a b c d e f", which is split at
            // spaces.
            const auto matrix = element->getStringAttribute ("transform").fromFirstOccurrenceOf ("(", false, false)
                                    .upToFirstOccurrenceOf (")", false, false);
            const auto values = juce::StringArray::fromTokens (matrix, " ", {});
            // atan2 of b and a gives the rotation; for example, matrix(0 1 -1 0 e f) gives
            // atan2(1, 0) = 90°.
            glyphs.push_back ({ element->getAllSubText(), std::atan2 (values[1].getDoubleValue(), values[0].getDoubleValue()) * 180.0 / juce::MathConstants<double>::pi });
        }
    return glyphs;
}

} // namespace

TEST (VectorDrawing, SvgHoldsEachGlyphAsTextTurnedAsTheTurtleHeads)
{
    Exports exports;
    const auto svg = juce::parseXML (exports.write ("drawing.svg"));
    ASSERT_NE (svg, nullptr);
    juce::Image png;
    ASSERT_TRUE (exports.runner.getGraphics().renderImage (&exports.runner, drawingText, png).wasOk());
    // The SVG's size equals the pixel size of the PNG export of the same text.
    EXPECT_EQ (svg->getIntAttribute ("width"), png.getWidth());
    EXPECT_EQ (svg->getIntAttribute ("height"), png.getHeight());

    const auto glyphs = glyphsOf (*svg);
    ASSERT_EQ (glyphs.size(), drawnGlyphs.size());

    // The heading before each glyph: a and b ahead, c after a right turn, d after a
    // turn back, e at the same heading, f after the branch closed, & still so.
    const double headings[] = { 0, 0, 90, 0, 0, 90, 90 };
    for (size_t i = 0; i < glyphs.size(); ++i)
    {
        EXPECT_EQ (glyphs[i].text, juce::String::charToString (drawnGlyphs[i])) << i;
        EXPECT_NEAR (glyphs[i].degrees, headings[i], 0.01) << i;
    }
}

TEST (VectorDrawing, OutlinesUseOneShapePerGlyphAndNoText)
{
    Exports exports;
    const auto svg = juce::parseXML (exports.write ("outlines.svg", GlyphStyle::outlines));
    ASSERT_NE (svg, nullptr);

    const auto glyphs = glyphsOf (*svg);
    EXPECT_EQ (glyphs.size(), drawnGlyphs.size());
    // Seven drawn glyphs and seven definitions in defs.
    EXPECT_EQ (svg->getChildByName ("defs")->getNumChildElements(), static_cast<int> (drawnGlyphs.size()));
    // Index 2 is c, drawn after the right turn.
    EXPECT_NEAR (glyphs[2].degrees, 90.0, 0.01);
    // Written again to read the raw file, whose text must contain no <text element.
    EXPECT_FALSE (exports.write ("outlines.svg", GlyphStyle::outlines).loadFileAsString().contains ("<text"));
}

TEST (VectorDrawing, PdfHoldsTheTextOnlyInTextMode)
{
    Exports exports;
    const auto text = readCommand ("pdftotext " + quoted (exports.write ("text.pdf")) + " -");
    // Each glyph is a single ASCII character, so it is searched for as one byte; the ampersand
    // must come out as itself.
    for (const auto glyph : drawnGlyphs)
        EXPECT_NE (text.find (static_cast<char> (glyph)), std::string::npos) << static_cast<char> (glyph);

    const auto outlines = readCommand ("pdftotext " + quoted (exports.write ("outlines.pdf", GlyphStyle::outlines)) + " -");
    // With outlines, pdftotext finds nothing but whitespace.
    EXPECT_EQ (juce::String (outlines).trim(), "");
}

TEST (VectorDrawing, RenderedFilesMatchThePngExport)
{
    Exports exports;
    const auto png = exports.exportImageTenth();

    // Both formats in both glyph styles, each rendered to the tenth size and compared with the
    // same tenth of the PNG.
    for (const auto& [name, glyphs] : { std::pair { "text.svg", GlyphStyle::text }, std::pair { "outlines.svg", GlyphStyle::outlines },
                                        std::pair { "text.pdf", GlyphStyle::text }, std::pair { "outlines.pdf", GlyphStyle::outlines } })
    {
        const auto rendered = exports.renderTenth (exports.write (name, glyphs), png.getBounds());
        ASSERT_EQ (rendered.getBounds(), png.getBounds()) << name;

        // Anti-aliasing and hinting differ between renderers at the glyphs' edges only.
        const auto difference = compare (png, rendered);
        // Under half a grey level on average, and fewer than one pixel in a thousand more than
        // half the range apart.
        EXPECT_LT (difference.meanGrey, 0.5) << name;
        EXPECT_LT (difference.farPixels, 0.001) << name;
    }

    // The check sees a drawing that differs: the same glyphs turned the other way.
    exports.runner.numberParameters["angle"] = -90;
    // An angle of -90 mirrors the path, whose box keeps its size, so this render can be compared
    // pixel by pixel.
    const auto turned = exports.renderTenth (exports.write ("turned.svg"), png.getBounds());
    ASSERT_EQ (turned.getBounds(), png.getBounds());
    // A mean more than ten times the allowance above shows that compare does detect a changed
    // drawing.
    EXPECT_GT (compare (png, turned).meanGrey, 5.0);
}

TEST (VectorDrawing, BothFilesKeepColoursAndOpacityAsDrawn)
{
    // Red, then half-transparent blue over it, then opaque black again: the opacity
    // must come and go with the colours.
    scrivola::VectorDrawing drawing (100, 100);
    auto& g = drawing.getGraphics();
    // An opaque white background, so blended colours can be predicted.
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::red);
    g.fillRect (10, 10, 40, 40);
    g.setColour (juce::Colours::blue.withAlpha (0.5f));
    g.fillRect (30, 30, 40, 40);
    g.setColour (juce::Colours::black);
    g.fillRect (80, 80, 10, 10);

    struct Spot { int x, y; juce::Colour colour; };
    // Where half-transparent blue lies over red, red and blue each come to about half of 255; over
    // white, blue stays full while red and green halve. (5, 95) is the white background.
    const Spot spots[] = { { 20, 20, juce::Colours::red }, { 40, 40, juce::Colour (128, 0, 127) },
                           { 60, 60, juce::Colour (127, 127, 255) }, { 85, 85, juce::Colours::black },
                           { 5, 95, juce::Colours::white } };

    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    for (const auto glyphs : { GlyphStyle::text, GlyphStyle::outlines })
    {
        // The same file names are overwritten for the second glyph style.
        const auto pdf = folder.getFile().getChildFile ("colours.pdf");
        ASSERT_TRUE (drawing.write (pdf.getFullPathName().toStdString(), VectorFormat::pdf, glyphs).wasOk());
        const auto png = folder.getFile().getChildFile ("colours");
        // -scale-to 100 makes the page's longer side 100 pixels, the drawing's own size, so the
        // spots keep their coordinates.
        readCommand ("pdftocairo -png -scale-to 100 -singlefile " + quoted (pdf) + " " + quoted (png));
        const auto rendered = juce::ImageFileFormat::loadFrom (png.withFileExtension ("png"));
        ASSERT_EQ (rendered.getWidth(), 100);

        for (const auto& spot : spots)
        {
            const auto pixel = rendered.getPixelAt (spot.x, spot.y);
            // Two levels allow for rounding in the blend and in the renderer.
            EXPECT_NEAR (pixel.getRed(), spot.colour.getRed(), 2) << spot.x << ", " << spot.y;
            EXPECT_NEAR (pixel.getGreen(), spot.colour.getGreen(), 2) << spot.x << ", " << spot.y;
            EXPECT_NEAR (pixel.getBlue(), spot.colour.getBlue(), 2) << spot.x << ", " << spot.y;
        }
    }
}

TEST (VectorDrawing, FailuresLeaveNoFileAndKeepAnExistingOne)
{
    Exports exports;
    const auto target = exports.folder.getChildFile ("kept.svg");
    ASSERT_TRUE (target.replaceWithText ("old"));

    // A drawing of zero width cannot be written, and the failure must leave the old content in
    // place.
    scrivola::VectorDrawing empty (0, 10);
    EXPECT_TRUE (empty.write (target.getFullPathName().toStdString(), VectorFormat::svg, GlyphStyle::text).failed());
    EXPECT_EQ (target.loadFileAsString(), "old");

    scrivola::VectorDrawing drawing (10, 10);
    const auto folderTarget = exports.folder.getChildFile ("folder.pdf");
    ASSERT_TRUE (folderTarget.createDirectory());
    const auto refused = drawing.write (folderTarget.getFullPathName().toStdString(), VectorFormat::pdf, GlyphStyle::text);
    // A directory at the target path is refused with this message and left in place.
    EXPECT_TRUE (refused.getErrorMessage().contains ("not a regular file")) << refused.getErrorMessage();
    EXPECT_TRUE (folderTarget.isDirectory());

    const auto missingFolder = exports.folder.getChildFile ("missing/drawing.svg");
    EXPECT_TRUE (drawing.write (missingFolder.getFullPathName().toStdString(), VectorFormat::svg, GlyphStyle::text).getErrorMessage().startsWith ("cannot write"));

    // findFiles counts files only, so the directory folder.pdf is not counted.
    EXPECT_EQ (exports.folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1); // only kept.svg
}

TEST (VectorDrawing, KeepsColourOpacityAndShapes)
{
    scrivola::VectorDrawing drawing (100, 50);
    auto& g = drawing.getGraphics();
    g.fillAll (juce::Colours::white);
    // An alpha of 0x80 is 128 / 255 ≈ 0.50196, written to three decimals as 0.502.
    g.setColour (juce::Colour (0x80ff0000));
    g.fillRect (10, 10, 20, 20);
    g.setColour (juce::Colours::blue);
    // The translation shows up on the triangle as a matrix whose last two numbers are 50 and 0.
    g.addTransform (juce::AffineTransform::translation (50, 0));
    juce::Path triangle;
    triangle.addTriangle (0, 0, 10, 0, 0, 10);
    g.fillPath (triangle);

    juce::TemporaryFile file (".svg");
    ASSERT_TRUE (drawing.write (file.getFile().getFullPathName().toStdString(), VectorFormat::svg, GlyphStyle::text).wasOk());
    const auto svg = file.getFile().loadFileAsString();
    EXPECT_TRUE (svg.contains ("fill=\"#ff0000\" fill-opacity=\"0.502\"")) << svg;
    EXPECT_TRUE (svg.contains ("<rect x=\"10\" y=\"10\" width=\"20\" height=\"20\"/>")) << svg;
    EXPECT_TRUE (svg.contains ("fill=\"#0000ff\"")) << svg;
    EXPECT_TRUE (svg.contains ("matrix(1 0 0 1 50 0)")) << svg;
    // Rectangles and paths add no glyphs.
    EXPECT_EQ (drawing.getGlyphCount(), 0);
}

TEST (VectorDrawing, APdfPageHasThePrintedSizeOfItsPixelsAndFitsAnA4Side)
{
    // pageSize is the text pdfinfo prints for the page.
    struct Case { int width, height; const char* pageSize; };
    // A pixel is one ninety-sixth of an inch, so 100 pixels give 100 × 72 / 96 = 75 points. Pages
    // are scaled down so the longer side is at most 842 points. 10000 pixels would be 7500 points,
    // so the scale is 842 / 10000 and 8660 becomes 729.172. 1200 pixels would be 900 points, so
    // 400 becomes 400 × 842 / 1200 = 280.667.
    const Case cases[] = {
        { 100, 100, "75 x 75 pts" },             // a pixel at 96 dpi
        { 10000, 8660, "842 x 729.172 pts" },    // a drawing made for the largest PNG
        { 1200, 400, "842 x 280.667 pts" },
    };

    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    for (const auto& c : cases)
        for (const auto glyphs : { GlyphStyle::text, GlyphStyle::outlines })
        {
            scrivola::VectorDrawing drawing (c.width, c.height);
            // Text on the page, so both glyph styles have a glyph to write.
            drawing.getGraphics().drawText ("page", 0, 0, c.width, c.height, juce::Justification::centred);
            const auto pdf = folder.getFile().getChildFile ("page.pdf");
            ASSERT_TRUE (drawing.write (pdf.getFullPathName().toStdString(), VectorFormat::pdf, glyphs).wasOk());
            const auto info = juce::String (readCommand ("pdfinfo " + quoted (pdf)));
            // The value on pdfinfo's "Page size:" line, trimmed.
            EXPECT_EQ (info.fromFirstOccurrenceOf ("Page size:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim(),
                       c.pageSize) << c.width << " x " << c.height;
        }
}
