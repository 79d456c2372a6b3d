#include "engines/lsystem/TextTurtleGraphics.h"

#include "core/FileReplacement.h"
#include "core/Runner.h"
#include "engines/lsystem/PngWriter.h"

#include <algorithm>
#include <cmath>

namespace scrivola
{

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    /** Keeps a side scaled to exactly the limit from losing a pixel to rounding. */
    constexpr double roundingTolerance = 1e-6;

    double parameter (Runner* runner, const std::string& name)
    {
        return runner != nullptr ? runner->getNumberParameter (name, 0.0f) : 0.0;
    }
}

//==============================================================================
void TextTurtleGraphics::beginPass (Runner* runner, juce::Graphics& g, int width, int height,
                                    float passOffsetX, float passOffsetY, float passScale)
{
    turnAngle = static_cast<float> (parameter (runner, "angle") / 180.0 * juce::MathConstants<double>::pi);
    turnDeviation = static_cast<float> (parameter (runner, "angleDeviation"));

    g.setColour (juce::Colours::black);

    size = startSize;
    if (font == nullptr)
        font = std::make_shared<juce::Font> (juce::Font::getDefaultMonospacedFontName(), startSize, juce::Font::plain);
    g.setFont (*font);

    offsetX = passOffsetX;
    offsetY = passOffsetY;
    scale = passScale;

    x = static_cast<float> (width / 2);
    y = static_cast<float> (height / 2);
    heading = 0;

    minX = x - startSize;
    minY = y - startSize;
    maxX = x + startSize;
    maxY = y + startSize;

    glyphCount = 0;
    largestSize = 0;
    stack.clear();
}

void TextTurtleGraphics::interpretCharacter (juce::Graphics& g, wchar_t character, bool drawing)
{
    switch (character)
    {
        case L'+': turn (turnAngle); break;
        case L'-': turn (-turnAngle); break;
        case L'|': turn (pi); break;

        case L'<': size = std::max (size * shrinkFactor, minimumSize); break;
        case L'>': size /= shrinkFactor; break;

        case L'[': stack.push_back (getState()); break;

        case L']':
            if (! stack.empty())
            {
                const auto saved = stack.back();
                stack.pop_back();
                x = saved.x;
                y = saved.y;
                heading = saved.heading;
                size = saved.size;
            }
            break;

        default:
            if (drawing)
                drawGlyph (g, character);
            ++glyphCount;
            largestSize = std::max (largestSize, size);

            x += std::cos (heading) * size;
            y += std::sin (heading) * size;
            minX = std::min (minX, x - size);
            minY = std::min (minY, y - size);
            maxX = std::max (maxX, x + size);
            maxY = std::max (maxY, y + size);
            break;
    }
}

void TextTurtleGraphics::turn (float angle)
{
    // A factor drawn from [1 - deviation, 1 + deviation), anew for every turn.
    const auto factor = 1.0f + static_cast<float> (2.0 * random.nextUnit() - 1.0) * turnDeviation;
    heading += angle * factor;
}

void TextTurtleGraphics::drawGlyph (juce::Graphics& g, wchar_t character)
{
    // The glyph is turned about the turtle, moved there and scaled into the area;
    // its baseline passes through the turtle's position.
    const auto transform = juce::AffineTransform::rotation (heading)
                               .translated (x + offsetX, y + offsetY)
                               .scaled (scale);

    // A path that grew beyond the range of floats cannot be drawn.
    if (! (std::isfinite (transform.getTranslationX()) && std::isfinite (transform.getTranslationY())
           && std::isfinite (size * scale)))
        return;

    g.saveState();
    font->setHeight (size);
    g.setFont (*font);
    g.addTransform (transform);
    g.drawSingleLineText (juce::String::charToString (static_cast<juce::juce_wchar> (character)),
                          0, 0, juce::Justification::horizontallyCentred);
    g.restoreState();
}

juce::Point<float> TextTurtleGraphics::toArea (juce::Point<float> turtlePoint) const
{
    return { (turtlePoint.x + offsetX) * scale, (turtlePoint.y + offsetY) * scale };
}

void TextTurtleGraphics::measure (Runner* runner, juce::Graphics& g, int width, int height,
                                  const std::wstring& text)
{
    g.saveState();
    beginPass (runner, g, width, height, 0, 0, 1);
    walk (g, text, false);
    g.restoreState();
}

//==============================================================================
void TextTurtleGraphics::draw (Runner* runner, juce::Graphics& g, int width, int height,
                               const std::wstring& text, double /*milliseconds*/)
{
    // Both passes turn with the same draws, so that the path drawn is the path
    // measured and fitted, whatever the deviation.
    const auto drawsAtStart = random;
    measure (runner, g, width, height, text);
    random = drawsAtStart;

    const auto scaleToFit = fitScale (width, height);
    if (scaleToFit <= 0)
        return;

    const auto fitX = (static_cast<float> (width) - (maxX - minX) * scaleToFit) * 0.5f / scaleToFit - minX;
    const auto fitY = (static_cast<float> (height) - (maxY - minY) * scaleToFit) * 0.5f / scaleToFit - minY;
    if (std::isfinite (fitX) && std::isfinite (fitY))
    {
        g.saveState();
        beginPass (runner, g, width, height, fitX, fitY, scaleToFit);
        walk (g, text, true);
        g.restoreState();
    }
}

