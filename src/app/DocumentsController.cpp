/*
 * Runs the quit question as a loop of callbacks: askToQuit reads the Work callbacks to find what
 * is unsaved, builds a Question whose buttons carry Answer values, and hands it to ask.
 * quitAnswered then quits, or, after a save that succeeded, calls askToQuit again so that whatever
 * is still unsaved is asked about next. The askingToQuit flag allows one open question at a time.
 */
#include "app/DocumentsController.h"

DocumentsController::DocumentsController (Work workToLookAfter, Ask askUser)
    : work (std::move (workToLookAfter)), ask (std::move (askUser))
{
}

bool DocumentsController::askToQuit (std::function<void()> quit)
{
    // A second request while the question is open is refused, so that two answers never both act.
    if (askingToQuit)
        return false;

    const bool codeChanged = work.hasUnsavedCode(), resultsChanged = work.haveResultsChanged();
    if (! codeChanged && ! resultsChanged)
    {
        quit();
        return true;
    }

    const juce::String what = codeChanged && resultsChanged ? "the code and the results" : codeChanged ? "the code" : "the results";
    Question question { "Unsaved Changes", "You have unsaved changes in " + what + ". Do you want to discard them and quit?", {} };
    if (codeChanged)
        question.buttons.emplace_back (work.saveCodeButtonText(), saveCode);
    if (resultsChanged)
        question.buttons.emplace_back (juce::String::fromUTF8 ("Save Results As\xe2\x80\xa6"), saveResults);
    question.buttons.emplace_back ("Quit without Saving", quitWithoutSaving);
    question.buttons.emplace_back ("Cancel", cancel);

    askingToQuit = true;
    ask (question, [this, quit] (int answer) { quitAnswered (answer, quit); });
    return true;
}

void DocumentsController::quitAnswered (int answer, std::function<void()> quit)
{
    // The question is over before a save's dialog opens, so that what is still
    // unsaved afterwards is asked about in turn.
    askingToQuit = false;

    if (answer == quitWithoutSaving)
        quit();
    else if ((answer == saveCode && work.saveCode()) || (answer == saveResults && work.saveResultsAs()))
        askToQuit (quit);
}
