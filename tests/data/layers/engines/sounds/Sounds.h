#include "engines/words/Words.h"
