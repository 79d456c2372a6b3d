#include "engines/program/Scene.h"

#include "core/TextConversion.h"
#include "platform/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace scrivola
{

namespace
{
    // Colour values scale to 0..255 and keep their low byte; beyond the range of int
    // they are clamped first (NaN counts as 0), as converting them would be undefined.
    constexpr float intLimit = 2147483520.0f; // the largest float below 2^31

    juce::uint8 lowByte (float channel)
    {
        const float scaled = channel * 255.0f;
        const float clamped = scaled == scaled ? std::clamp (scaled, -intLimit, intLimit) : 0.0f;
        return static_cast<juce::uint8> (static_cast<int> (clamped) & 0xff);
    }

    // Where a line of the given width starts, for its alignment on the point.
    float startOf (TextAlignment alignment, float width)
    {
        switch (alignment)
        {
            case TextAlignment::left:  return 0.0f;
            case TextAlignment::right: return -width;
            default:                   return -width * 0.5f;
        }
    }

    // A node whose point lies farther than this from the drawing area's corner is not
    // drawn: no line of text reaches into view from there, and the renderer's integer
    // coordinates overflow not far beyond it. Nor are nodes drawn whose rotation or size
    // is not a finite number.
    constexpr float farthestPoint = 100000.0f;

    bool canDraw (float pointX, float pointY, float rotation, float size)
    {
        return std::abs (pointX) < farthestPoint && std::abs (pointY) < farthestPoint
            && std::isfinite (rotation) && std::isfinite (size) && size > 0.0f;
    }

    float radians (float degrees)
    {
        return degrees / 180.0f * juce::MathConstants<float>::pi;
    }
}

//==============================================================================
juce::Colour SceneColour::toScreenColour() const
{
    return juce::Colour (lowByte (red), lowByte (green), lowByte (blue), alpha);
}

juce::Colour SceneColour::toFrameColour() const
{
    return juce::Colour::fromFloatRGBA (red, green, blue, alpha);
}

//==============================================================================
void TextNode::update (float seconds)
{
    lifetime -= seconds;
}

void TextNode::draw (juce::Graphics& g, juce::Rectangle<int> area)
{
    drawOnScreen (g, area);
}

void TextNode::drawOnScreen (juce::Graphics& g, juce::Rectangle<int> area) const
{
    const float pointX = (x + 1.0f) * (float) area.getWidth() * 0.5f;
    const float pointY = (y + 1.0f) * (float) area.getHeight() * 0.5f;
    if (! canDraw (pointX, pointY, rotation, size))
        return;

    juce::Graphics::ScopedSaveState state (g);

    const float originX = (float) area.getX() + pointX;
    const float originY = (float) area.getY() + pointY;
    g.addTransform (juce::AffineTransform::rotation (radians (rotation)).translated (originX, originY));

    // The baseline runs through the point.
    const auto line = layOutLine (text);
    g.setColour (colour.toScreenColour());
    line->draw (g, size, startOf (alignment, line->getWidth (size)), 0.0f);
}

void TextNode::drawFrame (juce::Graphics& g, int width, int height)
{
    const float pointX = (x + 1.0f) * (float) width * 0.5f;
    const float pointY = (y + 1.0f) * (float) height * 0.5f;
    if (! canDraw (pointX, pointY, rotation, size))
        return;

    juce::Graphics::ScopedSaveState state (g);

    const auto line = layOutLine (text);
    if (! isMeasured)
    {
        juce::GlyphArrangement glyphs;
        line->addTo (glyphs, size, 0.0f, 0.0f);
        juce::Path ink;
        glyphs.createPath (ink);
        measuredWidth = line->getWidth (size);
        inkMiddle = ink.isEmpty() ? 0.0f : ink.getBounds().getCentreY();
        isMeasured = true;
    }

    // The frame's y axis points up, so a positive angle turns the text counterclockwise.
    g.addTransform (juce::AffineTransform::rotation (-radians (rotation)).translated (pointX, pointY));

    // Centred on the point in both directions: the line's advance width across, its ink up and down.
    g.setColour (colour.toFrameColour());
    line->draw (g, size, startOf (alignment, measuredWidth), -inkMiddle);
}

//==============================================================================
void Scene::age (float seconds)
{
    for (auto& node : nodes)
        node->update (seconds);

    nodes.erase (std::remove_if (nodes.begin(), nodes.end(), [] (const auto& node) { return node->isExpired(); }),
                 nodes.end());
}

int Scene::add (std::shared_ptr<Node> node)
{
    std::lock_guard<std::mutex> guard (lock);
    node->id = nextNodeId++;
    nodes.push_back (std::move (node));
    return nodes.back()->id;
}

void Scene::remove (int id)
{
    std::lock_guard<std::mutex> guard (lock);
    const auto found = std::find_if (nodes.begin(), nodes.end(), [id] (const auto& node) { return node->id == id; });
    if (found != nodes.end())
        nodes.erase (found);
}

void Scene::clear()
{
    std::lock_guard<std::mutex> guard (lock);
    nodes.clear();
}

void Scene::reset (SceneColour newBackground)
{
    std::lock_guard<std::mutex> guard (lock);
    nodes.clear();
    background = newBackground;
    hasBackground = true;
}

void Scene::setBackground (SceneColour newBackground)
{
    std::lock_guard<std::mutex> guard (lock);
    background = newBackground;
}

void Scene::update (float seconds)
{
    std::lock_guard<std::mutex> guard (lock);
    if (! movieOwnsClock)
        age (seconds);
}

void Scene::updateForMovie (float seconds)
{
    std::lock_guard<std::mutex> guard (lock);
    age (seconds);
}

void Scene::setMovieOwnsClock (bool movieOwnsTheClock)
{
    std::lock_guard<std::mutex> guard (lock);
    movieOwnsClock = movieOwnsTheClock;
}

void Scene::draw (juce::Graphics& g, juce::Rectangle<int> area)
{
    std::lock_guard<std::mutex> guard (lock);

    if (hasBackground)
    {
        g.setColour (background.toScreenColour());
        g.fillRect (area);
    }

    for (auto& node : nodes)
        node->draw (g, area);
}

void Scene::drawFrame (juce::Image& frame)
{
    std::lock_guard<std::mutex> guard (lock);

    // A see-through background lies over black, so that no earlier frame shows through.
    juce::Graphics g (frame);
    if (! hasBackground || background.alpha < 1.0f)
        g.fillAll (juce::Colours::black);
    if (hasBackground)
        g.fillAll (background.toFrameColour());

    for (auto& node : nodes)
        node->drawFrame (g, frame.getWidth(), frame.getHeight());
}

int Scene::size()
{
    std::lock_guard<std::mutex> guard (lock);
    return (int) nodes.size();
}

SceneSnapshot Scene::takeSnapshot()
{
    std::lock_guard<std::mutex> guard (lock);

    SceneSnapshot snapshot;
    snapshot.hasBackground = hasBackground;
    snapshot.background = background;
    snapshot.nodes.reserve (nodes.size());
    for (const auto& node : nodes)
        if (const auto* text = dynamic_cast<const TextNode*> (node.get()))
            snapshot.nodes.push_back (*text);
    return snapshot;
}

//==============================================================================
void SceneSnapshot::draw (juce::Graphics& g, juce::Rectangle<int> area) const
{
    if (hasBackground)
    {
        g.setColour (background.toScreenColour());
        g.fillRect (area);
    }

    for (const auto& node : nodes)
        node.drawOnScreen (g, area);
}

namespace
{
    void writeColour (juce::OutputStream& out, const SceneColour& colour)
    {
        out.writeFloat (colour.red);
        out.writeFloat (colour.green);
        out.writeFloat (colour.blue);
        out.writeFloat (colour.alpha);
    }

    SceneColour readColour (juce::InputStream& in)
    {
        SceneColour colour;
        colour.red = in.readFloat();
        colour.green = in.readFloat();
        colour.blue = in.readFloat();
        colour.alpha = in.readFloat();
        return colour;
    }
}

void write (juce::OutputStream& out, const SceneSnapshot& snapshot)
{
    out.writeBool (snapshot.hasBackground);
    writeColour (out, snapshot.background);
    out.writeInt (static_cast<int> (snapshot.nodes.size()));
    for (const auto& node : snapshot.nodes)
    {
        out.writeInt (node.id);
        out.writeFloat (node.x);
        out.writeFloat (node.y);
        out.writeFloat (node.rotation);
        writeColour (out, node.colour);
        out.writeFloat (node.lifetime);
        out.writeString (node.text);
        out.writeInt (static_cast<int> (node.alignment));
        out.writeFloat (node.size);
    }
}

namespace
{
    // A node's text as a worker wrote it, up to its zero byte: bytes that are not
    // UTF-8 become U+FFFD here, before anything decodes or draws them.
    juce::String readNodeText (juce::InputStream& in)
    {
        std::string bytes;
        for (char c; ! in.isExhausted() && (c = in.readByte()) != 0;)
            bytes += c;
        const auto text = replaceInvalidUtf8 (bytes);
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }
}

bool read (juce::InputStream& in, SceneSnapshot& snapshot)
{
    snapshot.hasBackground = in.readBool();
    snapshot.background = readColour (in);
    const int count = in.readInt();
    // Each node takes at least 45 bytes, so a count beyond what is left is damage.
    if (count < 0 || count > in.getNumBytesRemaining() / 45)
        return false;

    snapshot.nodes.resize (static_cast<size_t> (count));
    for (auto& node : snapshot.nodes)
    {
        node.id = in.readInt();
        node.x = in.readFloat();
        node.y = in.readFloat();
        node.rotation = in.readFloat();
        node.colour = readColour (in);
        node.lifetime = in.readFloat();
        node.text = readNodeText (in);
        const int alignment = in.readInt();
        if (alignment < 0 || alignment > 2)
            return false;
        node.alignment = static_cast<TextAlignment> (alignment);
        node.size = in.readFloat();
    }
    return true;
}

} // namespace scrivola
