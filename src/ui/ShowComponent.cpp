// The show window's drawing area: drawing in the background, the obstacles that keep
// a drawing from being shown, exports and keys. Covered by tests/ui/ShowWindowTest.cpp.
#include "ui/ShowWindow.h"

#include "modes/LSystemRunner.h"
#include "modes/ProgramRunner.h"
#include "ui/Theme.h"

#include <algorithm>
#include <atomic>

namespace
{
    // The size before any layout; setSize calls resized(), which places the export button and runs
    // prepareDrawing() for the first time.
    constexpr int initialWidth = 600;
    constexpr int initialHeight = 400;

    // Why a drawing is not shown: dark grey on the white window, above the export button.
    const juce::Colour obstacleTextColour { 0xff333333 };
    constexpr float obstacleFontHeight = 16.0f;
    constexpr int obstacleMargin = 24;
    // resized() centres the button and then moves it down by its own height, and paint() fits the
    // obstacle text into the space above the button.
    constexpr int exportButtonWidth = 120, exportButtonHeight = 28;
}

// Only the lower-case ASCII letters change: 'e' (101) becomes 101 - 97 + 65 = 69, which is 'E'.
// Upper-case letters, digits and every other code pass through unchanged.
int scriptKeyCode (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
}

//==============================================================================
// Checks one drawing and makes it into an image, and hands the image, or why there
// is none, to the component; a new request stops the drawing under way first.
class ShowComponent::DrawingThread : private juce::Thread
{
public:
    // The owner is held through a SafePointer, so a result posted to the message thread finds null
    // if the component was deleted in the meantime.
    explicit DrawingThread (ShowComponent& owner) : juce::Thread ("Show drawing"), component (&owner) {}
    // Asks run() to exit and blocks for up to stopTimeoutMs while it does.
    ~DrawingThread() override { stopThread (stopTimeoutMs); }

    void draw (scrivola::DrawFunction function, scrivola::DrawingCheck check, std::shared_ptr<const std::wstring> drawnText,
               int width, int height, float pixelScale)
    {
        // Stopping first means the fields below are never written while a run is reading them.
        stopThread (stopTimeoutMs);
        // Any result already posted by an older run is now stale: a run that posted with drawn = 3
        // is dropped once this raises the count to 4.
        ++*generation;
        drawFunction = std::move (function);
        drawingCheck = std::move (check);
        text = std::move (drawnText);
        size = { width, height };
        scale = pixelScale;
        startThread();
    }

private:
    // A drawing notices a stop request within a few thousand glyphs.
    static constexpr int stopTimeoutMs = 10000;

