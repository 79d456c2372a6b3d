// The show window: presents the current mode's result through the runner's
// draw function, animates at 30 Hz while aging the scene, hands key presses to
// the runner and exports through it. Covered by tests/ui/ShowWindowTest.cpp.
#pragma once

#include "core/Runner.h"
#include "platform/VectorDrawing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

/** Where a show window of the requested size goes inside a display's user
    area: width × height, cut to whole pixels, 20 pixels in from the area's
    top-left corner; at (0, 0) when a side is 0. Sides are kept within
    maxShowWindowSide. */
juce::Rectangle<int> showWindowBounds (juce::Rectangle<int> userArea, float width, float height);

/** The code a script sees for a key press: the toolkit's key code, with the
    letters a to z in upper case whatever the shift key, as the toolkit gives
    them on macOS (on Linux it gives the typed character). */
int scriptKeyCode (const juce::KeyPress& key);

/** The title of an export's file dialog: what it writes and its file types by name,
    "Export as PNG, SVG or PDF" for the wildcard "*.png;*.svg;*.pdf". */
juce::String exportDialogTitle (const juce::String& what, const juce::String& wildcard);

/** The margin between a placed show window and the edge of the user area. */
constexpr int showWindowMargin = 20;

/** The longest side a show window may have: X11 cannot make larger windows, and
    a script asking for more gets a window this size instead of a failure. */
constexpr int maxShowWindowSide = 16384;

//==============================================================================
/** The drawing area of the show window: calls the draw function on every
    paint, passes key presses to the runner, and performs the Export command.
    A static window with a long text draws it once, on a thread of its own, into
    an image that its paints show until the text, the runner's parameters or the
    size change. A static drawing that the runner's check finds cannot be seen
    is not drawn: the window says why and offers the export. */
class ShowComponent : public juce::Component,
                      public juce::ApplicationCommandTarget,
                      public juce::KeyListener
{
public:
    /** commandManager is the application's (not owned); with it, command
        shortcuts pressed in the window run their commands. May be null. */
    explicit ShowComponent (const juce::String& name, juce::ApplicationCommandManager* commandManager = nullptr);
    ~ShowComponent() override;

    /** The command ID of Export, shared with the main window's Export command. */
    static constexpr juce::CommandID exportCommand = 0x2210;

    void setDrawFunction (scrivola::DrawFunction function);

    /** The runner that receives keys, checks static drawings and exports, and the
        text handed to the draw function. The runner is not owned: its owner deletes
        the window before it replaces the runner. */
    void setRunnerAndText (scrivola::Runner* runner, const std::wstring& text);

    /** The text the window presents. */
    const std::wstring& getText() const { return *text; }

    /** Ages the runner's animation by one step of the window's timer. */
    void stepAnimation (float seconds);

    /** Why the window shows no drawing, or empty while it shows one. */
    const juce::String& getObstacle() const { return obstacle; }

    /** The button that offers the export while the window cannot show the drawing. */
    juce::Button& getExportButton() { return exportButton; }

    /** The millisecond counter's value at which the animation started. */
    void setStartTime (double milliseconds);

    /** A static window may draw a long text once into an image; an animating one draws on every paint. */
    void setStatic (bool isStatic);

    /** Texts at least this long are drawn into an image on a thread of their own
        while the window is static: drawing them on every paint stalled the window. */
    static constexpr size_t drawnInBackgroundLength = 20000;

    /** True while a drawing is being made in the background. */
    bool isDrawingInBackground() const;

    /** Asks for a file with the runner's export pattern and exports to it; a vector
        drawing asks how to write its glyphs. For a program, first asks whether to
        export the whole run or the frame shown now. */
    void exportImage();

    /** Where the export's file dialogs start: the folder the app's dialogs use. */
    void setDialogFolder (std::function<juce::File()> folder) { dialogFolder = std::move (folder); }

    /** Hands the file to onExport, or else has the runner export there. */
    void exportTo (const juce::File& file);

    /** Runs a command shortcut, or else passes the key's scriptKeyCode on. Always handled. */
    bool handleKey (const juce::KeyPress& key);

    /** Writes the export to the file (a worker process); without it, the runner exports. */
    std::function<void (const juce::File& file)> onExport;

    /** Where the keys for a script go (a worker process); without it, to the runner. */
    std::function<void (int keyCode)> onScriptKey;

    /** Asked first for Escape; true when it took the key, which then goes no further. */
    std::function<bool()> onEscape;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

private:
    class DrawingThread;

    bool drawsInBackground() const;

    /** Starts the drawing of the current text (in the background, when it is long) after
        checking that it can be seen. */
    void prepareDrawing();

    /** Shows why there is no drawing, with the export button, or hides both when why is empty. */
    void showObstacle (const juce::String& why);
    void paintDrawingNote (juce::Graphics& g);

    /** Asks whether an SVG or PDF holds its glyphs as text or as outlines; none when cancelled. */
    std::optional<scrivola::GlyphStyle> askGlyphStyle();

    /** Asks for a width and a file and writes the scene shown now there, on a thread
        of its own behind the "Exporting..." window. */
    void exportFrame();

    juce::ApplicationCommandManager* commandManager; // the application's, or null
    std::function<juce::File()> dialogFolder = [] { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); };
    scrivola::DrawFunction drawFunction = scrivola::drawNothing();
    scrivola::DrawingCheck drawingCheck; // the runner's, or none
    juce::String obstacle;
    juce::TextButton exportButton { juce::String::fromUTF8 ("Export\xe2\x80\xa6") };
    std::shared_ptr<const std::wstring> text = std::make_shared<const std::wstring>();
    bool isStaticWindow = true;
    std::unique_ptr<DrawingThread> drawingThread;
    juce::Image drawing;         // the last drawing made in the background
    bool drawingPending = false; // a newer drawing is being made
    double startTime = 0.0;
    scrivola::Runner* runner = nullptr; // the main component's

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShowComponent)
};

