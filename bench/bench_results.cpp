// Results of any size on the message thread: putting a 20,000,000-character
// L-system result into the results pane, scrolling it from start to end, typing
// into it and copying it, the same with prose in eleven scripts, the
// show window's background drawing of a million glyphs, and the longest stall
// of the message thread while every L-system example is run ten times in the
// app's component. Needs an X display:
//   xvfb-run -a -s "-screen 0 2560x1600x24" ./bench_results
#include "app/AppServices.h"
#include "app/MainContentComponent.h"
#include "modes/Examples.h"
#include "modes/LSystemRunner.h"
#include "ui/ResultsView.h"
#include "ui/ShowWindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace
{
// Pass for a standalone application, as the app is, so that JUCE installs its X
// error handlers (see bench_show.cpp).
const bool passesForTheApp = [] {
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    return true;
}();

std::shared_ptr<const std::wstring> lsystemText (size_t length)
{
    const std::wstring pattern = L"snow-snow++snow-snow";
    auto text = std::make_shared<std::wstring>();
    text->reserve (length);
    while (text->size() < length)
        text->append (pattern, 0, std::min (pattern.size(), length - text->size()));
    return text;
}

// Prose in eleven scripts, lines of a few words each.
std::shared_ptr<const std::wstring> mixedScriptText (size_t length)
{
    const auto line = juce::String::fromUTF8 ("Hello world \u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 "
                                              "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 "
                                              "\u05e9\u05dc\u05d5\u05dd \u0928\u092e\u0938\u094d\u0924\u0947 "
                                              "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35 \u4f60\u597d\u4e16\u754c "
                                              "\uc548\ub155\ud558\uc138\uc694 \u09a8\u09ae\u09b8\u09cd\u0995\u09be\u09b0 "
                                              "\u041f\u0440\u0438\u0432\u0435\u0442\n");
    const auto pattern = std::wstring (line.toWideCharPointer());
    auto text = std::make_shared<std::wstring>();
    text->reserve (length);
    while (text->size() < length)
        text->append (pattern, 0, std::min (pattern.size(), length - text->size()));
    return text;
}

std::shared_ptr<const std::wstring> textOfKind (int kind, size_t length)
{
    return kind == 0 ? lsystemText (length) : mixedScriptText (length);
}

// What the message thread does at once: take the text and paint the first lines.
void BM_ResultsViewTakesAHugeText (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto text = lsystemText (static_cast<size_t> (state.range (0)));
    ResultsView view;
    view.setBounds (0, 0, 800, 330);
    juce::Image frame (juce::Image::RGB, 800, 330, true);

    for (auto _ : state)
    {
        view.setText (text);
        juce::Graphics g (frame);
        view.paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_ResultsViewTakesAHugeText)->Arg (20'000'000)->Unit (benchmark::kMillisecond)->UseRealTime();

// The same with prose in eleven scripts, shaped with fonts that stand in for the monospaced one.
void BM_ResultsViewTakesAHugeMixedScriptText (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto text = mixedScriptText (20'000'000);
    ResultsView view;
    view.setBounds (0, 0, 800, 330);
    juce::Image frame (juce::Image::RGB, 800, 330, true);

    for (auto _ : state)
    {
        view.setText (text);
        juce::Graphics g (frame);
        view.paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_ResultsViewTakesAHugeMixedScriptText)->Unit (benchmark::kMillisecond)->UseRealTime();

// The layout of the whole text, which the view does in slices after the first lines.
void BM_ResultsViewLaysOutAHugeText (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto text = lsystemText (static_cast<size_t> (state.range (0)));
    ResultsView view;
    view.setBounds (0, 0, 800, 330);

    for (auto _ : state)
    {
        view.setText (text);
        benchmark::DoNotOptimize (view.getNumLines());
    }
    state.counters["lines"] = view.getNumLines();
}
BENCHMARK (BM_ResultsViewLaysOutAHugeText)->Arg (20'000'000)->Unit (benchmark::kMillisecond)->UseRealTime();

// From the first line to the last, as Ctrl+End does, and one paint of what is then visible.
void BM_ResultsViewScrollsToTheEnd (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    ResultsView view;
    view.setBounds (0, 0, 800, 330);
    view.setText (textOfKind (static_cast<int> (state.range (0)), 20'000'000));
    juce::Image frame (juce::Image::RGB, 800, 330, true);

    for (auto _ : state)
    {
        view.setHighlightedRegion ({});
        view.scrollToCharacter (0);
        view.keyPressed (juce::KeyPress (juce::KeyPress::endKey, juce::ModifierKeys::commandModifier, 0));
        juce::Graphics g (frame);
        view.paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_ResultsViewScrollsToTheEnd)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();

// A key typed in the middle of a 20,000,000-character text (L-system, or prose in
// eleven scripts), and the paint that shows it: within one frame.
void BM_ResultsViewTypesIntoAHugeText (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    ResultsView view;
    view.setBounds (0, 0, 800, 330);
    view.setText (textOfKind (static_cast<int> (state.range (0)), 20'000'000));
    view.setHighlightedRegion ({ 10'000'000, 10'000'000 });
    view.scrollToCharacter (10'000'000);
    juce::Image frame (juce::Image::RGB, 800, 330, true);

    for (auto _ : state)
    {
        view.keyPressed (juce::KeyPress ('x', {}, 'x'));
        juce::Graphics g (frame);
        view.paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_ResultsViewTypesIntoAHugeText)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();

// Select all and the text that Copy puts on the clipboard.
void BM_ResultsViewCopiesAHugeText (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    ResultsView view;
    view.setBounds (0, 0, 800, 330);
    view.setText (textOfKind (static_cast<int> (state.range (0)), 20'000'000));

    for (auto _ : state)
    {
        view.setHighlightedRegion ({ 0, 20'000'000 });
        benchmark::DoNotOptimize (view.getHighlightedText().length());
    }
}
BENCHMARK (BM_ResultsViewCopiesAHugeText)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();

// A million glyphs of a Koch curve at 1920 x 1080, drawn by the show window in
// the background: the time until the drawing is there to be painted.
void BM_ShowWindowDrawsAMillionGlyphs (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    scrivola::LSystemRunner runner;
    runner.numberParameters["angle"] = 60;
    std::wstring text;
    while (text.size() < 1'000'000)
        text += L"F+F--F+F";

    ShowComponent show ("Show");
    show.setSize (1920, 1080);
    show.setDrawFunction (runner.getDrawFunction());

    for (auto _ : state)
    {
        show.setRunnerAndText (&runner, text);
        while (show.isDrawingInBackground())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}
BENCHMARK (BM_ShowWindowDrawsAMillionGlyphs)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

// The longest gap between the ticks of a 5 ms timer on the message thread while
// Runs 1 to 10 of every L-system example go through the app's component.
class StallMeter : private juce::Timer
{
public:
    StallMeter() { last = juce::Time::getMillisecondCounterHiRes(); startTimer (5); }
    double getLongestGap() const { return longest; }

private:
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        longest = std::max (longest, now - last);
        last = now;
    }

    double last = 0, longest = 0;
};

void BM_LongestStallRunningEveryLSystemExample (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    scrivola::loadExamples();
    auto& messages = *juce::MessageManager::getInstance();

    for (auto _ : state)
    {
        MainContentComponent component;
        component.setSize (800, 700);
        component.setMode (scrivola::lsystemMode);
        messages.runDispatchLoopUntil (50);

        double longest = 0;
        for (int example = 0; example < component.examplesBox->getNumItems(); ++example)
        {
            component.chooseExample (example);
            messages.runDispatchLoopUntil (20);

            const StallMeter meter;
            for (int run = 0; run < 10; ++run)
            {
                juce::MessageManager::callAsync ([&component] { component.runCode(); });
                messages.runDispatchLoopUntil (10);
                while (component.getRuns().isRunWorking())
                    messages.runDispatchLoopUntil (5);
            }
            longest = std::max (longest, meter.getLongestGap());
        }
        state.counters["longestStallMs"] = longest;
    }
    releaseAppServices();
}
BENCHMARK (BM_LongestStallRunningEveryLSystemExample)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);
} // namespace

BENCHMARK_MAIN();
