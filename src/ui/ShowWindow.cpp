#include "ui/ShowWindow.h"

#include "platform/X11Windows.h"

#include <algorithm>

namespace
{
    constexpr int framesPerSecond = 30;

    // The time one animation step ages the scene by: the float 0.033333335.
    constexpr float sceneStepSeconds = 1.0f / framesPerSecond;

    // A requested side in whole pixels: cut toward zero, never negative, at most maxShowWindowSide.
    int windowSide (float requested)
    {
        if (! (requested > 0.0f)) // also NaN
            return 0;

        return static_cast<int> (std::min (requested, static_cast<float> (maxShowWindowSide)));
    }
}

juce::Rectangle<int> showWindowBounds (juce::Rectangle<int> userArea, float width, float height)
{
    const int w = windowSide (width);
    const int h = windowSide (height);

    if (w == 0 || h == 0)
        return { 0, 0, w, h };

    return { userArea.getX() + showWindowMargin, userArea.getY() + showWindowMargin, w, h };
}

//==============================================================================
ShowWindow::ShowWindow (juce::ApplicationCommandManager* commandManager)
    : juce::DocumentWindow ("Show", juce::Colours::white, allButtons, true),
      show (new ShowComponent ("Show", commandManager))
{
    setContentOwned (show, true);

    if (commandManager != nullptr)
        addKeyListener (commandManager->getKeyMappings());

    show->onEscape = [this]
    {
        if (! presenting)
            return false;
        endPresenting();
        return true;
    };
    pointerTimer.tick = [this] { watchPointer(); };
}

ShowWindow::~ShowWindow() = default;

void ShowWindow::startAnimation()
{
    startTimerHz (framesPerSecond);
    animating = true;
    show->setStatic (false);
    show->setStartTime (juce::Time::getMillisecondCounterHiRes());
}

void ShowWindow::stopAnimation()
{
    stopTimer();
    animating = false;
    show->setStatic (true);
}

void ShowWindow::setDrawFunction (scrivola::DrawFunction function)
{
    show->setDrawFunction (std::move (function));
}

void ShowWindow::setRunnerAndText (scrivola::Runner* runner, const std::wstring& text)
{
    show->setRunnerAndText (runner, text);

    if (! animating)
        show->repaint();
}

void ShowWindow::broughtToFront()
{
    juce::DocumentWindow::broughtToFront();
    if (auto* peer = getPeer())
        scrivola::raiseWhereNoWindowManager (reinterpret_cast<std::uintptr_t> (peer->getNativeHandle()));
}

void ShowWindow::exportImage()
{
    show->exportImage();
}

void ShowWindow::closeButtonPressed()
{
    delete this;
}

void ShowWindow::presentOn (juce::Rectangle<int> area)
{
    if (! presenting)
    {
        boundsBeforePresenting = getBounds();
        hadNativeTitleBar = isUsingNativeTitleBar();
        wasResizable = isResizable();
        titleBarHeightBefore = getTitleBarHeight();
    }
    presenting = true;

    // Without the window manager's frame: a window of our own drawing, with no title bar.
    setUsingNativeTitleBar (false);
    setTitleBarHeight (0);
    setResizable (false, false);
    setBounds (area);
    toFront (true);

    // The new window takes the keyboard once the window system shows it: asked before
    // that, the focus stays where it was.
    reframeTimer.tick = [this]
    {
        reframeTimer.stopTimer();
        if (! isPresenting())
            return;
        toFront (true);
        show->grabKeyboardFocus();
    };
    reframeTimer.startTimer (reframeDelayMs);

    lastPointer = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    lastPointerMoveMs = juce::Time::getMillisecondCounterHiRes();
    pointerTimer.startTimer (pointerHideMs / 10);
}

void ShowWindow::endPresenting()
{
    if (! presenting)
        return;
    presenting = false;
    pointerTimer.stopTimer();
    show->setMouseCursor (juce::MouseCursor::NormalCursor);

    setUsingNativeTitleBar (hadNativeTitleBar);
    setTitleBarHeight (titleBarHeightBefore);
    setResizable (wasResizable, false);
    setBounds (boundsBeforePresenting);

    // A window manager frames the new native window a moment later and may shift it
    // by its frame: the place is given once more after that.
    reframeTimer.tick = [this, bounds = boundsBeforePresenting]
    {
        reframeTimer.stopTimer();
        if (! isPresenting())
            setBounds (bounds);
    };
    reframeTimer.startTimer (reframeDelayMs);
}

void ShowWindow::watchPointer()
{
    const auto pointer = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    const double now = juce::Time::getMillisecondCounterHiRes();
    if (pointer != lastPointer)
    {
        lastPointer = pointer;
        lastPointerMoveMs = now;
        show->setMouseCursor (juce::MouseCursor::NormalCursor);
    }
    else if (now - lastPointerMoveMs >= pointerHideMs)
        show->setMouseCursor (juce::MouseCursor::NoCursor);
}

juce::BorderSize<int> ShowWindow::getBorderThickness()
{
    // Presenting covers the display to its last pixel.
    return presenting ? juce::BorderSize<int>() : juce::DocumentWindow::getBorderThickness();
}

bool ShowWindow::keyPressed (const juce::KeyPress& key)
{
    // Keys pressed while the drawing area does not have the focus go to the runner too.
    return show->handleKey (key);
}

void ShowWindow::timerCallback()
{
    if (onSceneStep != nullptr)
        onSceneStep (sceneStepSeconds);
    else
        show->stepAnimation (sceneStepSeconds);
    show->repaint();
}
