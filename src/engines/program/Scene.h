// The scene of a program-mode script: text nodes with their own position,
// rotation, colour, size and lifetime, aged and drawn on the show window and
// into movie frames. Each script host owns its scene, guarded by the scene's lock.
// Covered by tests/engines/program/SceneTest.cpp.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace scrivola
{

/** A colour as the scripts give it: red, green, blue and alpha, nominally 0..1, not clamped. */
struct SceneColour
{
    float red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 1.0f;

    /** The show window's conversion: each channel times 255, truncated, low 8 bits; alpha as given. */
    juce::Colour toScreenColour() const;

    /** The movie frame's conversion: the float channels, clamped to 0..1. */
    juce::Colour toFrameColour() const;
};

/** Where a line of text is anchored on its point. */
enum class TextAlignment
{
    left = 0,   // the line starts at the point
    right = 1,  // the line ends at the point
    center = 2  // the line is centred on the point
};

/** One item of the scene. Called only under the scene lock. */
class Node
{
public:
    virtual ~Node() = default;

    /** Ages the node by a time step. */
    virtual void update (float seconds) = 0;

    /** Draws on screen into the given area of g. */
    virtual void draw (juce::Graphics& g, juce::Rectangle<int> area) = 0;

    /** Draws into a movie frame of the frame's size. */
    virtual void drawFrame (juce::Graphics& g, int width, int height) = 0;

    /** True once the node's time has run out. */
    virtual bool isExpired() const = 0;

    int id = -1; // -1 until the node enters the scene
};

/** One line of text. All fields are set before the node enters the scene. */
class TextNode : public Node
{
public:
    void update (float seconds) override;
    void draw (juce::Graphics& g, juce::Rectangle<int> area) override;
    void drawFrame (juce::Graphics& g, int width, int height) override;
    bool isExpired() const override { return lifetime <= 0.0f; }

    /** Draws on screen into the given area of g; any thread may draw the same node. */
    void drawOnScreen (juce::Graphics& g, juce::Rectangle<int> area) const;

    float x = 0.0f, y = 0.0f; // -1 left or top edge, +1 right or bottom edge, 0 centre
    float rotation = 0.0f;    // degrees
    SceneColour colour;
    float lifetime = 0.0f;    // seconds left
    juce::String text;        // one line, in any script, laid out by platform/TextLayout
    TextAlignment alignment = TextAlignment::center;
    float size = 30.0f;       // font height

private:
    // Measured on the first movie frame: the advance width and the vertical
    // middle of the ink, relative to the baseline.
    bool isMeasured = false;
    float measuredWidth = 0.0f, inkMiddle = 0.0f;
};

struct SceneSnapshot;

/** The nodes a script shows, in the order they were added, and the colour behind
    them. Every method takes the scene's lock, so the script's thread, the show
    window's timer and a movie export may use one scene at once. */
class Scene
{
public:
    /** Appends the node, gives it the next node number and returns that number.
        Numbers keep growing for the life of the scene. */
    int add (std::shared_ptr<Node> node);

    /** Removes the node with that number; does nothing when there is none. */
    void remove (int id);

    /** Removes every node. */
    void clear();

    /** Empties the scene and sets its background: the start of a script run. */
    void reset (SceneColour newBackground);

    /** Changes the colour that fills the scene before the nodes are drawn. */
    void setBackground (SceneColour newBackground);

    /** Ages every node by a step of real time (the show window's timer) and removes those
        whose time has run out. Does nothing while a movie export owns the scene's clock. */
    void update (float seconds);

    /** Ages the scene by one movie frame's time, whoever else is looking at it. */
    void updateForMovie (float seconds);

    /** While true, only the movie export ages the scene, so that the nodes' lifetimes
        follow movie time, however long the frames take to render. */
    void setMovieOwnsClock (bool movieOwnsTheClock);

    /** Draws the scene into the area of g: the background (once a script has run), then
        the nodes in order, so later nodes lie on top. */
    void draw (juce::Graphics& g, juce::Rectangle<int> area);

    /** Draws the scene into a movie frame, which it covers completely. */
    void drawFrame (juce::Image& frame);

    /** Number of nodes in the scene. */
    int size();

    /** A copy of the scene's text nodes and background. */
    SceneSnapshot takeSnapshot();

private:
    void age (float seconds);

    std::mutex lock;
    std::vector<std::shared_ptr<Node>> nodes; // in order of creation
    int nextNodeId = 0;
    bool hasBackground = false; // set once a script has run
    SceneColour background { 1.0f, 1.0f, 1.0f, 1.0f };
    bool movieOwnsClock = false;
};

//==============================================================================
/** The scene as it stands at one moment, by value: what a worker process sends the
    window, which draws it as the scene itself would be drawn. */
struct SceneSnapshot
{
    bool hasBackground = false;
    SceneColour background;
    std::vector<TextNode> nodes; // in drawing order

    /** Draws like Scene::draw; any thread may draw the same snapshot. */
    void draw (juce::Graphics& g, juce::Rectangle<int> area) const;
};

void write (juce::OutputStream& out, const SceneSnapshot& snapshot);
bool read (juce::InputStream& in, SceneSnapshot& snapshot);

} // namespace scrivola