float TextTurtleGraphics::fitScale (int width, int height) const
{
    // The box always holds the square around the start, so it is never empty; an
    // empty area shows nothing, and a path beyond the range of floats has no fit.
    const auto scaleToFit = std::min (static_cast<float> (height) / (maxY - minY), static_cast<float> (width) / (maxX - minX));
    return scaleToFit > 0 && std::isfinite (scaleToFit) ? scaleToFit : 0.0f;
}

TextTurtleGraphics::Legibility TextTurtleGraphics::measureLegibility (Runner* runner, int width, int height,
                                                                      const std::wstring& text)
{
    const auto drawsAtStart = random;
    juce::Image scratch (juce::Image::RGB, 1, 1, false);
    juce::Graphics scratchGraphics (scratch);
    measure (runner, scratchGraphics, width, height, text);
    random = drawsAtStart;

    return { glyphCount, largestSize * fitScale (width, height) };
}

void TextTurtleGraphics::walk (juce::Graphics& g, const std::wstring& text, bool drawing)
{
    // A drawing made on a thread of its own ends early when that thread is asked to stop.
    constexpr size_t stopCheckInterval = 4096;

    const bool reports = drawing && onProgress != nullptr;
    stopped = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (i % stopCheckInterval == 0)
        {
            stopped = juce::Thread::currentThreadShouldExit() || (shouldStop != nullptr && shouldStop());
            if (stopped)
                return;
            if (reports)
                onProgress (static_cast<double> (i) / static_cast<double> (text.size()));
        }
        interpretCharacter (g, text[i], drawing);
    }
    if (reports)
        onProgress (1.0);
}

//==============================================================================
juce::Result TextTurtleGraphics::measureExport (Runner* runner, const std::wstring& text, int& exportWidth, int& exportHeight)
{
    // The drawing that follows walks the same path: it starts from the same draws.
    const auto drawsAtStart = random;
    juce::Image scratch (juce::Image::RGB, 1, 1, false);
    juce::Graphics scratchGraphics (scratch);
    measure (runner, scratchGraphics, 1, 1, text);
    random = drawsAtStart;

    const auto boxWidth = static_cast<double> (maxX - minX);
    const auto boxHeight = static_cast<double> (maxY - minY);

    if (! (std::isfinite (boxWidth) && std::isfinite (boxHeight)))
        return juce::Result::fail ("the drawing grows too large to be exported");

    // Ten pixels per unit, scaled down evenly so that no side exceeds the limit;
    // a very long, thin drawing keeps at least one pixel across.
    const auto w = pixelsPerUnit * boxWidth;
    const auto h = pixelsPerUnit * boxHeight;
    const auto k = std::min (std::min<double> (maxImageSide, w) / w, std::min<double> (maxImageSide, h) / h);
    exportWidth = std::max (1, static_cast<int> (w * k + roundingTolerance));
    exportHeight = std::max (1, static_cast<int> (h * k + roundingTolerance));
    return juce::Result::ok();
}

juce::Result TextTurtleGraphics::renderImage (Runner* runner, const std::wstring& text, juce::Image& image)
{
    int imageWidth = 0, imageHeight = 0;
    const auto measured = measureExport (runner, text, imageWidth, imageHeight);
    if (measured.failed())
        return measured;

    image = juce::Image (juce::Image::RGB, imageWidth, imageHeight, false); // filled white below
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    draw (runner, g, imageWidth, imageHeight, text, 0);

    return stopped ? juce::Result::fail (exportCancelled) : juce::Result::ok();
}

juce::Result TextTurtleGraphics::writeVector (Runner* runner, const std::wstring& text, const std::string& path,
                                              VectorFormat format, GlyphStyle glyphs)
{
    int width = 0, height = 0;
    const auto measured = measureExport (runner, text, width, height);
    if (measured.failed())
        return measured;

    VectorDrawing drawing (width, height);
    auto& g = drawing.getGraphics();
    g.fillAll (juce::Colours::white);
    draw (runner, g, width, height, text, 0);
    if (stopped || (shouldStop != nullptr && shouldStop()))
        return juce::Result::fail (exportCancelled);
    return drawing.write (path, format, glyphs);
}

juce::Result TextTurtleGraphics::writeImage (Runner* runner, const std::wstring& text, const std::string& path, const PngText& texts)
{
    // The file is opened before the drawing is rendered, so that a bad path fails at once.
    return replaceFile (path, [&] (juce::OutputStream& out)
    {
        juce::Image image;
        const auto rendered = renderImage (runner, text, image);
        if (rendered.failed())
            return rendered;

        if (! writePng (image, out, texts))
            return juce::Result::fail (cannotWrite (path, "the write failed"));
        return shouldStop != nullptr && shouldStop() ? juce::Result::fail (exportCancelled) : juce::Result::ok();
    });
}

} // namespace scrivola
