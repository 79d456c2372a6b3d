// Run and its results: the runner's result in the results pane as an undoable
// step, the run context through which scripts report, Show and Speak.
#include "app/MainContentComponent.h"

#include "app/MainContentShared.h"
#include "app/UndoableModifyResultsAction.h"
#include "core/ProgramText.h"
#include "core/TextConversion.h"
#include "ui/ResultsPane.h"
#include "ui/ShowWindow.h"

using namespace mainContent;

//==============================================================================
void MainContentComponent::runCode()
{
    const auto code = codeDocument.getAllContent().toStdString();
    const auto selection = resultsEditor->getHighlightedRegion();
    const auto oldText = resultsEditor->getText();
    const auto input = selection.isEmpty() ? oldText : resultsEditor->getHighlightedText();

    switch (currentMode())
    {
        case scrivola::lsystemMode:
            runner->numberParameters["angle"] = angleSlider->getValue();
            runner->numberParameters["angleDeviation"] = deviationSlider->getValue();
            break;
        case scrivola::markovMode:
            runner->numberParameters["prefixLen"] = prefixSlider->getValue();
            runner->numberParameters["textLen"] = textLengthSlider->getValue();
            break;
        default:
            break;
    }

    runner->hasErrors = false;
    runner->code = code;
    runner->inputText = input.toStdString();

    const auto result = fromUtf8 (runner->run (this));

    setResultsColour (runner->hasErrors ? errorColour : resultsColour);

    auto* step = new UndoableModifyResultsAction (oldText.toStdString(), resultsEditor);
    undoManager.beginNewTransaction();
    undoManager.perform (step);

    if (selection.isEmpty())
    {
        setResultsText (*resultsEditor, result);
    }
    else
    {
        setResultsText (*resultsEditor, oldText.substring (0, selection.getStart()) + result + oldText.substring (selection.getEnd()));
        resultsEditor->setHighlightedRegion ({ selection.getStart(), selection.getStart() + result.length() });
    }

    step->setProducedText (resultsEditor->getText().toStdString());

    if (showWindow != nullptr)
        showWindow->setRunnerAndText (runner.get(), scrivola::toWide (resultsEditor->getText().toStdString()));
}

void MainContentComponent::convertToProgram()
{
    const auto code = scrivola::toWide (codeDocument.getAllContent().toStdString());
    const auto results = scrivola::toWide (resultsEditor->getText().toStdString());
    const int mode = currentMode();

    std::wstring program;
    switch (mode)
    {
        case scrivola::grammarMode: program = scrivola::makeProgramText (code, {}, mode); break;
        case scrivola::lsystemMode: program = scrivola::makeProgramText (code, results, mode); break;
        case scrivola::methodsMode: program = scrivola::makeProgramText ({}, results, mode); break;
        default: return;
    }

    setResultsText (*resultsEditor, fromUtf8 (scrivola::toUtf8 (program)));
}

//==============================================================================
void MainContentComponent::postToMessageThread (std::function<void (MainContentComponent&)> change)
{
    juce::Component::SafePointer<MainContentComponent> target (this);
    juce::MessageManager::callAsync ([target, change = std::move (change)]
    {
        if (target != nullptr)
            change (*target);
    });
}

void MainContentComponent::setResultsColour (juce::Colour colour)
{
    resultsEditor->setColour (juce::TextEditor::textColourId, colour);
    resultsEditor->applyColourToAllText (colour, true);
}

void MainContentComponent::changeOutput (const std::string& text)
{
    postToMessageThread ([text] (MainContentComponent& c)
    {
        c.setResultsColour (resultsColour);
        setResultsText (*c.resultsEditor, fromUtf8 (text));
    });
}

void MainContentComponent::setErrors (const std::string& text)
{
    postToMessageThread ([text] (MainContentComponent& c)
    {
        c.setResultsColour (errorColour);
        setResultsText (*c.resultsEditor, fromUtf8 (text));
    });
}

void MainContentComponent::changeShowSize (float width, float height)
{
    postToMessageThread ([width, height] (MainContentComponent& c)
    {
        c.setShowSize (static_cast<int> (width), static_cast<int> (height));
    });
}

void MainContentComponent::speak (std::string text)
{
    postToMessageThread ([text = std::move (text)] (MainContentComponent& c) { c.speaker->speak (text); });
}

//==============================================================================
void MainContentComponent::speakResults()
{
    speaker->speak (resultsEditor->getText().toStdString());
}

void MainContentComponent::showResults (int width, int height)
{
    const auto code = codeDocument.getAllContent().toStdString();

    if (showWindow != nullptr)
    {
        showWindow->stopAnimation();
        delete showWindow.getComponent();
    }

    showWindow = new ShowWindow (&getCommandManager());
    // The title bar first: switching it later would change the window's size.
    showWindow->setUsingNativeTitleBar (true);

    if (width < 0 || height < 0)
        setShowSize (600, 400);
    else
        setShowSize (width, height);

    showWindow->setResizable (true, false);
    showWindow->setVisible (true);

    runner->numberParameters["angle"] = angleSlider->getValue();
    runner->numberParameters["angleDeviation"] = deviationSlider->getValue();
    showWindow->setDrawFunction (runner->getDrawFunction());
    runner->code = code;
    showWindow->setRunnerAndText (runner.get(), scrivola::toWide (resultsEditor->getText().toStdString()));

    if (runner->isAnimated())
        showWindow->startAnimation();
}

void MainContentComponent::setShowSize (int width, int height)
{
    if (showWindow == nullptr)
    {
        showResults (width, height);
        return;
    }

    juce::Rectangle<int> userArea;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;
    showWindow->setBounds (showWindowBounds (userArea, static_cast<float> (width), static_cast<float> (height)));
}
