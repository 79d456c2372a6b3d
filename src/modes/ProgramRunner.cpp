/*
 * Drives a Lua script host for the Program mode. The host is created on the first run, export or
 * drawing request and kept across runs, so the scene, keys and messages belong to it. Run and
 * export both copy the code into the host before starting it; export also attaches the making's
 * tags and draws from the seed. Frames are written from the live scene, or from any draw function,
 * as PNG or vector files, with checks for cancellation around the slow steps. Calls that forward
 * keys, messages or stops do nothing before the host exists.
 */
#include "modes/ProgramRunner.h"

#include "core/FileReplacement.h"
#include "engines/lsystem/PngWriter.h"
#include "engines/program/LuaProgram.h"
#include "modes/Examples.h"
#include "modes/Making.h"

#include <cmath>

namespace scrivola
{

namespace
{
    // Without a monitor of the caller's, an export simply runs to its end; the
    // script's errors stay readable through the program.
    class WaitingExportMonitor : public ExportMonitor
    {
    public:
        void watch (LuaProgram&) override {}
        void exportEnded (bool, const std::string&) override {}
    };
}

ProgramRunner::ProgramRunner() = default;
ProgramRunner::~ProgramRunner()
{
    // No host was ever made, so there is nothing to stop.
    if (program == nullptr)
        return;

    // A script caught in a long library call (a pattern match, say) cannot be stopped
    // before the call returns; rather than wait on it, the program is left to run out
    // on its own until the process ends, reporting nothing more.
    if (! program->stopAndWait (LuaProgram::runStopTimeoutMs))
        new std::shared_ptr<LuaProgram> (std::move (program));
}

LuaProgram& ProgramRunner::getOrCreateProgram()
{
    if (program == nullptr)
        program = std::make_shared<LuaProgram>();
    return *program;
}

void ProgramRunner::createProgram()
{
    getOrCreateProgram().code = code;
    // A run uses the runner's current draws; exportTo replaces them with the seed afterwards.
    program->nextDraws = random;
}

std::string ProgramRunner::run (RunContext* context)
{
    createProgram();
    std::string result = program->start (context, keepScene);

    // Errors the script has already recorded are appended after a newline, and they flag the run.
    if (program->getErrorCount() > 0)
    {
        hasErrors = true;
        result += "\n" + program->getErrors();
    }

    return result;
}

std::vector<Example> ProgramRunner::getExamples()
{
    return getProgramExamples();
}

DrawFunction ProgramRunner::getDrawFunction()
{
    // The draw function keeps the scene, which a show window may draw after the runner went.
    return [scene = getOrCreateProgram().getScene()] (juce::Graphics& g, int width, int height, const std::wstring&, double)
    {
        scene->draw (g, { 0, 0, width, height });
    };
}

void ProgramRunner::stepAnimation (float seconds)
{
    if (program != nullptr)
        program->getScene()->update (seconds);
}

SceneSnapshot ProgramRunner::takeSceneSnapshot() const
{
    return program != nullptr ? program->getScene()->takeSnapshot() : SceneSnapshot();
}

void ProgramRunner::exportTo (const std::string& path)
{
    createProgram();
    // The default monitor means startExport always has something to report to.
    if (exportMonitor == nullptr)
        exportMonitor = std::make_shared<WaitingExportMonitor>();

    Making making;
    making.mode = "program";
    making.code = code;
    making.seed = seed;
    if (const auto unstorable = findUnstorableCharacter (making); ! unstorable.empty())
        return exportMonitor->exportEnded (false, unstorable + "\n");
    program->movieTags = movieTagsOf (making);
    program->gifFramesPerSecond = gifFramesPerSecond;
    // Exports draw from the seed, or from 1 when there is none, so the same code and seed give the
    // same export.
    program->nextDraws = RandomSequence (seed.value_or (1));
    program->startExport (path, *exportMonitor);
}

juce::Result ProgramRunner::writeFrame (const juce::File& file, int sceneWidth, int sceneHeight, double scale, GlyphStyle glyphs)
{
    return writeFrame (file, sceneWidth, sceneHeight, scale, glyphs, getDrawFunction());
}

juce::Result ProgramRunner::writeFrame (const juce::File& file, int sceneWidth, int sceneHeight, double scale, GlyphStyle glyphs,
                                        const DrawFunction& draw)
{
    // For example, a 400 x 300 scene at scale 1.5 gives a frame of 600 x 450.
    const auto width = static_cast<int> (std::lround (sceneWidth * scale));
    const auto height = static_cast<int> (std::lround (sceneHeight * scale));
    // The negated form also rejects a NaN scale.
    if (! (scale > 0 && width >= 1 && height >= 1 && width <= maxFrameSide && height <= maxFrameSide))
        return juce::Result::fail ("a frame must be between 1 and " + juce::String (maxFrameSide) + " pixels each way (was: "
                                   + juce::String (width) + " x " + juce::String (height) + ")");

    const auto drawFrame = [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::white); // what the show window shows behind the scene
        // The transform maps scene coordinates onto the rounded pixel size, so draw still sees a
        // sceneWidth x sceneHeight area.
        g.addTransform (juce::AffineTransform::scale (static_cast<float> (width) / static_cast<float> (sceneWidth),
                                                      static_cast<float> (height) / static_cast<float> (sceneHeight)));
        draw (g, sceneWidth, sceneHeight, {}, 0.0);
    };

    // On a thread asked to stop, nothing is written.
    const auto cancelled = juce::Result::fail (frameExportCancelled);

    const auto path = file.getFullPathName().toStdString();
    if (const auto format = vectorFormatOf (path))
    {
        VectorDrawing drawing (width, height);
        drawFrame (drawing.getGraphics());
        // Cancellation is checked after the drawing and before anything is written.
        return juce::Thread::currentThreadShouldExit() ? cancelled : drawing.write (path, *format, glyphs);
    }

    // The PNG is drawn into an RGB image first; the inner scope ends the Graphics before encoding.
    juce::Image image (juce::Image::RGB, width, height, false);
    {
        juce::Graphics g (image);
        drawFrame (g);
    }
    return replaceFile (path, [&] (juce::OutputStream& out)
    {
        if (juce::Thread::currentThreadShouldExit())
            return cancelled;
        if (! writePng (image, out))
            return juce::Result::fail (cannotWrite (path, "the write failed"));
        // Checked again after encoding, since the PNG write can take long.
        return juce::Thread::currentThreadShouldExit() ? cancelled : juce::Result::ok();
    });
}

void ProgramRunner::keyPressed (int keyCode)
{
    if (program != nullptr)
        program->addKey (keyCode);
}

void ProgramRunner::messageReceived (ScriptMessage message)
{
    if (program != nullptr)
        program->addMessage (std::move (message));
}

long long ProgramRunner::getDroppedMessages() const
{
    return program != nullptr ? program->getDroppedMessages() : 0;
}

bool ProgramRunner::isWorking()
{
    return program != nullptr && program->isWorking();
}

void ProgramRunner::stop()
{
    if (program != nullptr)
        program->requestStop();
}

void ProgramRunner::setExportMonitor (std::shared_ptr<ExportMonitor> monitor)
{
    exportMonitor = std::move (monitor);
}

} // namespace scrivola
