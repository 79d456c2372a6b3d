#include "ui/ShowWindow.h"

#include "engines/program/Scene.h"

#include <algorithm>
#include <iostream>

namespace
{
    constexpr int framesPerSecond = 30;

    // The time one animation step ages the scene by: the float 0.033333335.
    constexpr float sceneStepSeconds = 1.0f / framesPerSecond;

    constexpr int initialWidth = 600;
    constexpr int initialHeight = 400;

    // A requested side in whole pixels: cut toward zero, never negative, at most maxShowWindowSide.
    int windowSide (float requested)
    {
        if (! (requested > 0.0f)) // also NaN
            return 0;

        return static_cast<int> (std::min (requested, static_cast<float> (maxShowWindowSide)));
    }
}

int scriptKeyCode (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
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
ShowComponent::ShowComponent (const juce::String& name, juce::ApplicationCommandManager* commands)
    : juce::Component (name), commandManager (commands)
{
    setSize (initialWidth, initialHeight);
    setWantsKeyboardFocus (true);
    addKeyListener (this);
}

ShowComponent::~ShowComponent()
{
    removeKeyListener (this);
}

void ShowComponent::setDrawFunction (scrivola::DrawFunction function)
{
    drawFunction = std::move (function);
}

void ShowComponent::setRunnerAndText (scrivola::Runner* newRunner, const std::wstring& newText)
{
    runner = newRunner;
    text = newText;
}

void ShowComponent::setStartTime (double milliseconds)
{
    startTime = milliseconds;
}

void ShowComponent::exportImage()
{
    if (runner == nullptr)
        return;

    juce::FileChooser chooser ("Save File", juce::File(), runner->getExportWildcard(), true);
    const SafePointer<ShowComponent> self (this);

    // The dialog runs a modal loop, in which the window may go away.
    if (chooser.browseForFileToSave (true) && self != nullptr)
        exportTo (chooser.getResult());
}

void ShowComponent::exportTo (const juce::File& file)
{
    const auto path = file.getFullPathName();
    std::cout << "export: " << path << std::endl;

    if (runner != nullptr)
        runner->exportTo (path.toStdString());
}

bool ShowComponent::handleKey (const juce::KeyPress& key)
{
    // Command shortcuts come first, as they would through a menu bar.
    if (commandManager != nullptr && commandManager->getKeyMappings()->keyPressed (key, this))
        return true;

    if (runner != nullptr)
        runner->keyPressed (scriptKeyCode (key));

    return true;
}

//==============================================================================
void ShowComponent::paint (juce::Graphics& g)
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    const juce::Graphics::ScopedSaveState state (g);
    drawFunction (g, getWidth(), getHeight(), text, now - startTime);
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
        result.addDefaultKeypress ('e', juce::ModifierKeys::commandModifier);
    }
}

bool ShowComponent::perform (const InvocationInfo& info)
{
    if (info.commandID != exportCommand)
        return false;

    exportImage();
    return true;
}

//==============================================================================
ShowWindow::ShowWindow (juce::ApplicationCommandManager* commandManager)
    : juce::DocumentWindow ("Show", juce::Colours::white, allButtons, true),
      show (new ShowComponent ("Show", commandManager))
{
    setContentOwned (show, true);

    if (commandManager != nullptr)
        addKeyListener (commandManager->getKeyMappings());
}

ShowWindow::~ShowWindow() = default;

void ShowWindow::startAnimation()
{
    startTimerHz (framesPerSecond);
    animating = true;
    show->setStartTime (juce::Time::getMillisecondCounterHiRes());
}

void ShowWindow::stopAnimation()
{
    stopTimer();
    animating = false;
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

void ShowWindow::exportImage()
{
    show->exportImage();
}

void ShowWindow::closeButtonPressed()
{
    delete this;
}

bool ShowWindow::keyPressed (const juce::KeyPress& key)
{
    // Keys pressed while the drawing area does not have the focus go to the runner too.
    return show->handleKey (key);
}

void ShowWindow::timerCallback()
{
    scrivola::updateScene (sceneStepSeconds);
    show->repaint();
}
