// The run interface shared by all five modes: runners, the run context they
// report through, the show window's draw callback and example programs.
// The modes themselves live in modes/; createRunner in modes/Modes.h makes them.
#pragma once

#include "core/RandomSequence.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace juce { class Graphics; }

namespace scrivola
{

/** Mode numbers; the mode buttons show them as Markov, Methods, L-System, Grammar, Program. */
enum RunMode
{
    grammarMode = 0,
    lsystemMode = 1,
    markovMode = 2,
    programMode = 3,
    methodsMode = 4
};

/** One example program, as read from a mode's examples file. */
struct Example
{
    std::string title;                    // UTF-8, shown in the examples list
    std::wstring code;                    // put into the code editor
    std::vector<std::wstring> parameters; // "key: value" lines in file order
};

/** Draws a presentation: graphics, width, height, results text, milliseconds since the animation started. */
using DrawFunction = std::function<void (juce::Graphics&, int, int, const std::wstring&, double)>;

/** Why the show window cannot present a text at width x height, or empty when it can:
    the glyphs of a drawing may be too small to see. Called on any thread, like a draw function. */
using DrawingCheck = std::function<std::string (int width, int height, const std::wstring& text)>;

/** Callbacks through which runners and scripts report to the user interface.
    Implementations must accept calls from any thread. */
class RunContext
{
public:
    virtual ~RunContext() = default;

    virtual void changeOutput (const std::string& text) = 0;
    virtual void setErrors (const std::string& text) = 0;
    virtual void changeShowSize (float width, float height) = 0;
    virtual void speak (std::string text) = 0;
};

/** Drives one mode. The caller writes code, input text and parameters, then calls run(). */
class Runner
{
public:
    virtual ~Runner() = default;

    virtual int getMode() = 0;

    /** Returns the result (UTF-8), or an error report with hasErrors set. */
    virtual std::string run (RunContext* context) = 0;

    virtual std::vector<Example> getExamples() = 0;
    virtual DrawFunction getDrawFunction() = 0;

    /** The check the show window makes before it draws with a static drawing; none by default. */
    virtual DrawingCheck getDrawingCheck() { return {}; }

    /** True makes the show window animate at 30 Hz. */
    virtual bool isAnimated() = 0;

    /** Ages what an animated drawing shows by one step of the show window's animation. */
    virtual void stepAnimation (float /*seconds*/) {}

    /** Writes the mode's export file to a UTF-8 path. */
    virtual void exportTo (const std::string& path) = 0;

    virtual std::string getExportWildcard() { return {}; }
    virtual void keyPressed (int /*keyCode*/) {}

    /** True while work that run() started goes on after it returned (a program). */
    virtual bool isWorking() { return false; }

    /** Asks such work to end soon; returns at once. */
    virtual void stop() {}

    /** The value stored under name, or defaultValue; never adds the name. */
    double getNumberParameter (const std::string& name, float defaultValue) const;

    std::string code;
    std::string inputText;
    bool hasErrors = false;

    /** A line about the last run for the window's status line, or empty. */
    std::string statusLine;

    /** When set, every drawing and export starts its draws from this seed, so that
        the same drawing comes back (the turtle's deviation draws while drawing,
        not while running). */
    std::optional<unsigned int> seed;

    /** The draws of the next run; run() leaves it where its draws ended. */
    RandomSequence random;

    std::map<std::string, double> numberParameters;
    std::map<std::string, std::string> textParameters;
};

/** A draw function that leaves the presentation showing only its background. */
DrawFunction drawNothing();

} // namespace scrivola