    // The check runs first, and the drawing is made only when the check reports nothing; with no
    // check, the drawing is always made.
    void run() override
    {
        const auto obstacle = juce::String (drawingCheck != nullptr ? drawingCheck (size.x, size.y, *text) : std::string());
        juce::Image image;
        if (obstacle.isEmpty())
        {
            // The image is in physical pixels and starts transparent. At 600×400 and scale 2 it is
            // 1200×800, and the transform lets the draw function keep working in the 600×400
            // logical size.
            image = juce::Image (juce::Image::ARGB, juce::roundToInt (size.x * scale), juce::roundToInt (size.y * scale), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            // A background drawing gets the counter's current value as its time, while paint()
            // passes the time elapsed since startTime.
            drawFunction (g, size.x, size.y, *text, juce::Time::getMillisecondCounterHiRes());
        }
        // A stopped run posts nothing, so it never replaces the image or clears drawingPending;
        // the newer run does both.
        if (threadShouldExit())
            return;

        // The count is shared with the posted result, which may arrive after this thread is gone.
        juce::MessageManager::callAsync ([target = component, image, obstacle, drawn = generation->load(), latest = generation]
        {
            // A drawing finished just before a newer one was asked for is not shown.
            if (target != nullptr && drawn == *latest)
            {
                // This runs on the message thread. Setting the image, the pending flag and the
                // obstacle before the repaint lets paint() choose between the obstacle text and
                // the image.
                target->drawing = image;
                target->drawingPending = false;
                target->showObstacle (obstacle);
                target->repaint();
            }
        });
    }

    juce::Component::SafePointer<ShowComponent> component;
    scrivola::DrawFunction drawFunction;
    scrivola::DrawingCheck drawingCheck;
    std::shared_ptr<const std::wstring> text;
    juce::Point<int> size;
    float scale = 1.0f;
    // The counter is shared so that the posted lambda keeps it alive after this thread object is
    // destroyed.
    std::shared_ptr<std::atomic<int>> generation = std::make_shared<std::atomic<int>> (0);
};

//==============================================================================
namespace
{
// Writes a frame on a thread of its own behind the "Exporting..." window, so that the
// windows keep painting; after Cancel nothing is written.
class FrameExport : public juce::ThreadWithProgressWindow
{
public:
    // Shows no progress bar but does show a Cancel button; cancelWaitMs is how long Cancel waits
    // for run() to return.
    explicit FrameExport (std::function<juce::Result()> writeFrame)
        : juce::ThreadWithProgressWindow ("Exporting...", false, true, cancelWaitMs), write (std::move (writeFrame))
    {
        setStatusMessage (juce::String::fromUTF8 ("Writing the frame\xe2\x80\xa6"));
    }

    // The caller reads result once runThread() has returned.
    void run() override { result = write(); }

    juce::Result result = juce::Result::ok();

private:
    // A frame is written within seconds; Cancel waits for it rather than cutting the thread off.
    static constexpr int cancelWaitMs = 60000;

