// The program runner: Run starts and stops, keys, drawing, and every example
// script running without an error.
#include "engines/program/ProgramTestSupport.h"
#include "core/TextConversion.h"
#include "modes/Examples.h"
#include "modes/ProgramRunner.h"

#include <gtest/gtest.h>

TEST (ProgramRunner, RunStartsTheScriptAndASecondRunStopsIt)
{
    RecordingContext context;
    scrivola::ProgramRunner runner;
    // wait(5) keeps the script working long enough for the second Run to find it still going.
    runner.code = "print('running') wait(5)";

    // run starts the script on its worker and returns an empty text; what the script prints goes
    // to the context.
    EXPECT_EQ (runner.run (&context), "");
    EXPECT_FALSE (runner.hasErrors);
    ASSERT_TRUE (context.waitForOutput ("running"));
    EXPECT_TRUE (runner.getProgram()->isWorking());

    // A Run while the program is working stops it. The context's errors record this as a user
    // interrupt.
    EXPECT_EQ (runner.run (&context), "");
    EXPECT_FALSE (runner.getProgram()->isWorking());
    EXPECT_NE (context.getErrors().find ("User interrupt"), std::string::npos);
}

TEST (ProgramRunner, ErrorsRecordedBeforeRunReturnsAreAppended)
{
    RecordingContext context;
    scrivola::ProgramRunner runner;
    runner.code = "error('early')";
    runner.run (&context);
    // Waiting for the end makes sure the early error has been recorded before the next Run starts.
    ASSERT_TRUE (runner.getProgram()->waitForEnd (5000));

    // The error is recorded by now, so the next Run, which starts afresh, reports none.
    // As the app does before every Run, the flag starts clear: the first Run may or
    // may not have seen its error before it returned.
    runner.hasErrors = false;
    runner.code = "print('fine')";
    EXPECT_EQ (runner.run (&context), "");
    EXPECT_FALSE (runner.hasErrors);
}

TEST (ProgramRunner, KeysReachTheScriptAndAreDroppedBeforeTheFirstRun)
{
    RecordingContext context;
    scrivola::ProgramRunner runner;
    // Before any Run there is no program, so the key is dropped without one being created.
    runner.keyPressed ('A');
    EXPECT_EQ (runner.getProgram(), nullptr);

    runner.code = "onKey('a', function() print('key a') end) print('ready') forever()";
    runner.run (&context);
    ASSERT_TRUE (context.waitForOutput ("ready"));
    // The key code of uppercase 'A' reaches the handler registered for 'a'.
    runner.keyPressed ('A');
    EXPECT_TRUE (context.waitForOutput ("key a"));
    // This Run stops the script, which would otherwise run forever.
    runner.run (&context);
}

/** Runs a script that leaves "seen" in yellow on a blue scene, to its end. */
void runYellowOnBlue (scrivola::ProgramRunner& runner, RecordingContext& context)
{
    runner.code = "background('blue') color('yellow') size(40) addText('seen')";
    runner.run (&context);
    // Waiting for the end means the scene holds everything the script added before it is drawn or
    // exported.
    ASSERT_TRUE (runner.getProgram()->waitForEnd (5000));
}

TEST (ProgramRunner, TheDrawFunctionDrawsTheScriptsScene)
{
    RecordingContext context;
    scrivola::ProgramRunner runner;
    runYellowOnBlue (runner, context);

    juce::Image image (juce::Image::RGB, 200, 100, true);
    {
        juce::Graphics g (image);
        runner.getDrawFunction() (g, 200, 100, L"results text is not drawn", 0.0);
    }

    // A corner pixel shows the blue background. The count of yellow pixels over the middle shows
    // that the text was drawn.
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colours::blue);
    int yellow = 0;
    for (int y = 20; y < 50; ++y)
        for (int x = 50; x < 150; ++x)
            yellow += image.getPixelAt (x, y) == juce::Colours::yellow ? 1 : 0;
    EXPECT_GT (yellow, 30);
}

