/*
 * Records what a juce::Graphics draws as vector marks and hands the recording to the SVG and PDF
 * writers. VectorDrawing owns a Recording, a RecordingContext that fills it, and a Graphics over
 * that context. Each fill and glyph drawn through the Graphics becomes a VectorMark with its
 * colour and transform to the page, and each glyph's font is entered once in the recording's font
 * list. The context keeps a stack of states (transform, clip box, colour, layer opacity, font)
 * that saveState and restoreState push and pop. write refuses a page with no size, then writes
 * through replaceFile with writeSvg or writePdf.
 */
#include "platform/VectorDrawing.h"

#include "core/FileReplacement.h"
#include "platform/TextLayout.h"
#include "platform/VectorRecording.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace scrivola
{

namespace
{
    /** A graphics context that keeps what is drawn instead of painting it. */
    class RecordingContext : public juce::LowLevelGraphicsContext,
                             public ShapedTextRecorder
    {
    public:
        explicit RecordingContext (VectorDrawing::Recording& recordingToFill)
            : recording (recordingToFill)
        {
            // The stack starts with one state that restoreState never pops, so state() always has
            // an element to return.
            states.emplace_back();
            // The clip starts as the whole page, in page coordinates.
            state().clip = { 0, 0, recording.width, recording.height };
        }

        bool isVectorDevice() const override { return true; }

        void setOrigin (juce::Point<int> origin) override
        {
            addTransform (juce::AffineTransform::translation (origin.toFloat()));
        }

        void addTransform (const juce::AffineTransform& transform) override
        {
            // The new transform acts first and the one already set after it, so that an offset
            // given inside a component is taken in that component's coordinates.
            state().transform = transform.followedBy (state().transform);
        }

        float getPhysicalPixelScaleFactor() override
        {
            // The scale's geometric mean: a transform scaling x by 2 and y by 8 has determinant 16
            // and gives 4.
            return std::sqrt (std::abs (state().transform.getDeterminant()));
        }

        // The clip is kept as a box on the page: it answers the drawing code's questions
        // about what is visible. The page itself clips what is written.
        bool clipToRectangle (const juce::Rectangle<int>& area) override
        {
            // The area's transformed bounds are intersected, so under a rotation the clip grows to
            // the box that contains the turned rectangle.
            state().clip = state().clip.getIntersection (toPage (area.toFloat()));
            return ! isClipEmpty();
        }

        bool clipToRectangleList (const juce::RectangleList<int>& areas) override
        {
            // Only the list's bounds are kept, so the clip may cover more than the list's
            // rectangles.
            return clipToRectangle (areas.getBounds());
        }

        void excludeClipRectangle (const juce::Rectangle<int>&) override {}

        void clipToPath (const juce::Path& path, const juce::AffineTransform& transform) override
        {
            // A path clips to the whole-pixel box around its transformed bounds.
            clipToRectangle (path.getBoundsTransformed (transform).getSmallestIntegerContainer());
        }

        void clipToImageAlpha (const juce::Image& image, const juce::AffineTransform& transform) override
        {
            clipToRectangle (image.getBounds().toFloat().transformedBy (transform).getSmallestIntegerContainer());
        }

        bool clipRegionIntersects (const juce::Rectangle<int>& area) override
        {
            return getClipBounds().intersects (area);
        }

        juce::Rectangle<int> getClipBounds() const override
        {
            // The page box mapped back through the inverse transform, so the answer is in the
            // coordinates the caller is drawing in.
            return state().clip.toFloat().transformedBy (state().transform.inverted()).getSmallestIntegerContainer();
        }

        bool isClipEmpty() const override { return state().clip.isEmpty(); }

        void saveState() override { states.push_back (state()); }

        void restoreState() override
        {
            // An unmatched restore leaves the base state in place.
            if (states.size() > 1)
                states.pop_back();
        }

        void beginTransparencyLayer (float opacity) override
        {
            saveState();
            // Nested layers multiply: 0.5 inside 0.5 gives 0.25, folded into each mark's alpha by
            // newMark.
            state().layerOpacity *= opacity;
        }

        void endTransparencyLayer() override { restoreState(); }

        void setFill (const juce::FillType& fill) override
        {
            // A gradient fill is recorded as its colour at position 0.
            state().colour = fill.isGradient() ? fill.gradient->getColourAtPosition (0.0) : fill.colour;
        }

        // As in JUCE's own renderers, the opacity replaces the fill colour's alpha.
        void setOpacity (float opacity) override { state().colour = state().colour.withAlpha (opacity); }

        void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}

        void fillRect (const juce::Rectangle<int>& area, bool) override { fillRect (area.toFloat()); }

        void fillRect (const juce::Rectangle<float>& area) override
        {
            // The rectangle stays in drawing coordinates; its transform goes with it, for the
            // writers to apply.
            auto mark = newMark (VectorMark::Kind::rectangle, state().transform);
            mark.rectangle = area;
            recording.marks.push_back (std::move (mark));
        }

        void fillRectList (const juce::RectangleList<float>& areas) override
        {
            for (const auto& area : areas)
                fillRect (area);
        }

        void fillPath (const juce::Path& path, const juce::AffineTransform& transform) override
        {
            // The path's own transform acts first, then the context's.
            auto mark = newMark (VectorMark::Kind::path, transform.followedBy (state().transform));
            mark.path = std::make_shared<const juce::Path> (path);
            recording.marks.push_back (std::move (mark));
        }

        // The app draws no images; a drawing with one leaves it out.
        void drawImage (const juce::Image&, const juce::AffineTransform&) override {}

        void drawLine (const juce::Line<float>& line) override
        {
            juce::Path path;
            // A line is recorded as a filled segment one unit wide.
            path.addLineSegment (line, 1.0f);
            fillPath (path, {});
        }

        void setFont (const juce::Font& newFont) override { state().font = newFont; }
        const juce::Font& getFont() override { return state().font; }

        void setNextGlyphText (std::string text) override { nextGlyphText = std::move (text); }

        void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
        {
            // JUCE's glyph numbers on this platform are the characters themselves, and a
            // character the font lacks comes as a space, which shows nothing. Shaped
            // text draws no glyphs for whitespace.
            const auto& font = state().font;
            const auto typeface = font.getTypefacePtr();
            if (typeface != lastTypeface)
            {
                lastTypeface = typeface;
                // Shaped typefaces come from the text layout; their glyph numbers are the font's
                // glyph indices, not characters.
                lastShaped = dynamic_cast<const ShapedTypeface*> (typeface.get()) != nullptr;
                lastFontIndex.reset();
            }
            const bool shaped = lastShaped;
            const auto character = static_cast<juce::juce_wchar> (glyphNumber);
            // The text for this glyph is taken and then cleared, so it never passes to a later
            // glyph, even when this one is skipped below.
            auto text = std::move (nextGlyphText);
            nextGlyphText.clear();
            // Whitespace of unshaped fonts is neither recorded nor counted in glyphCount; shaped
            // glyphs are all kept.
            if (! shaped && juce::CharacterFunctions::isWhitespace (character))
                return;

            const auto height = font.getHeight();
            // A glyph outline at height 1 is scaled to the font's height: height 14 with
            // horizontal scale 1 gives scale (14, 14), then the glyph's transform, then the
            // context's.
            auto mark = newMark (VectorMark::Kind::glyph,
                                 juce::AffineTransform::scale (height * font.getHorizontalScale(), height)
                                     .followedBy (transform)
                                     .followedBy (state().transform));
            mark.character = character;
            mark.shaped = shaped;
            mark.text = std::move (text);
            // Looked up only on the first glyph after a change of typeface.
            if (! lastFontIndex)
                lastFontIndex = indexOf (font, typeface);
            mark.font = *lastFontIndex;
            recording.marks.push_back (std::move (mark));
            ++recording.glyphCount;
        }

    private:
        struct State
        {
            juce::AffineTransform transform;
            juce::Rectangle<int> clip; // on the page
            juce::Colour colour = juce::Colours::black;
            float layerOpacity = 1.0f;
            juce::Font font;
        };

        State& state() { return states.back(); }
        const State& state() const { return states.back(); }

        juce::Rectangle<int> toPage (juce::Rectangle<float> area) const
        {
            return area.transformedBy (state().transform).getSmallestIntegerContainer();
        }

        VectorMark newMark (VectorMark::Kind kind, const juce::AffineTransform& transform) const
        {
            VectorMark mark;
            mark.kind = kind;
            // The layer opacity is folded into the colour's alpha here, once for every mark.
            mark.colour = state().colour.withMultipliedAlpha (state().layerOpacity);
            mark.transform = transform;
            return mark;
        }

        size_t indexOf (const juce::Font& font, const juce::Typeface::Ptr& typeface)
        {
            // Fonts are matched by typeface pointer, in a linear search over the recording's
            // fonts.
            for (size_t i = 0; i < recording.fonts.size(); ++i)
                if (recording.fonts[i].getTypefacePtr() == typeface)
                    return i;

            // Stored at height 1: each mark's transform carries its size.
            recording.fonts.push_back (font.withHeight (1.0f));
            return recording.fonts.size() - 1;
        }

        VectorDrawing::Recording& recording;
        std::vector<State> states;

        // The typeface of the last glyph, whether it is shaped and its index in the
        // recording: glyphs mostly follow others of their typeface, and finding these
        // anew would cost more than the rest of a glyph. Held, so that its address
        // cannot come back as another typeface's.
        juce::Typeface::Ptr lastTypeface;
        bool lastShaped = false;
        std::optional<size_t> lastFontIndex; // none until a glyph of the typeface is recorded
        std::string nextGlyphText;
    };
}

