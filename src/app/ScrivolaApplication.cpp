#include "ScrivolaApplication.h"

class MainWindow : public juce::DocumentWindow
{
public:
    MainWindow() : DocumentWindow ("Scrivola", juce::Colours::white, allButtons) {}
};

ScrivolaApplication::ScrivolaApplication() = default;
ScrivolaApplication::~ScrivolaApplication() = default;

void ScrivolaApplication::initialise (const juce::String&) { mainWindow = std::make_unique<MainWindow>(); }
void ScrivolaApplication::shutdown() { mainWindow.reset(); }
void ScrivolaApplication::systemRequestedQuit() { quit(); }
void ScrivolaApplication::unhandledException (const std::exception*, const juce::String&, int) {}