//==============================================================================
/** A window around a ShowComponent. The close button deletes it, so whoever
    keeps it holds a SafePointer. */
class ShowWindow : public juce::DocumentWindow,
                   private juce::Timer
{
public:
    /** commandManager is the application's (not owned), or null; its key
        mappings work while the window is in front. */
    explicit ShowWindow (juce::ApplicationCommandManager* commandManager = nullptr);
    ~ShowWindow() override;

    /** Repaints 30 times a second and ages the scene by 1/30 s each time. */
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return animating; }

    void setDrawFunction (scrivola::DrawFunction function);

    /** Ages the scene by one step of the animation (a worker process's scene); without
        it, the runner's own scene ages. */
    std::function<void (float seconds)> onSceneStep;

    /** Hands over the runner (not owned) and text; a static window repaints at once. */
    void setRunnerAndText (scrivola::Runner* runner, const std::wstring& text);

    /** The Export command: the component's exportImage(). */
    void exportImage();

    ShowComponent& getShowComponent() { return *show; }

    /** Presents: covers the area (a display's) without decorations, and hides the mouse
        pointer after pointerHideMs without movement, until Escape or endPresenting()
        give the window back its place and frame. Other keys go on as before. */
    void presentOn (juce::Rectangle<int> area);
    void endPresenting();
    bool isPresenting() const { return presenting; }
    static constexpr int pointerHideMs = 2000;

    /** How long a window system may take to show or frame the window it was handed. */
    static constexpr int reframeDelayMs = 200;

    //==============================================================================
    void closeButtonPressed() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void broughtToFront() override;
    juce::BorderSize<int> getBorderThickness() override;

private:
    void timerCallback() override;
    void watchPointer();

    struct CallbackTimer : juce::Timer
    {
        std::function<void()> tick;
        void timerCallback() override { tick(); }
    };

    ShowComponent* show; // owned by the window as its content
    bool animating = false;

    bool presenting = false;
    juce::Rectangle<int> boundsBeforePresenting;
    bool hadNativeTitleBar = false, wasResizable = false;
    int titleBarHeightBefore = 0;
    CallbackTimer pointerTimer;
    CallbackTimer reframeTimer; // once, a moment after the window changed its frame
    juce::Point<float> lastPointer;
    double lastPointerMoveMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShowWindow)
};