    std::function<juce::Result()> write;
};
}

//==============================================================================
ShowComponent::ShowComponent (const juce::String& name, juce::ApplicationCommandManager* commands)
    : juce::Component (name), commandManager (commands)
{
    setSize (initialWidth, initialHeight);
    setWantsKeyboardFocus (true);
    // Listening to itself sends keys through the KeyListener overload as well; both overloads end
    // in handleKey.
    addKeyListener (this);

    exportButton.onClick = [this] { exportImage(); };
    // The button stays hidden until showObstacle gets a reason.
    addChildComponent (exportButton);
}

ShowComponent::~ShowComponent()
{
    drawingThread.reset(); // it draws with the runner, which outlives this window
    removeKeyListener (this);
}

void ShowComponent::setDrawFunction (scrivola::DrawFunction function)
{
    drawFunction = std::move (function);
    prepareDrawing();
}

void ShowComponent::setRunnerAndText (scrivola::Runner* newRunner, const std::wstring& newText)
{
    runner = newRunner;
    // Without a runner there is no check, so prepareDrawing() shows no obstacle.
    drawingCheck = runner != nullptr ? runner->getDrawingCheck() : nullptr;
    // A new shared copy each time: a drawing thread still reading the old text keeps it alive
    // while the component moves on.
    text = std::make_shared<const std::wstring> (newText);
    prepareDrawing();
}

void ShowComponent::stepAnimation (float seconds)
{
    if (runner != nullptr)
        runner->stepAnimation (seconds);
}

void ShowComponent::setStatic (bool isStatic)
{
    isStaticWindow = isStatic;
    prepareDrawing();
}

bool ShowComponent::drawsInBackground() const
{
    // The length is counted in wide characters. In a static window a text of 20000 draws in the
    // background and one of 19999 draws on every paint; an animating window never draws in the
    // background.
    return isStaticWindow && text->size() >= drawnInBackgroundLength;
}

bool ShowComponent::isDrawingInBackground() const
{
    return drawingPending;
}

void ShowComponent::prepareDrawing()
{
    // A short text, an animating window or an empty size drops the thread and the old image, and
    // any check then runs at once on the message thread.
    if (! drawsInBackground() || getWidth() <= 0 || getHeight() <= 0)
    {
        drawingThread.reset();
        drawing = {};
        drawingPending = false;

        // A short text is checked at once; an animation has nothing to check.
        const bool checks = isStaticWindow && drawingCheck != nullptr && getWidth() > 0 && getHeight() > 0;
        showObstacle (checks ? juce::String (drawingCheck (getWidth(), getHeight(), *text)) : juce::String());
        return;
    }

    // Set before the thread starts so that paint() shows the note straight away; only the posted
    // result clears it.
    drawingPending = true;
    // The thread is made once and reused; draw() stops any run still going.
    if (drawingThread == nullptr)
        drawingThread = std::make_unique<DrawingThread> (*this);
    drawingThread->draw (drawFunction, drawingCheck, text, getWidth(), getHeight(),
                         juce::Component::getApproximateScaleFactorForComponent (this));
}

void ShowComponent::showObstacle (const juce::String& why)
{
    obstacle = why;
    // Any reason makes the button visible and an empty one hides it, so the button shows exactly
    // when paint() shows obstacle text.
    exportButton.setVisible (obstacle.isNotEmpty());
}

void ShowComponent::setStartTime (double milliseconds)
{
    startTime = milliseconds;
}

juce::String exportDialogTitle (const juce::String& what, const juce::String& wildcard)
{
    juce::StringArray types;
    for (const auto& pattern : juce::StringArray::fromTokens (wildcard, ";", {}))
        types.add (pattern.fromLastOccurrenceOf (".", false, false).toUpperCase());

    // The types are "*.png;*.svg;*.pdf" → PNG, SVG, PDF. Joining the first size - 1 types gives
    // "PNG, SVG", then " or " and "PDF" follow. A single "*.png" joins nothing and gives "… as
    // PNG".
    auto names = types.joinIntoString (", ", 0, types.size() - 1);
    if (types.size() > 1)
        names << " or ";
    return what + " as " + names + types[types.size() - 1];
}

void ShowComponent::exportImage()
{
    if (runner == nullptr)
        return;

    // An empty wildcard means the runner writes no files.
    if (runner->getExportWildcard().empty())
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Export",
                                                "This mode has nothing to export: its results are text, "
                                                "which you can copy from the results pane.");
        return;
    }

    const SafePointer<ShowComponent> self (this);

    // The dialogs run modal loops, in which the window may go away.
    if (dynamic_cast<scrivola::ProgramRunner*> (runner) != nullptr)
    {
        // The call blocks and returns 1 for the first button, 2 for the second and 0 for Cancel.
        // Choice 1 (movie or GIF) falls through to the file dialog below.
        const auto choice = juce::AlertWindow::showYesNoCancelBox (
            juce::MessageBoxIconType::QuestionIcon, "Export",
            "Export the script's whole run as a movie or an animated GIF, or the frame shown now "
            "as a picture at a size you choose?",
            juce::String::fromUTF8 ("Movie or GIF\xe2\x80\xa6"), juce::String::fromUTF8 ("Frame\xe2\x80\xa6"), "Cancel", this, nullptr);
        if (self == nullptr || choice == 0)
            return;
        if (choice == 2)
            return exportFrame();
    }

    // A program runner only reaches this line after choosing the movie.
    const auto isMovie = dynamic_cast<scrivola::ProgramRunner*> (runner) != nullptr;
    juce::FileChooser chooser (exportDialogTitle (isMovie ? "Export the Movie" : "Export the Drawing", runner->getExportWildcard()),
                               dialogFolder(), runner->getExportWildcard(), true);
    // The true argument asks before an existing file is overwritten.
    if (! chooser.browseForFileToSave (true) || self == nullptr)
        return;

    const auto file = chooser.getResult();
    // Only an L-system runner writing a vector format asks about glyphs; vectorFormatOf decides
    // this from the path.
    if (auto* lsystem = dynamic_cast<scrivola::LSystemRunner*> (runner); lsystem != nullptr && scrivola::vectorFormatOf (file.getFullPathName().toStdString()))
    {
        const auto glyphs = askGlyphStyle();
        if (! glyphs || self == nullptr)
            return;
        lsystem->setVectorGlyphStyle (*glyphs);
    }
    exportTo (file);
}

