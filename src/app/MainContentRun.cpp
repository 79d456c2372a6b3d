// Run and its results: the runner's result in the results pane as an undoable
// step, what the Runs report on the screen, Show and Speak.
#include "app/MainContentComponent.h"

#include "app/MainContentShared.h"
#include "app/VariationsWindow.h"
#include "core/ProgramText.h"
#include "core/TextConversion.h"
#include "modes/LSystemRunner.h"
#include "modes/PerformRun.h"
#include "modes/ProgramRunner.h"
#include "modes/RunService.h"
#include "ui/ExportWindows.h"
#include "ui/ResultsView.h"
#include "ui/ShowWindow.h"

#include <algorithm>
#include <cstdlib>

using namespace mainContent;

namespace
{
    // The Stop button takes this colour while a Run job or a program is working, and the theme's
    // button colour otherwise.
    const juce::Colour stopHighlightColour { 0xffc0392b };
}

//==============================================================================
scrivola::RunRequest MainContentComponent::makeRunRequest() const
{
    // A mode number with no matching mode falls back to Markov, so a request is always built.
    const auto mode = scrivola::modeFromNumber (currentMode()).value_or (scrivola::Mode::markov);
    // The random state left by the last unlocked Run goes into the request, so successive Runs
    // continue one sequence.
    auto request = document.makeRunRequest (mode, unseededDraws);
    request.methods.command = methodsCommand;
    request.program.voice = readSpeechVoiceSetting(); // for the movies a worker exports
    return request;
}

// Runs in program mode start or stop a program; runs in other modes go to the run service, and
// putRunInPlace places the outcome when it arrives.
void MainContentComponent::runCode()
{
    if (runs.isRunWorking())
        return; // Run and the commands are disabled meanwhile; a key shortcut may still arrive

    auto request = makeRunRequest();

    // A program reports as it goes: Run starts it, or stops it while it runs.
    if (request.mode == scrivola::Mode::program)
    {
        // Run doubles as Stop while a program is running.
        if (runs.isProgramRunning())
            return stopRun();
        // A script with a recorded origin asks first; on consent the origin is cleared and runCode
        // is called again, and this time it passes.
        if (document.getScriptOrigin() != juce::File())
            return whenScriptMayRun ([this] { runCode(); });

        runs.startProgram (std::move (request));
        return;
    }

    // The input is taken now, so the outcome is placed against the text and selection that were on
    // screen when Run began.
    const auto input = getRunInput();
    // The component may be deleted before the job finishes; the callback then drops the outcome.
    juce::Component::SafePointer<MainContentComponent> target (this);
    runs.run (std::move (request), input.text, input.selection, [target, input] (const RunJob::Outcome& outcome)
    {
        if (target != nullptr)
            target->putRunInPlace (outcome, input);
    });
}

// Opens a sheet of variations of this Run, each under its own seed; taking one places it as if Run
// had produced it.
void MainContentComponent::openVariations()
{
    const auto input = getRunInput();
    auto request = makeRunRequest();
    // Nothing is run here: the lambda only copies the input text that runHere fills in, from the
    // selection or the whole text, into the request the sheet will use.
    RunJob::runHere ([&request] (const scrivola::RunRequest& filled) { request.inputText = filled.inputText; return scrivola::RunResult(); },
                     request, *input.text, input.selection);

    juce::Component::SafePointer<MainContentComponent> target (this);
    // Runs when a variation is taken: it sets that variation's seed, then wraps the result it
    // already has in an Outcome, so the result goes through putRunInPlace like any Run.
    auto take = [target, input] (const scrivola::RunRequest& taken, const scrivola::RunResult& result)
    {
        if (target == nullptr)
            return;
        target->setSeed (taken.seed.value_or (0), true);
        target->putRunInPlace (RunJob::runHere ([&result] (const scrivola::RunRequest&) { return result; }, taken, *input.text, input.selection), input);
        target->getTopLevelComponent()->toFront (true); // the result is shown there
    };
    // Seeds 0 and 1 start the C library's generator alike: a sheet from 0 would show one outcome twice.
    variationsWindow = std::make_unique<VariationsWindow> (std::move (request), std::max (document.getSeed(), 1u), (std::size_t) readRunMemorySetting() << 20, take);
}

