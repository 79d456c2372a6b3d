// Helpers for tests of the user interface.
#pragma once

#include "app/RunJob.h"
#include "core/Runner.h"
#include "modes/PerformRun.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>

/** Delivers pending messages (asynchronous calls and notifications) for a while. */
inline void dispatchMessages (int milliseconds = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Delivers messages until the condition holds or the time is up; whether it holds. */
inline bool dispatchUntilTrue (const std::function<bool()>& condition, int milliseconds = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    while (! condition() && std::chrono::steady_clock::now() < end)
        dispatchMessages (5);
    return condition();
}

/** A runner whose answers the test scripts: run returns what `answer` gives for the input. */
class ScriptedRunner : public scrivola::Runner
{
public:
    explicit ScriptedRunner (int modeNumber) : mode (modeNumber) {}

    int getMode() override { return mode; }
    std::string run (scrivola::RunContext*) override
    {
        ++runs;
        hasErrors = failNext;
        return answer (inputText);
    }
    std::vector<scrivola::Example> getExamples() override { return examples; }
    scrivola::DrawFunction getDrawFunction() override { return scrivola::drawNothing(); }
    bool isAnimated() override { return true; }
    void exportTo (const std::string&) override {}

    int mode;
    int runs = 0;
    bool failNext = false;
    std::function<std::string (const std::string&)> answer = [] (const std::string& input) { return "<" + input + ">"; };
    std::vector<scrivola::Example> examples;
};

/** Carries out requests with the runner in this process, as the worker would with a runner of its own. */
inline RunJob::Perform performWith (std::shared_ptr<scrivola::Runner> runner)
{
    return [runner] (const scrivola::RunRequest& request)
    {
        scrivola::prepareRunner (*runner, request);
        auto text = runner->run (nullptr);
        return scrivola::resultOf (*runner, std::move (text));
    };
}

/** Counts the pixels of an image that are clearly darker than white. */
inline int countDarkPixels (const juce::Image& image)
{
    int dark = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.5f)
                ++dark;
    return dark;
}
