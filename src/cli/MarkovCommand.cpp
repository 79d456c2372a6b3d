#include "Cli.h"

namespace cli
{

int runMarkov (Arguments&)
{
    notAvailable ("markov");
}

} // namespace cli
