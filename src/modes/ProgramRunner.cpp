#include "modes/ProgramRunner.h"

#include "engines/program/LuaProgram.h"
#include "modes/Examples.h"
#include "modes/Making.h"

#include <cstdlib>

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
    if (program == nullptr)
        return;

    // A script caught in a long library call (a pattern match, say) cannot be stopped
    // before the call returns; rather than wait on it, the program is left to run out
    // on its own until the process ends, reporting nothing more.
    if (! program->stopAndWait (LuaProgram::runStopTimeoutMs))
        new std::shared_ptr<LuaProgram> (std::move (program));
}

void ProgramRunner::createProgram()
{
    if (program == nullptr)
        program = std::make_shared<LuaProgram>();
    program->code = code;
}

std::string ProgramRunner::run (RunContext* context)
{
    createProgram();
    std::string result = program->start (context);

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
    return [] (juce::Graphics& g, int width, int height, const std::wstring&, double)
    {
        drawScene (g, { 0, 0, width, height });
    };
}

void ProgramRunner::exportTo (const std::string& path)
{
    createProgram();
    if (exportMonitor == nullptr)
        exportMonitor = std::make_shared<WaitingExportMonitor>();

    Making making;
    making.mode = "program";
    making.code = code;
    making.seed = seed;
    program->movieTags = movieTagsOf (making);
    program->gifFramesPerSecond = gifFramesPerSecond;
    if (seed.has_value())
        std::srand (*seed);
    program->startExport (path, *exportMonitor);
}

void ProgramRunner::keyPressed (int keyCode)
{
    if (program != nullptr)
        program->addKey (keyCode);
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
