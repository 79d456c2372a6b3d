// The window's documents without the window. So far: the question before quitting,
// about the unsaved code and results, which goes on until nothing is unsaved or
// the user quits without saving or cancels.
// Covered by tests/app/DocumentsControllerTest.cpp.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>
#include <vector>

class DocumentsController
{
public:
    /** What the controller asks of the documents it looks after. */
    struct Work
    {
        std::function<bool()> hasUnsavedCode, haveResultsChanged;
        std::function<juce::String()> saveCodeButtonText;
        std::function<bool()> saveCode, saveResultsAs; // false when cancelled or failed
    };

    /** The answers of the quit question. */
    enum Answer { cancel = 0, saveCode = 1, saveResults = 2, quitWithoutSaving = 3 };

    /** A question to put to the user: its buttons in order, each with its answer. */
    struct Question
    {
        juce::String title, message;
        std::vector<std::pair<juce::String, int>> buttons;
    };

    /** Puts a question and calls answered with the answer, now or later. */
    using Ask = std::function<void (const Question& question, std::function<void (int answer)> answered)>;

    DocumentsController (Work work, Ask ask);

    /** Calls quit at once when nothing is unsaved; else asks, offering to save the code
        and the results, and calls it after "Quit without Saving", or after saves that
        leave nothing unsaved. One question at a time: false when one is open already. */
    bool askToQuit (std::function<void()> quit);

    bool isAskingToQuit() const { return askingToQuit; }

private:
    void quitAnswered (int answer, std::function<void()> quit);

    Work work;
    Ask ask;
    bool askingToQuit = false;
};