TEST (ProgramRunner, FramesExportAtAChosenSizeAsPngSvgAndPdf)
{
    RecordingContext context;
    scrivola::ProgramRunner runner;
    runYellowOnBlue (runner, context);

    const auto folder = juce::File::createTempFile ("frames");
    ASSERT_TRUE (folder.createDirectory());
    const auto text = scrivola::GlyphStyle::text;

    // Three times the show window's 200 x 100: the same picture, sharper.
    const auto png = folder.getChildFile ("frame.png");
    // writeFrame takes the show window's size and a scale and picks the format from the extension,
    // so 200 × 100 at scale 3 gives 600 × 300.
    ASSERT_TRUE (runner.writeFrame (png, 200, 100, 3.0, text).wasOk());
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 600, 300));
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colours::blue);
    int yellow = 0;
    // The window's yellow search box, x 50..150 by y 20..50, scaled by 3. The area grows ninefold,
    // so the threshold is 9 × 30.
    for (int y = 60; y < 150; ++y)
        for (int x = 150; x < 450; ++x)
            yellow += image.getPixelAt (x, y) == juce::Colours::yellow ? 1 : 0;
    EXPECT_GT (yellow, 9 * 30);

    const auto svgFile = folder.getChildFile ("frame.svg");
    ASSERT_TRUE (runner.writeFrame (svgFile, 200, 100, 3.0, text).wasOk());
    const auto svg = juce::parseXML (svgFile);
    ASSERT_NE (svg, nullptr);
    EXPECT_EQ (svg->getIntAttribute ("width"), 600);
    const auto content = svgFile.loadFileAsString();
    EXPECT_TRUE (content.contains ("fill=\"#0000ff\"")) << content;
    EXPECT_TRUE (content.contains ("fill=\"#ffff00\"")) << content;
    // Each glyph of "seen" is its own text element in the SVG.
    for (const auto* glyph : { "s", "e", "n" })
        EXPECT_TRUE (content.contains (juce::String (">") + glyph + "</text>")) << glyph;

    const auto pdf = folder.getChildFile ("frame.pdf");
    ASSERT_TRUE (runner.writeFrame (pdf, 200, 100, 3.0, text).wasOk());
    EXPECT_TRUE (pdf.loadFileAsString().startsWith ("%PDF-"));

    // Too large or empty: refused with the limits, no file written.
    for (const double scale : { 41.0, 0.0 })
    {
        // 200 × 41 = 8200 pixels exceeds 8192, and scale 0 gives a zero-pixel frame, below 1. Both
        // are refused with the same message.
        const auto refused = runner.writeFrame (folder.getChildFile ("refused.png"), 200, 100, scale, text);
        EXPECT_TRUE (refused.getErrorMessage().startsWith ("a frame must be between 1 and 8192 pixels")) << refused.getErrorMessage();
    }
    EXPECT_FALSE (folder.getChildFile ("refused.png").exists());

    // On a thread asked to stop (Cancel in the "Exporting..." window), nothing is written.
    struct CancelledExport : juce::Thread
    {
        CancelledExport() : juce::Thread ("frame export") {}
        void run() override
        {
            // The thread asks itself to stop before writing, so both calls see the stop request
            // from the start. Both must return frameExportCancelled, for PNG and SVG alike.
            signalThreadShouldExit();
            for (const auto* name : { "cancelled.png", "cancelled.svg" })
                results.push_back (runner->writeFrame (folder.getChildFile (name), 200, 100, 3.0, scrivola::GlyphStyle::text));
        }
        scrivola::ProgramRunner* runner = nullptr;
        juce::File folder;
        std::vector<juce::Result> results;
    } cancelled;
    cancelled.runner = &runner;
    cancelled.folder = folder;
    cancelled.startThread();
    ASSERT_TRUE (cancelled.waitForThreadToExit (10000));
    ASSERT_EQ (cancelled.results.size(), 2u);
    for (const auto& result : cancelled.results)
        EXPECT_EQ (result.getErrorMessage(), scrivola::ProgramRunner::frameExportCancelled);
    EXPECT_FALSE (folder.getChildFile ("cancelled.png").exists());
    EXPECT_FALSE (folder.getChildFile ("cancelled.svg").exists());
    folder.deleteRecursively();
}

TEST (ProgramRunner, EveryExampleRunsWithoutError)
{
    // Each example runs for a short while; those still running then are stopped.
    constexpr int runMs = 1000;

    scrivola::loadExamples();
    // unique_ptr keeps each context at a fixed address as the vector grows, since a worker may
    // still use it.
    std::vector<std::unique_ptr<RecordingContext>> contexts; // outlive the runner's worker
    scrivola::ProgramRunner runner;
    const auto examples = runner.getExamples();
    ASSERT_GE (examples.size(), 8u);

    for (const auto& example : examples)
    {
        auto& context = *contexts.emplace_back (std::make_unique<RecordingContext>());
        runner.code = scrivola::toUtf8 (example.code);
        runner.run (&context);
        // waitForEnd returns false for examples still running after runMs; the extra Run below
        // stops those.
        const bool ended = runner.getProgram()->waitForEnd (runMs);
        // Errors are read after the wait, so an example that fails within that time is caught.
        EXPECT_EQ (context.getErrors(), "") << example.title;
        if (! ended)
            runner.run (&context);
    }
}

TEST (ProgramRunner, TheMovieExampleExports)
{
    scrivola::loadExamples();
    scrivola::ProgramRunner runner;
    auto monitor = std::make_shared<WaitingMonitor>();
    runner.setExportMonitor (monitor);

    // Only examples whose code calls screen( are exported as movies.
    for (const auto& example : runner.getExamples())
        if (example.code.find (L"screen(") != std::wstring::npos)
        {
            runner.code = scrivola::toUtf8 (example.code);
            runner.exportTo (temporaryPath ("example.mov"));
            // The monitor is read right after exportTo returns, and more than 100 frames must have
            // been exported.
            EXPECT_TRUE (monitor->movieWritten) << example.title;
            EXPECT_EQ (monitor->errors, "") << example.title;
            EXPECT_GT (runner.getProgram()->getExportedFrames(), 100);
        }
}
