/*
 * The grammar mode's runner: it expands the code as a grammar, returning the text as UTF-8 and
 * recording whether errors occurred.
 */
#include "AutomateRunner.h"

#include "../examples/Examples.h"
#include "../grammar/Grammar.h"
#include "TextConversion.h"

namespace lyr
{

std::string AutomateRunner::run (RunContext*)
{
    const auto result = generateFromGrammar (toWide (code));
    hasErrors = result.hasErrors;
    return toUtf8 (result.text);
}

std::vector<Example> AutomateRunner::getExamples()
{
    return getGrammarExamples();
}

} // namespace lyr
