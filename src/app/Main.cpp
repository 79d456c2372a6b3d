#include "app/ScrivolaApplication.h"

START_JUCE_APPLICATION (ScrivolaApplication)
