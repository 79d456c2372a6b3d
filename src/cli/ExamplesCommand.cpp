#include "Cli.h"

namespace cli
{

int runExamples (Arguments&)
{
    notAvailable ("examples");
}

} // namespace cli
