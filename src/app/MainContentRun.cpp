// Run and its results: the runner's result in the results pane as an undoable
// step, the run context through which scripts report, Show and Speak.
#include "app/MainContentComponent.h"

#include "app/MainContentShared.h"
#include "app/UndoableModifyResultsAction.h"
#include "core/ProgramText.h"
#include "core/TextConversion.h"
#include "ui/ResultsView.h"
#include "ui/ShowWindow.h"

#include <cstdlib>

using namespace mainContent;

namespace
{
    // The script error of a program stopped by Stop or by a second Run.
    const juce::String userInterruptMessage = "User interrupt";

    const juce::Colour stopHighlightColour { 0xffc0392b };
    constexpr int workWatchIntervalMs = 100;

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
            runner->numberParameters["reportCopying"] = 1;
            break;
        default:
            break;
    }

    runner->hasErrors = false;
    runner->code = codeDocument.getAllContent().toStdString();
    if (seedLocked)
        std::srand (seed);

    // A program runs on its host's worker already: Run only starts or stops it.
    if (currentMode() == scrivola::programMode)
    {
        programStopRequested = runner->isWorking();
        programOutput.clear();
        putRunInPlace (RunJob::runHere (*runner, this, *oldText, selection), oldText, selection);
        updateWorkingState();
        return;
    }

    auto job = std::make_shared<RunJob> (runner, this, oldText, selection);
    if (job->waitFor (inPlaceRunMs))
    {
        putRunInPlace (job->getOutcome(), oldText, selection);
        return;
    }

    pendingRun = job;
    updateWorkingState();

    juce::Component::SafePointer<MainContentComponent> target (this);
    job->onFinished ([target, job]
    {
        juce::MessageManager::callAsync ([target, job]
        {
            if (target == nullptr || target->pendingRun != job)
                return; // stopped, or replaced by a mode switch

            target->pendingRun = nullptr;
            target->updateWorkingState();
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

    replaceResults (outcome.newText, outcome.hasErrors ? errorColour : resultsColour, oldText);
    statusLine->setText (juce::String (outcome.statusLine), juce::dontSendNotification);

    if (! selection.isEmpty())
        resultsEditor->setHighlightedRegion ({ selection.getStart(), selection.getStart() + outcome.resultLength });

    if (showWindow != nullptr)
        showWindow->setRunnerAndText (runner.get(), resultsEditor->getWideText());
}

void MainContentComponent::replaceResults (std::shared_ptr<const std::wstring> text, juce::Colour colour,
                                           std::shared_ptr<const std::wstring> replaced)
{
    const UndoableModifyResultsAction::Results previous { replaced != nullptr ? std::move (replaced) : resultsEditor->getSharedText(),
                                                          resultsEditor->findColour (ResultsView::textColourId) };
    undoManager.beginNewTransaction();
    undoManager.perform (new UndoableModifyResultsAction (previous, { std::move (text), colour }, resultsEditor));
}

void MainContentComponent::stopRun()
{
    speaker->stop();

    if (runner != nullptr && runner->isWorking())
    {
        programStopRequested = true;
        runner->stop();
    }

    if (pendingRun != nullptr)
    {
        // The run ends on its own thread; its result is dropped.
        pendingRun = nullptr;
        updateWorkingState();
    }
}

bool MainContentComponent::isRunWorking() const
{
    return pendingRun != nullptr;
}

void MainContentComponent::updateWorkingState()
{
    const bool programRuns = runner != nullptr && runner->isWorking();
    const bool working = pendingRun != nullptr || programRuns;

    runButton->setButtonText (working ? juce::String::fromUTF8 ("Running\xe2\x80\xa6") : juce::String ("Run"));
    runButton->setEnabled (pendingRun == nullptr); // Run stops a running program
    for (auto& button : methodButtons)
        button->setEnabled (pendingRun == nullptr);
    resultsEditor->setReadOnly (pendingRun != nullptr);
    stopButton->setColour (juce::TextButton::buttonColourId, working ? stopHighlightColour
                                                                     : findColour (juce::TextButton::buttonColourId));

    // A program ends on its own: look again until it has.
    if (programRuns)
        workWatcher.startTimer (workWatchIntervalMs);
    else
        workWatcher.stopTimer();
}

void MainContentComponent::showStopped()
{
    auto text = programOutput;
    if (! text.empty() && text.back() != '\n')
        text += '\n';
    setResultsColour (resultsColour);
    resultsEditor->setText (fromUtf8 (text + "Stopped"));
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

    replaceResults (std::make_shared<const std::wstring> (std::move (program)), resultsEditor->findColour (ResultsView::textColourId));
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
        c.programOutput = text;
        c.setResultsColour (resultsColour);
        c.resultsEditor->setText (fromUtf8 (text));
    });
}

void MainContentComponent::setErrors (const std::string& text)
{
    postToMessageThread ([text] (MainContentComponent& c)
    {
        // A program that the user stopped ends calmly, below what it printed.
        if (c.programStopRequested && juce::String (text).trimEnd().endsWith (userInterruptMessage))
        {
            c.showStopped();
            return;
        }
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
    showWindow->getShowComponent().setDialogFolder ([this] { return getDialogFolder(); });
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