double pdfPointsPerPixel (int width, int height)
{
    constexpr double pointsPerInch = 72.0, pixelsPerInch = 96.0, a4LongSide = 842.0;
    const auto longSide = std::max (width, height);
    // Worked example: 800 x 600 gives min (0.75, 842 / 800 = 1.0525) = 0.75; 10,000 x 5,000 gives
    // 0.0842. A page with no size gives 0.75.
    return std::min (pointsPerInch / pixelsPerInch, longSide > 0 ? a4LongSide / longSide : 1.0);
}

std::optional<VectorFormat> vectorFormatOf (const std::string& path)
{
    // The path's bytes, as they came: a name need not be UTF-8.
    const auto endsWith = [&] (const std::string& extension)
    {
        // Case-insensitive against a lower-case extension, so "Map.SVG" is SVG; a name that is
        // only ".svg" has no name before it and names no format.
        return path.size() > extension.size()
            && std::equal (extension.rbegin(), extension.rend(), path.rbegin(),
                           [] (char lower, char given) { return lower == std::tolower ((unsigned char) given); });
    };
    if (endsWith (".svg"))
        return VectorFormat::svg;
    if (endsWith (".pdf"))
        return VectorFormat::pdf;
    return std::nullopt;
}

//==============================================================================
VectorDrawing::VectorDrawing (int width, int height)
    : recording (std::make_unique<Recording>())
{
    // Negative sizes become 0, which write then refuses.
    recording->width = std::max (0, width);
    recording->height = std::max (0, height);
    // The context refers to the recording and the Graphics to the context; the members are
    // destroyed in reverse order, so neither outlives what it refers to.
    context = std::make_unique<RecordingContext> (*recording);
    graphics = std::make_unique<juce::Graphics> (*context);
}

