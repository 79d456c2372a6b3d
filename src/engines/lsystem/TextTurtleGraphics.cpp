#include "engines/lsystem/TextTurtleGraphics.h"

#include "core/FileReplacement.h"
#include "core/Runner.h"
#include "engines/lsystem/PngWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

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

    bool isCommand (wchar_t character)
    {
        return juce::String ("+-|<>[]").containsChar (static_cast<juce::juce_wchar> (character));
    }

    // Texts are shaped in pieces of about this many characters, ended at a space where
    // one is near, so that a long drawing is laid out in parts of bounded size.
    constexpr size_t pieceLength = 1000;

    size_t pieceEnd (const std::u32string& letters, size_t start)
    {
        const size_t end = std::min (letters.size(), start + pieceLength);
        if (end == letters.size())
            return end;
        for (size_t i = end; i > start + pieceLength / 2; --i)
            if (letters[i - 1] == U' ')
                return i;
        return end;
    }

    // A character JUCE's strings can hold: surrogates and numbers beyond Unicode are replaced.
    char32_t validCharacter (wchar_t character)
    {
        const auto c = static_cast<char32_t> (character);
        return (c >= 0xd800 && c < 0xe000) || c > 0x10ffff || c == 0 ? U'\ufffd' : c;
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
            {
                const auto line = layOutLine (juce::String::charToString (static_cast<juce::juce_wchar> (validCharacter (character))));
                Cluster cluster = line->glyphs;
                for (auto& glyph : cluster)
                    glyph.x -= line->width * 0.5f;
                steps.emPerHeight = line->emPerHeight;
                step (g, &cluster, true);
            }
            else
            {
                step (g, nullptr, false);
            }
            break;
    }
}

void TextTurtleGraphics::step (juce::Graphics& g, const Cluster* cluster, bool drawing)
{
    if (drawing && cluster != nullptr)
        drawCluster (g, *cluster);
    ++glyphCount;
    largestSize = std::max (largestSize, size);

    x += std::cos (heading) * size;
    y += std::sin (heading) * size;
    minX = std::min (minX, x - size);
    minY = std::min (minY, y - size);
    maxX = std::max (maxX, x + size);
    maxY = std::max (maxY, y + size);
}

void TextTurtleGraphics::turn (float angle)
{
    // A factor drawn from [1 - deviation, 1 + deviation), anew for every turn.
    const auto factor = 1.0f + static_cast<float> (2.0 * random.nextUnit() - 1.0) * turnDeviation;
    heading += angle * factor;
}

void TextTurtleGraphics::drawCluster (juce::Graphics& g, const Cluster& cluster)
{
    // The cluster is turned about the turtle, moved there and scaled into the area;
    // its baseline passes through the turtle's position, its advance centred on it.
    const auto transform = juce::AffineTransform::rotation (heading)
                               .translated (x + offsetX, y + offsetY)
                               .scaled (scale);

    // A path that grew beyond the range of floats cannot be drawn.
    if (cluster.empty() || ! (std::isfinite (transform.getTranslationX()) && std::isfinite (transform.getTranslationY())
                              && std::isfinite (size * scale)))
        return;

    g.saveState();
    g.addTransform (transform);
    drawGlyphs (g, cluster, size * steps.emPerHeight);
    g.restoreState();
}

const TextTurtleGraphics::Steps& TextTurtleGraphics::stepsFor (const std::wstring& text)
{
    if (text == steps.text && ! steps.clusterAt.empty())
        return steps;

    steps = {};
    steps.text = text;
    steps.clusterAt.assign (text.size(), Steps::command);

    // The letters: the text without its commands, each with its place in the text.
    std::u32string letters;
    std::vector<size_t> placeOf;
    for (size_t i = 0; i < text.size(); ++i)
        if (! isCommand (text[i]))
        {
            letters.push_back (validCharacter (text[i]));
            placeOf.push_back (i);
        }

    steps.emPerHeight = layOutLine ({})->emPerHeight;
    for (size_t start = 0; start < letters.size();)
    {
        const size_t end = pieceEnd (letters, start);
        const auto piece = juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (letters.data() + start)), end - start);
        const auto line = layOutLine (piece);
        const auto& starts = line->clusterStarts; // bytes, ending with the text's length

        // The letter each byte of the piece's UTF-8 belongs to.
        std::vector<size_t> letterAtByte;
        for (size_t i = start; i < end; ++i)
            letterAtByte.insert (letterAtByte.end(), juce::CharPointer_UTF8::getBytesRequiredFor (static_cast<juce::juce_wchar> (letters[i])), i);
        if (letterAtByte.size() != line->text.size())
            return steps; // not the text shaped: draw nothing rather than the wrong glyphs

        // Each cluster's glyphs, and the middle of its advance on the line.
        const size_t first = steps.clusters.size();
        const size_t count = starts.size() - 1;
        steps.clusters.resize (first + count);
        std::vector<float> left (count, std::numeric_limits<float>::max()), right (count, std::numeric_limits<float>::lowest());
        auto toDraw = line->glyphs.begin(); // one for each glyph of the runs
        for (const auto& run : line->runs)
            for (const auto& glyph : run.glyphs)
            {
                const auto c = (size_t) (std::upper_bound (starts.begin(), starts.end(), glyph.cluster) - starts.begin()) - 1;
                steps.clusters[first + c].push_back (*toDraw++);
                left[c] = std::min (left[c], glyph.x);
                right[c] = std::max (right[c], glyph.x + glyph.advance);
            }
        std::vector<float> middle (count);
        for (size_t c = 0; c < count; ++c)
        {
            middle[c] = steps.clusters[first + c].empty() ? (c > 0 ? middle[c - 1] : 0.0f) : (left[c] + right[c]) * 0.5f;
            for (auto& glyph : steps.clusters[first + c])
                glyph.x -= middle[c];
        }

        // Between two commands, the steps draw the clusters in their visual order.
        const auto firstLetterOf = [&] (size_t c) { return letterAtByte[(size_t) starts[c]]; };
        const auto lastLetterOf = [&] (size_t c) { return letterAtByte[(size_t) starts[c + 1] - 1]; };
        for (size_t c = 0; c < count;)
        {
            size_t segmentEnd = c + 1;
            while (segmentEnd < count && placeOf[firstLetterOf (segmentEnd)] == placeOf[lastLetterOf (segmentEnd - 1)] + 1)
                ++segmentEnd;
            std::vector<size_t> visual (segmentEnd - c);
            std::iota (visual.begin(), visual.end(), c);
            std::stable_sort (visual.begin(), visual.end(), [&] (size_t a, size_t b) { return middle[a] < middle[b]; });
            for (size_t k = c; k < segmentEnd; ++k)
            {
                steps.clusterAt[placeOf[firstLetterOf (k)]] = (int) (first + visual[k - c]);
                for (size_t letter = firstLetterOf (k) + 1; letter <= lastLetterOf (k); ++letter)
                    steps.clusterAt[placeOf[letter]] = Steps::inside;
            }
            c = segmentEnd;
        }
        start = end;
    }
    return steps;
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
    const auto& walkSteps = stepsFor (text);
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
        const int cluster = walkSteps.clusterAt[i];
        if (cluster == Steps::command)
            interpretCharacter (g, text[i], drawing);
        else if (cluster != Steps::inside)
            step (g, &walkSteps.clusters[(size_t) cluster], drawing);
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
