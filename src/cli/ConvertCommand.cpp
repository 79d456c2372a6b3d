#include "Cli.h"

namespace cli
{

int runConvert (Arguments&)
{
    notAvailable ("convert");
}

} // namespace cli
