// Breaks the layers four ways, for the layer check's own test.
#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/Window.h"
#include "engines/sounds/Sounds.h"
#include "../ui/Window.h"
