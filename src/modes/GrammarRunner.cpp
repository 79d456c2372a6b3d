/*
 * Generates one text from the code's grammar with the runner's random source, passing the "start"
 * text parameter as the start symbol (or an empty one when it is absent), and copies the result's
 * error flag to hasErrors.
 */
#include "modes/GrammarRunner.h"

#include "core/TextConversion.h"
#include "engines/grammar/Grammar.h"
#include "modes/Examples.h"

namespace scrivola
{

std::string GrammarRunner::run (RunContext*)
{
    const auto start = textParameters.find ("start");
    const auto result = generateFromGrammar (toWide (code), random, start != textParameters.end() ? toWide (start->second) : std::wstring());
    hasErrors = result.hasErrors;
    return toUtf8 (result.text);
}

std::vector<Example> GrammarRunner::getExamples()
{
    return getGrammarExamples();
}

} // namespace scrivola
