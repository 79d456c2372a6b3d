// Run and its results: the runner's result in the results pane as an undoable
// step, the run context through which scripts report, Show and Speak.
#include "app/MainContentComponent.h"

#include "app/MainContentShared.h"
#include "app/UndoableModifyResultsAction.h"
#include "core/ProgramText.h"
#include "core/TextConversion.h"
#include "ui/ResultsView.h"
#include "ui/ShowWindow.h"

using namespace mainContent;

namespace
{
    // A Run that ends within this time is put in place at once; a longer one goes on
    // in the background while the window answers, shows that it works and can be stopped.
    constexpr int inPlaceRunMs = 30;
}

//==============================================================================
void MainContentComponent::runCode()
{
    if (pendingRun != nullptr)
        return; // Run and the commands are disabled meanwhile; a key shortcut may still arrive

    const auto oldText = resultsEditor->getSharedText();
    const auto selection = resultsEditor->getHighlightedRegion();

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
    runner->code = codeDocument.getAllContent().toStdString();

    // A program runs on its host's worker already: Run only starts or stops it.
    if (currentMode() == scrivola::programMode)
    {
        putRunInPlace (RunJob::runHere (*runner, this, *oldText, selection), oldText, selection);
        return;
    }

    auto job = std::make_shared<RunJob> (runner, this, oldText, selection);
    if (job->waitFor (inPlaceRunMs))
    {
        putRunInPlace (job->getOutcome(), oldText, selection);
        return;
    }

    pendingRun = job;
    showRunWorking (true);

    juce::Component::SafePointer<MainContentComponent> target (this);
    job->onFinished ([target, job]
    {
        juce::MessageManager::callAsync ([target, job]
        {
            if (target == nullptr || target->pendingRun != job)
                return; // stopped, or replaced by a mode switch

            target->pendingRun = nullptr;
            target->showRunWorking (false);
            if (job->getOutcome().error == nullptr)
                target->putRunInPlace (job->getOutcome(), job->getOldText(), job->getSelection());
        });
    });
}

void MainContentComponent::putRunInPlace (const RunJob::Outcome& outcome,
                                          const std::shared_ptr<const std::wstring>& oldText, juce::Range<int> selection)
{
    // A runner that threw changes nothing: no colour, no history, no text.
    if (outcome.error != nullptr)
        std::rethrow_exception (outcome.error);

    setResultsColour (outcome.hasErrors ? errorColour : resultsColour);

    undoManager.beginNewTransaction();
    undoManager.perform (new UndoableModifyResultsAction (oldText, outcome.newText, resultsEditor));

    if (! selection.isEmpty())
        resultsEditor->setHighlightedRegion ({ selection.getStart(), selection.getStart() + outcome.resultLength });

    if (showWindow != nullptr)
        showWindow->setRunnerAndText (runner.get(), resultsEditor->getWideText());
}

void MainContentComponent::stopRun()
{
    if (pendingRun == nullptr)
        return;

    // The run ends on its own thread; its result is dropped.
    pendingRun = nullptr;
    showRunWorking (false);
}

bool MainContentComponent::isRunWorking() const
{
    return pendingRun != nullptr;
}

void MainContentComponent::showRunWorking (bool working)
{
    runButton->setButtonText (working ? juce::String::fromUTF8 ("Running\xe2\x80\xa6") : juce::String ("Run"));
    runButton->setEnabled (! working);
    for (auto& button : methodButtons)
        button->setEnabled (! working);
    resultsEditor->setReadOnly (working);
}

void MainContentComponent::convertToProgram()
{
    const auto code = scrivola::toWide (codeDocument.getAllContent().toStdString());
    const auto& results = resultsEditor->getWideText();
    const int mode = currentMode();

    std::wstring program;
    switch (mode)
    {
        case scrivola::grammarMode: program = scrivola::makeProgramText (code, {}, mode); break;
        case scrivola::lsystemMode: program = scrivola::makeProgramText (code, results, mode); break;
        case scrivola::methodsMode: program = scrivola::makeProgramText ({}, results, mode); break;
        default: return;
    }

    resultsEditor->setText (std::make_shared<const std::wstring> (std::move (program)));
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
    resultsEditor->setColour (ResultsView::textColourId, colour);
}

void MainContentComponent::changeOutput (const std::string& text)
{
    postToMessageThread ([text] (MainContentComponent& c)
    {
        c.setResultsColour (resultsColour);
        c.resultsEditor->setText (fromUtf8 (text));
    });
}

void MainContentComponent::setErrors (const std::string& text)
{
    postToMessageThread ([text] (MainContentComponent& c)
    {
        c.setResultsColour (errorColour);
        c.resultsEditor->setText (fromUtf8 (text));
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
    speaker->speak (scrivola::toUtf8 (resultsEditor->getWideText()));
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
    showWindow->setRunnerAndText (runner.get(), resultsEditor->getWideText());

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