// Returns the text on screen, the text to work on, and the selection.
MainContentComponent::RunInput MainContentComponent::getRunInput() const
{
    const auto shown = resultsEditor->getSharedText();

    // An error report is no text to work on: a Run after it works on what the failed
    // Run worked on, and its result takes the report's place.
    if (failedRun.report != nullptr && failedRun.report == shown)
        return { shown, failedRun.oldText, failedRun.selection };
    // For example, if a failed Run replaced "abc" with report R and R is still shown, the result
    // is {R, "abc", the old selection}; otherwise both texts are the one on screen.
    return { shown, shown, resultsEditor->getHighlightedRegion() };
}

// The exception is rethrown before any state changes.
void MainContentComponent::putRunInPlace (const RunJob::Outcome& outcome, const RunInput& input)
{
    // A runner that threw changes nothing: no colour, no history, no text.
    if (outcome.error != nullptr)
        std::rethrow_exception (outcome.error);

    // With a locked seed the draws are not carried on, so every Run repeats the same draws.
    if (! document.isSeedLocked())
        unseededDraws = outcome.random; // the next Run draws on from here, as one sequence would
    // The failed Run is remembered so getRunInput can work on its input the next time.
    if (outcome.hasErrors)
        failedRun = { outcome.newText, input.text, input.selection };
    // input.shownText is recorded as the replaced text, so Undo brings back exactly what was
    // shown, including an error report.
    replaceResults (outcome.newText, outcome.hasErrors ? errorColour : resultsColour, input.shownText, fromUtf8 (outcome.statusLine));

    const auto selection = input.selection;
    // The result stands where the selection was: a selection of 10 to 15 with a result of 8
    // characters is highlighted as 10 to 18. An empty selection means the whole text was used, and
    // nothing is highlighted.
    if (! selection.isEmpty())
        resultsEditor->setHighlightedRegion ({ selection.getStart(), selection.getStart() + outcome.resultLength });
}

// Records one undo step from the previous text, colour and status to the new ones. A null replaced
// text means the editor's current text; a missing status keeps the current status line.
void MainContentComponent::replaceResults (std::shared_ptr<const std::wstring> text, juce::Colour colour,
                                           std::shared_ptr<const std::wstring> replaced,
                                           std::optional<juce::String> status)
{
    ResultsHistory::Results previous { replaced != nullptr ? std::move (replaced) : resultsEditor->getSharedText(),
                                       resultsEditor->findColour (ResultsView::textColourId), statusLine->getText() };
    ResultsHistory::Results produced { std::move (text), colour, status.value_or (statusLine->getText()) };
    reportDroppedSteps (undoManager.record (std::move (previous), std::move (produced)));
}

// Shows a history step's colour, text and status, and gives the Show window the new text.
void MainContentComponent::showResultsStep (const ResultsHistory::Results& results)
{
    setResultsColour (results.colour);
    resultsEditor->setText (results.text);
    statusLine->setText (results.status, juce::dontSendNotification); // it speaks of this text

    if (showWindow != nullptr)
        showWindow->setRunnerAndText (runner.get(), resultsEditor->getWideText());
}

void MainContentComponent::setHistoryBudget (std::size_t bytes)
{
    reportDroppedSteps (undoManager.setBudget (bytes));
}

// Reports steps dropped to stay within the budget. A budget of 2048 MB reads "2 GB"; 1536 MB reads
// "1536 MB".
void MainContentComponent::reportDroppedSteps (int dropped)
{
    if (dropped == 0)
        return;

    const auto megabytes = static_cast<int> (undoManager.getBudget() >> 20);
    const auto note = juce::String (dropped == 1 ? "The oldest step" : "The " + juce::String (dropped) + " oldest steps")
                      + " of the undo history " + (dropped == 1 ? "was" : "were") + " dropped to keep it within "
                      + (megabytes >= 1024 && megabytes % 1024 == 0 ? juce::String (megabytes / 1024) + " GB" : juce::String (megabytes) + " MB")
                      + " (Settings).";
    const auto status = statusLine->getText();
    // The note is appended to any existing status after two spaces, so the Run's own status
    // survives.
    statusLine->setText (status.isEmpty() ? note : status + "  " + note, juce::dontSendNotification);
    // A hidden status line would hide the note, so it is shown another way.
    if (! statusLine->isVisible())
        showNote (note);
}

void MainContentComponent::stopRun()
{
    // Any speech stops along with the runs.
    speaker->stop();
    runs.stop();
}