std::optional<scrivola::GlyphStyle> ShowComponent::askGlyphStyle()
{
    const auto choice = juce::AlertWindow::showYesNoCancelBox (
        juce::MessageBoxIconType::QuestionIcon, "Glyphs",
        "Write the glyphs as real text, which stays selectable and searchable, or as outlines, "
        "for pen plotters and cutters, which need no font?",
        "Text", "Outlines", "Cancel", this, nullptr);
    if (choice == 0)
        return std::nullopt;
    // Button 1 is "Text" and button 2 is "Outlines".
    return choice == 1 ? scrivola::GlyphStyle::text : scrivola::GlyphStyle::outlines;
}

void ShowComponent::exportFrame()
{
    const SafePointer<ShowComponent> self (this);
    // Keeps both sides within maxFrameSide, since the height is width × H / W. An 800×400 window
    // allows the full maxFrameSide, and a 400×800 window allows half of it.
    const auto maxWidth = static_cast<int> (scrivola::ProgramRunner::maxFrameSide * std::min (1.0, getWidth() / static_cast<double> (getHeight())));

    int width = 0;
    auto glyphs = scrivola::GlyphStyle::text;
    {
        // Gone before the file dialog opens, so that it leaves no picture of itself behind.
        juce::AlertWindow dialog ("Export Frame",
                                  "The frame shown now, drawn anew at the width you choose (up to " + juce::String (maxWidth)
                                      + " pixels); the height keeps the window's shape. PNG, SVG or PDF, by the file name.",
                                  juce::MessageBoxIconType::NoIcon, this);
        // The default width is twice the window's width, capped at maxWidth.
        dialog.addTextEditor ("width", juce::String (std::min (maxWidth, getWidth() * 2)), "Width in pixels:");
        // The entered width is therefore a non-negative whole number of at most five digits.
        dialog.getTextEditor ("width")->setInputRestrictions (5, "0123456789");
        dialog.addComboBox ("glyphs", { "Text", "Outlines" }, "Glyphs in SVG and PDF:");
        dialog.addButton (juce::String::fromUTF8 ("Choose File\xe2\x80\xa6"), 1, juce::KeyPress (juce::KeyPress::returnKey));
        dialog.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        // Return gives 1 and Escape or Cancel gives 0.
        if (dialog.runModalLoop() == 0 || self == nullptr)
            return;

        width = dialog.getTextEditorContents ("width").getIntValue();
        // Index 1 is "Outlines"; any other selection keeps text.
        if (dialog.getComboBoxComponent ("glyphs")->getSelectedItemIndex() == 1)
            glyphs = scrivola::GlyphStyle::outlines;
    }

    const juce::String frameTypes = "*.png;*.svg;*.pdf";
    juce::FileChooser chooser (exportDialogTitle ("Export the Frame", frameTypes), dialogFolder(), frameTypes, true);
    if (! chooser.browseForFileToSave (true) || self == nullptr)
        return;

    const auto file = chooser.getResult();
    // The lambda copies the draw function, the size and the chosen values, so the worker thread
    // does not read the component. The scale is width / sceneWidth, so 1200 / 600 = 2.
    FrameExport exporting ([=, draw = drawFunction, sceneWidth = getWidth(), sceneHeight = getHeight()]
    {
        return scrivola::ProgramRunner::writeFrame (file, sceneWidth, sceneHeight, width / static_cast<double> (sceneWidth), glyphs, draw);
    });
    // Blocks behind the progress window until the frame is written or the export is cancelled.
    exporting.runThread();
    const auto written = exporting.result;
    // A cancel comes back as a failed result carrying frameExportCancelled, and it gets no alert.
    if (written.failed() && written.getErrorMessage() != scrivola::ProgramRunner::frameExportCancelled)
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Frame Not Exported",
                                                written.getErrorMessage());
}

