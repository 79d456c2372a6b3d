#include "Cli.h"

namespace cli
{

int runProgram (Arguments&)
{
    notAvailable ("program");
}

} // namespace cli
