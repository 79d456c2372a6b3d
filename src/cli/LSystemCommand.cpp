#include "Cli.h"

namespace cli
{

int runLSystem (Arguments&)
{
    notAvailable ("lsystem");
}

} // namespace cli