void ShowComponent::exportTo (const juce::File& file)
{
    // When set, onExport takes precedence over the runner.
    if (onExport != nullptr)
        onExport (file);
    else if (runner != nullptr)
        runner->exportTo (file.getFullPathName().toStdString());
}

bool ShowComponent::handleKey (const juce::KeyPress& key)
{
    // If onEscape declines Escape, the key goes on to the shortcuts and then to the script like
    // any other key.
    if (key == juce::KeyPress::escapeKey && onEscape != nullptr && onEscape())
        return true;

    // Command shortcuts come first, as they would through a menu bar.
    if (commandManager != nullptr && commandManager->getKeyMappings()->keyPressed (key, this))
        return true;

    if (onScriptKey != nullptr)
        onScriptKey (scriptKeyCode (key));
    else if (runner != nullptr)
        runner->keyPressed (scriptKeyCode (key));

    // Every key counts as handled, even with neither a script hook nor a runner, so no parent
    // receives it.
    return true;
}

//==============================================================================
void ShowComponent::paint (juce::Graphics& g)
{
    if (obstacle.isNotEmpty())
    {
        g.setColour (obstacleTextColour);
        g.setFont (obstacleFontHeight);
        // The text fits into the area above the button on up to six lines, anchored at the bottom.
        g.drawFittedText (obstacle, getLocalBounds().reduced (obstacleMargin).withBottom (exportButton.getY() - obstacleMargin / 2),
                          juce::Justification::centredBottom, 6);
        if (isDrawingInBackground())
            paintDrawingNote (g);
        return;
    }

    if (drawsInBackground())
    {
        // The earlier drawing stands in, stretched, until the new one is ready.
        if (drawing.isValid())
            g.drawImage (drawing, getLocalBounds().toFloat());
        // Until the first background image is ready, only the note is painted.
        if (isDrawingInBackground())
            paintDrawingNote (g);
        return;
    }

    const double now = juce::Time::getMillisecondCounterHiRes();
    const juce::Graphics::ScopedSaveState state (g);
    // Animation draws on every paint on the message thread, using the milliseconds elapsed since
    // startTime. The saved state undoes any transforms or clipping the draw function leaves
    // behind.
    drawFunction (g, getWidth(), getHeight(), *text, now - startTime);
}

void ShowComponent::paintDrawingNote (juce::Graphics& g)
{
    g.setColour (hintTextColour);
    g.setFont (14.0f);
    g.drawText (juce::String::fromUTF8 ("Drawing\xe2\x80\xa6"), getLocalBounds().reduced (8), juce::Justification::topLeft);
}

void ShowComponent::resized()
{
    exportButton.setBounds (getLocalBounds().withSizeKeepingCentre (exportButtonWidth, exportButtonHeight)
                                .translated (0, exportButtonHeight));
    // Every change of size checks the drawing again and, for a long text, redraws it at the new
    // size.
    prepareDrawing();
}

bool ShowComponent::keyPressed (const juce::KeyPress& key)
{
    return handleKey (key);
}

bool ShowComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    return handleKey (key);
}

juce::ApplicationCommandTarget* ShowComponent::getNextCommandTarget()
{
    // Commands not handled here pass to the nearest parent that is a command target.
    return findFirstTargetParentComponent();
}

void ShowComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.add (exportCommand);
}

void ShowComponent::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    if (commandID == exportCommand)
    {
        result.setInfo ("Export", "Export image", "Code", 0);
        // Command-E on macOS, Control-E elsewhere.
        result.addDefaultKeypress ('e', juce::ModifierKeys::commandModifier);
    }
}

bool ShowComponent::perform (const InvocationInfo& info)
{
    // Other commands are reported as not performed, so the command manager can look for another
    // target.
    if (info.commandID != exportCommand)
        return false;

    exportImage();
    return true;
}
