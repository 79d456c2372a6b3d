#include "Cli.h"

namespace cli
{

int runMethods (Arguments&)
{
    notAvailable ("methods");
}

} // namespace cli
