/*
 * Looks up a runner's number parameters with a fallback and supplies a draw function that draws
 * nothing.
 */
#include "core/Runner.h"

namespace scrivola
{

double Runner::getNumberParameter (const std::string& name, float defaultValue) const
{
    // find, not operator[], so looking up a missing name adds no entry to the map.
    const auto found = numberParameters.find (name);
    return found != numberParameters.end() ? found->second : static_cast<double> (defaultValue);
}

DrawFunction drawNothing()
{
    return [] (juce::Graphics&, int, int, const std::wstring&, double) {};
}

} // namespace scrivola
