// The Program mode: Run starts the Lua script on the host's worker or stops it;
// output, errors, show sizes and speech arrive later through the run context.
// Covered by tests/modes/ProgramRunnerTest.cpp.
#pragma once

#include "core/Runner.h"
#include "core/ScriptMessage.h"
#include "engines/program/Scene.h"
#include "platform/VectorDrawing.h"
#include "platform/VideoExporter.h"

#include <memory>

namespace scrivola
{

class LuaProgram;
class ExportMonitor;

class ProgramRunner : public Runner
{
public:
    ProgramRunner();
    ~ProgramRunner() override;

    int getMode() override { return programMode; }

    /** Starts the script, or stops it while it runs; returns an empty text, or the
        errors already recorded. */
    std::string run (RunContext* context) override;

    std::vector<Example> getExamples() override;

    /** Draws the script's scene; the results text and the time are not used. */
    DrawFunction getDrawFunction() override;

    bool isAnimated() override { return true; }

    /** Ages the script's scene by a step of real time; nothing before the first run. */
    void stepAnimation (float seconds) override;

    /** The script's scene as it stands: empty before the first run or export. */
    SceneSnapshot takeSceneSnapshot() const;

    /** Runs the script in export mode and writes a movie of its scene to the path, or
        an animated GIF when the path ends in ".gif". */
    void exportTo (const std::string& path) override;

    std::string getExportWildcard() override { return "*.mov;*.gif"; }

    /** The frame rate of exported GIFs. */
    int gifFramesPerSecond = VideoExporter::defaultGifFramesPerSecond;

    /** The failure of a frame export that was cancelled. */
    static constexpr const char* frameExportCancelled = "the export was cancelled";

    /** The largest side of an exported frame. */
    static constexpr int maxFrameSide = 8192;

    /** Writes the scene as it stands now, as the show window draws it in a sceneWidth x
        sceneHeight area, scaled by scale: a PNG, or an SVG or PDF when the file name ends
        in .svg or .pdf. Fails when the frame would be empty or above maxFrameSide. */
    juce::Result writeFrame (const juce::File& file, int sceneWidth, int sceneHeight, double scale, GlyphStyle glyphs);

    /** The same, with the scene drawn by draw: the show window's drawing of a scene that
        lives in another process. On a juce::Thread asked to stop, it writes nothing and
        fails with frameExportCancelled. */
    static juce::Result writeFrame (const juce::File& file, int sceneWidth, int sceneHeight, double scale, GlyphStyle glyphs,
                                    const DrawFunction& draw);

    /** Queues the key for the script; dropped before the first run or export. */
    void keyPressed (int keyCode) override;

    /** Whether the next run starts on the scene the last one left, as a live restart does. */
    bool keepScene = false;

    /** Queues a message for the running script's message handler; dropped when no
        script has run yet. */
    void messageReceived (ScriptMessage message);

    /** Messages the running script's queue has dropped in this run. */
    long long getDroppedMessages() const;

    /** True while the script runs. */
    bool isWorking() override;

    /** Asks the running script to end; it ends with "User interrupt". */
    void stop() override;

    /** Sets what watches exports: the app's modal "Exporting..." window, or a monitor
        that prints progress on a terminal. Without one, an export just runs to its end. */
    void setExportMonitor (std::shared_ptr<ExportMonitor> monitor);

    /** The script host, null before the first run or export. */
    LuaProgram* getProgram() const { return program.get(); }

private:
    void createProgram();
    LuaProgram& getOrCreateProgram();

    std::shared_ptr<LuaProgram> program;
    std::shared_ptr<ExportMonitor> exportMonitor;
};

} // namespace scrivola
