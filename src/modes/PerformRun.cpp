/*
 * Turns a RunRequest into a RunResult on the calling thread. prepareRunner copies the request's
 * common fields and its mode's parameters into a runner. The runner then runs, and resultOf
 * collects its text, error flag, status line and where its draws ended. performRun ties these
 * steps together for a fresh runner and moves the code instead of copying it.
 */
#include "modes/PerformRun.h"

#include "modes/MarkovRunner.h"
#include "modes/Modes.h"
#include "modes/ProgramRunner.h"
#include "platform/Speaker.h"

#include <stdexcept>
#include <utility>

namespace scrivola
{

void prepareRunner (Runner& runner, const RunRequest& request)
{
    runner.code = request.code;
    runner.inputText = request.inputText;
    runner.seed = request.seed;
    runner.random = request.random;
    // The error flag and status are reset, so a reused runner reports only this run.
    runner.hasErrors = false;
    runner.statusLine.clear();

    switch (request.mode)
    {
        case Mode::markov:
            // Markov settings go in twice: as number parameters for countParameter and, for a
            // MarkovRunner, whole as its settings.
            runner.numberParameters["prefixLen"] = request.markov.prefixLength;
            runner.numberParameters["textLen"] = request.markov.textLength;
            runner.numberParameters["reportCopying"] = request.markov.reportCopying ? 1 : 0;
            // The casts leave other runner types untouched, so those get only the parameters.
            if (auto* markov = dynamic_cast<MarkovRunner*> (&runner))
                markov->settings = request.markov;
            break;
        case Mode::lsystem:
            runner.numberParameters["angle"] = request.lsystem.angle;
            runner.numberParameters["angleDeviation"] = request.lsystem.deviation;
            break;
        case Mode::methods:
            runner.textParameters["command"] = request.methods.command;
            break;
        case Mode::grammar:
            runner.textParameters["start"] = request.grammar.startSymbol;
            break;
        case Mode::program:
            if (auto* program = dynamic_cast<ProgramRunner*> (&runner))
                program->keepScene = request.program.keepScene;
            chooseVoice (request.program.voice); // for the movie a worker exports
            break;
    }
}

RunResult resultOf (const Runner& runner, std::string text)
{
    RunResult result;
    result.text = std::move (text);
    result.hasErrors = runner.hasErrors;
    result.statusLine = runner.statusLine;
    // The random sequence is handed back, so the caller can continue the draws where this run left
    // them.
    result.random = runner.random;
    return result;
}

RunResult performRun (RunRequest request, RunContext* context)
{
    const auto runner = createRunner (static_cast<int> (request.mode));
    if (runner == nullptr)
        throw std::invalid_argument ("no such mode");

    // The code moves on to the runner, so that a long Markov source is held once.
    auto code = std::exchange (request.code, {});
    prepareRunner (*runner, request);
    runner->code = std::move (code);
    auto text = runner->run (context);
    return resultOf (*runner, std::move (text));
}

} // namespace scrivola