void MainContentComponent::updateWorkingState()
{
    // A Run job locks the editor and the buttons; a running program does not, since Run then acts
    // as Stop.
    const bool jobWorking = runs.isRunWorking();
    const bool working = jobWorking || runs.isProgramRunning();

    runButton->setButtonText (working ? juce::String::fromUTF8 ("Running\xe2\x80\xa6") : juce::String ("Run"));
    runButton->setEnabled (! jobWorking); // Run stops a running program
    for (auto& button : methodButtons)
        button->setEnabled (! jobWorking);
    // Read-only during a job so the input cannot change under it before the outcome is placed.
    resultsEditor->setReadOnly (jobWorking);
    stopButton->setColour (juce::TextButton::buttonColourId, working ? stopHighlightColour
                                                                     : findColour (juce::TextButton::buttonColourId));
}

// Grammar uses the code alone, L-system uses the code and the results, and Methods uses the
// results alone; other modes do nothing.
void MainContentComponent::convertToProgram()
{
    const auto code = scrivola::toWide (document.getCode().getAllContent().toStdString());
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

    // The program text becomes an undoable step in the current text colour.
    replaceResults (std::make_shared<const std::wstring> (std::move (program)), resultsEditor->findColour (ResultsView::textColourId));
}

//==============================================================================
void MainContentComponent::setResultsColour (juce::Colour colour)
{
    resultsEditor->setColour (ResultsView::textColourId, colour);
}

// Program output goes straight into the editor without a history step; the one undo step is the
// empty one recorded by programStarted.
void MainContentComponent::programResultsChanged (const std::string& text, bool isError)
{
    setResultsColour (isError ? errorColour : resultsColour);
    resultsEditor->setText (fromUtf8 (text));
}

void MainContentComponent::programStarted()
{
    // Recording an empty step at the start lets Undo bring back the text from before the program
    // ran.
    replaceResults (std::make_shared<const std::wstring>(), resultsColour);
}

void MainContentComponent::runStateChanged()
{
    updateWorkingState();
}

void MainContentComponent::statusChanged (const std::string& text)
{
    statusLine->setText (fromUtf8 (text), juce::dontSendNotification);
}

void MainContentComponent::showSizeRequested (int width, int height)
{
    setShowSize (width, height);
}

void MainContentComponent::speechRequested (const std::string& text)
{
    speaker->speak (text);
}

void MainContentComponent::sceneChanged()
{
    if (showWindow != nullptr)
        showWindow->repaint();
}