VectorDrawing::~VectorDrawing() = default;

juce::Graphics& VectorDrawing::getGraphics() { return *graphics; }
int VectorDrawing::getWidth() const { return recording->width; }
int VectorDrawing::getHeight() const { return recording->height; }
int VectorDrawing::getGlyphCount() const { return recording->glyphCount; }

std::vector<VectorDrawing::DrawnGlyph> VectorDrawing::getGlyphs() const
{
    std::vector<DrawnGlyph> glyphs;
    for (const auto& mark : recording->marks)
        if (mark.kind == VectorMark::Kind::glyph)
            glyphs.push_back ({ recording->fonts[mark.font].getTypefacePtr(), static_cast<int> (mark.character) });
    return glyphs;
}

void VectorDrawing::setPdfKeywords (std::string keywords)
{
    recording->pdfKeywords = std::move (keywords);
}

juce::Result VectorDrawing::write (const std::string& path, VectorFormat format, GlyphStyle glyphs) const
{
    // Checked before replaceFile, so an existing file is never touched for an empty page.
    if (recording->width < 1 || recording->height < 1)
        return juce::Result::fail (cannotWrite (path, "the drawing has no size"));

    return replaceFile (path, [&] (juce::OutputStream& out)
    {
        const auto written = format == VectorFormat::svg ? writeSvg (*recording, glyphs, out)
                                                         : writePdf (*recording, glyphs, out);
        // The writer's error is given with the path; a success passes through unchanged.
        return written.failed() ? juce::Result::fail (cannotWrite (path, written.getErrorMessage().toStdString()))
                                : written;
    });
}

} // namespace scrivola
