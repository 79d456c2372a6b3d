// The documents without a window: the question before quitting.
#include "app/DocumentsController.h"

#include <gtest/gtest.h>

namespace
{
// Unsaved work that the saves clear, and the questions put, answered by the test.
struct QuitScene
{
    // Each flag stands for one kind of unsaved work. The first two Work lambdas read the flags,
    // and the two save lambdas clear their flag and report success. So answering with a save ends
    // that kind of unsaved work, and the controller can ask again about what is left.
    bool codeChanged = false, resultsChanged = false;
    int quits = 0;
    std::vector<DocumentsController::Question> asked;
    // Holds the callback of the most recent question. A test calls it with a button id, as a
    // user's click would, and this is the only way a question gets answered here.
    std::function<void (int)> answer;

    DocumentsController documents {
        DocumentsController::Work { [this] { return codeChanged; },
                                    [this] { return resultsChanged; },
                                    [] { return juce::String::fromUTF8 ("Save\xe2\x80\xa6"); },
                                    [this] { codeChanged = false; return true; },
                                    [this] { resultsChanged = false; return true; } },
        [this] (const DocumentsController::Question& question, std::function<void (int)> answered)
        {
            // Questions are recorded rather than shown, and the callback is kept for later. Each
            // question stays open until the test calls answer, which lets a test check that a
            // second quit asks nothing while the first question waits.
            asked.push_back (question);
            answer = std::move (answered);
        }
    };

    // The quit callback only counts. A test reads quits to see whether, and how often, the quit
    // went through.
    void quit() { documents.askToQuit ([this] { ++quits; }); }

    juce::String buttonsOfLastQuestion() const
    {
        juce::StringArray texts;
        // Takes the first member of each button pair, its text, and joins the texts with "|". One
        // comparison then checks both the labels and their order.
        for (const auto& button : asked.back().buttons)
            texts.add (button.first);
        return texts.joinIntoString ("|");
    }
};
}

TEST (DocumentsController, QuitWithNothingUnsavedAsksNothing)
{
    QuitScene scene;
    scene.quit();
    EXPECT_EQ (scene.quits, 1);
    EXPECT_TRUE (scene.asked.empty());
}

TEST (DocumentsController, QuitGoesOnAfterEachSaveUntilNothingIsUnsaved)
{
    QuitScene scene;
    // With both flags set, the first question names the code and the results. It offers a save for
    // each, before the choices to quit or cancel.
    scene.codeChanged = scene.resultsChanged = true;
    scene.quit();
    ASSERT_EQ (scene.asked.size(), 1u);
    EXPECT_EQ (scene.asked.back().message, "You have unsaved changes in the code and the results. Do you want to discard them and quit?");
    EXPECT_EQ (scene.buttonsOfLastQuestion(), juce::String::fromUTF8 ("Save\xe2\x80\xa6|Save Results As\xe2\x80\xa6|Quit without Saving|Cancel"));

    // Save Results As: the question goes on about the code.
    scene.answer (DocumentsController::saveResults);
    // Saving the results clears only resultsChanged. The controller then asks again, now naming
    // just the code, and quits stays 0 meanwhile.
    ASSERT_EQ (scene.asked.size(), 2u);
    EXPECT_EQ (scene.asked.back().message, "You have unsaved changes in the code. Do you want to discard them and quit?");
    EXPECT_EQ (scene.quits, 0);

    // Saving the code leaves nothing unsaved: the quit goes through.
    scene.answer (DocumentsController::saveCode);
    // The code save clears the last flag, so no third question is recorded and the quit callback
    // runs once.
    EXPECT_EQ (scene.asked.size(), 2u);
    EXPECT_EQ (scene.quits, 1);
}

TEST (DocumentsController, QuitAsksOnceAtATimeAndCancelOrQuitWithoutSavingEndIt)
{
    QuitScene scene;
    scene.resultsChanged = true;
    scene.quit();
    // The second quit while the first question is open adds no question: asked still holds one
    // entry.
    scene.quit();
    EXPECT_EQ (scene.asked.size(), 1u);

    scene.answer (DocumentsController::cancel);
    EXPECT_EQ (scene.quits, 0);
    // Cancel ends the asking without quitting, so the next quit call puts a fresh question.
    EXPECT_FALSE (scene.documents.isAskingToQuit());

    scene.quit();
    ASSERT_EQ (scene.asked.size(), 2u);
    scene.answer (DocumentsController::quitWithoutSaving);
    EXPECT_EQ (scene.quits, 1);
    // Quit without saving calls the quit callback but no save lambda, so resultsChanged stays
    // true.
    EXPECT_TRUE (scene.resultsChanged);
}
