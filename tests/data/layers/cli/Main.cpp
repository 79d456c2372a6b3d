#include "app/App.h"
#include "engines/words/Words.h"
