// L-system rules and a text (separated by a NUL byte): up to three generations, then the
// turtle's measuring and drawing passes on a small image.
#include "FuzzInput.h"

#include "engines/lsystem/LSystem.h"
#include "engines/lsystem/TextTurtleGraphics.h"
#include "modes/LSystemRunner.h"

#include <juce_graphics/juce_graphics.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz::Input input (data, size);
    const unsigned generations = input.takeByte() % 4;
    const float angle = static_cast<float> (input.takeByte()) * 1.5f;
    const auto rules = input.takeText();
    const auto text = input.takeRest();
    if (! scrivola::isValidUtf8 (rules) || ! scrivola::isValidUtf8 (text))
        return 0;

    const auto system = scrivola::LSystem::parse (scrivola::toWide (rules));
    system->text = text;
    for (unsigned generation = 0; generation < generations && system->errorCount == 0; ++generation)
        system->iterate();

    // The drawing is bounded too: the turtle's work grows with the text only.
    if (system->text.size() > 100000)
        return 0;
    const auto drawn = scrivola::toWide (system->text);

    scrivola::LSystemRunner runner;
    runner.numberParameters["angle"] = angle;
    scrivola::TextTurtleGraphics turtle;
    juce::Image image (juce::Image::RGB, 64, 64, true);
    juce::Graphics g (image);
    turtle.draw (&runner, g, 64, 64, drawn, 0.0);
    return 0;
}
