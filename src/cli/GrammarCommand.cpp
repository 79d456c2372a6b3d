#include "Cli.h"

namespace cli
{

int runGrammar (Arguments&)
{
    notAvailable ("grammar");
}

} // namespace cli