//==============================================================================
void MainContentComponent::offerToSaveResultsInstead (const juce::String& why)
{
    // These are the button result codes; Escape gives close, which does nothing.
    constexpr int close = 0, save = 1;
    // enterModalState below is told to delete the box when it is dismissed, so it is not deleted
    // here.
    auto* box = new juce::AlertWindow ("Copy Not Handed Over",
                                       "Other applications may not get the copied text: " + why
                                           + ". Save Results As writes the results to a file instead.",
                                       juce::MessageBoxIconType::WarningIcon, this);
    box->addButton (juce::String::fromUTF8 ("Save Results As\xe2\x80\xa6"), save);
    box->addButton ("Close", close, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<MainContentComponent> target (this);
    box->enterModalState (true, juce::ModalCallbackFunction::create ([target] (int result)
    {
        if (target != nullptr && result == save)
            target->saveResultsAs();
    }), true);
}

void MainContentComponent::speakResults()
{
    // The speaker takes UTF-8.
    speaker->speak (scrivola::toUtf8 (resultsEditor->getWideText()));
}

void MainContentComponent::showResults (int width, int height)
{
    // The code is read before the window is rebuilt so the runner gets it.
    const auto code = document.getCode().getAllContent().toStdString();

    if (showWindow != nullptr)
    {
        // Animation stops before the old window is deleted.
        showWindow->stopAnimation();
        delete showWindow.getComponent();
    }

    showWindow = new ShowWindow (&getCommandManager());
    showWindow->getShowComponent().setDialogFolder ([this] { return getDialogFolder(); });
    // The title bar first: switching it later would change the window's size.
    showWindow->setUsingNativeTitleBar (true);

    // The window now exists, so setShowSize sizes it rather than calling back here; a negative
    // size means 600 by 400.
    if (width < 0 || height < 0)
        setShowSize (600, 400);
    else
        setShowSize (width, height);

    showWindow->setResizable (true, false);
    showWindow->setVisible (true);

    // The runner gets its drawing parameters before its draw function is taken.
    giveRunnerDrawingParameters();
    showWindow->setDrawFunction (showDrawFunction());
    showWindow->getShowComponent().onExport = [this] (const juce::File& file) { exportInWorker (file); };
    // Only program mode routes the window's time steps and keys to the worker's service.
    if (currentMode() == scrivola::programMode)
    {
        // The script's scene lives in the worker: the window's clock and keys go there.
        showWindow->onSceneStep = [service = runs.getService()] (float seconds) { service->stepScene (seconds); };
        showWindow->getShowComponent().onScriptKey = [service = runs.getService()] (int keyCode) { service->sendKey (keyCode); };
    }
    runner->code = code;
    showWindow->setRunnerAndText (runner.get(), resultsEditor->getWideText());

    if (runner->isAnimated())
        showWindow->startAnimation();
}

// Exports through the worker's service: a movie in program mode, a drawing in L-system mode.
void MainContentComponent::exportInWorker (const juce::File& file)
{
    auto request = makeRunRequest();
    const auto path = file.getFullPathName().toStdString();
    const auto service = runs.getService();
    // The export can take long enough for the window to close, so the pointer is checked
    // afterwards.
    const juce::Component::SafePointer<MainContentComponent> self (this); // the window may close meanwhile
    const auto cancel = [service] { service->stop(); };

    if (request.mode == scrivola::Mode::program)
    {
        // The same consent is asked for as in runCode; afterwards the export is started again.
        if (document.getScriptOrigin() != juce::File())
            return whenScriptMayRun ([this, file] { exportInWorker (file); });

        // In program mode the runner is cast to a ProgramRunner for its GIF frame rate.
        const auto gifFramesPerSecond = static_cast<scrivola::ProgramRunner&> (*runner).gifFramesPerSecond;
        scrivola::watchWorkerExport (true, [&] (scrivola::RunService::ExportReports reports)
        {
            service->exportMovie (request, path, gifFramesPerSecond, std::move (reports));
        }, cancel);
    }
    else if (request.mode == scrivola::Mode::lsystem)
    {
        // The drawing shown: the results text, with the glyphs the export dialog asked for.
        const auto text = scrivola::toUtf8 (resultsEditor->getWideText());
        // The glyph style chosen in the export dialog is read from the L-system runner.
        const auto glyphs = static_cast<scrivola::LSystemRunner&> (*runner).getVectorGlyphStyle();
        scrivola::watchWorkerExport (false, [&] (scrivola::RunService::ExportReports reports)
        {
            service->exportDrawing (request, text, path, glyphs, std::move (reports));
        }, cancel);
    }

    // The next file dialog starts where this export went, as after a save.
    if (self != nullptr && file.existsAsFile())
        rememberFolder (file);
}

// Runs proceed at once when the script has no recorded origin; otherwise it asks, and on Run it
// clears the origin before proceeding, so later runs do not ask again.
void MainContentComponent::whenScriptMayRun (std::function<void()> proceed)
{
    if (document.getScriptOrigin() == juce::File())
        return proceed();

    constexpr int cancel = 0, run = 1;
    auto* box = new juce::AlertWindow ("Run This Script?",
                                       "This script came from " + document.getScriptOrigin().getFullPathName()
                                           + ". It can read and write files and run commands. Run it?",
                                       juce::MessageBoxIconType::WarningIcon, this);
    box->addButton ("Run", run);
    box->addButton ("Cancel", cancel, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<MainContentComponent> target (this);
    box->enterModalState (true, juce::ModalCallbackFunction::create ([target, proceed] (int result)
    {
        if (target == nullptr || result != run)
            return;
        target->document.setScriptOrigin ({});
        proceed();
    }), true);
}

scrivola::DrawFunction MainContentComponent::showDrawFunction()
{
    // Outside program mode the runner draws for itself.
    if (currentMode() != scrivola::programMode)
        return runner->getDrawFunction();

    // The script's scene lives in the worker: the window draws its latest copy, on any thread.
    return runs.sceneDrawFunction();
}

// Rebinds the Show window to the current mode's drawing and the current text, if the window is
// open.
void MainContentComponent::redrawShowWindow()
{
    if (showWindow == nullptr)
        return;
    showWindow->setDrawFunction (showDrawFunction());
    showWindow->setRunnerAndText (runner.get(), resultsEditor->getWideText());
}

// Without a window, showResults opens one and calls back here with the window in place.
void MainContentComponent::setShowSize (int width, int height)
{
    if (showWindow == nullptr)
    {
        showResults (width, height);
        return;
    }

    juce::Rectangle<int> userArea;
    // Without a primary display the user area stays empty for showWindowBounds.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;
    showWindow->setBounds (showWindowBounds (userArea, static_cast<float> (width), static_cast<float> (height)));
}
