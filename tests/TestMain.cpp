// Runs the window's tests with the JUCE message manager set up, as components and
// asynchronous calls need it. Listing the tests does not touch JUCE.
#include "TemporaryHome.h"
#include "app/AppServices.h"
#include "app/RecoveryChild.h"
#include "modes/RunWorker.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace
{
// The toolkit opens the X libraries itself and unloads them when it shuts down.
// What they still hold in their own globals then looks leaked to the sanitizers'
// leak check, which can no longer see those globals; kept loaded, it stays reachable.
void keepXLibrariesLoaded()
{
    for (const auto* library : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1",
                                 "libXrandr.so.2", "libXrender.so.1" })
        dlopen (library, RTLD_LAZY | RTLD_NODELETE);
}

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override
    {
        releaseAppServices(); // writes the settings while the toolkit still works
        juce.reset();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
}

int main (int argc, char** argv)
{
    // The windows under test start this program as their worker process, as the app
    // starts itself.
    scrivola::serveAsWorkerIfAsked (argc, argv);

    // Count as an application, as the app itself does: only then does the toolkit
    // install its own X error handlers. Without them the first harmless X error
    // (a window-manager property missing under a bare X server, when a window
    // opens) ends the whole test run.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    // The recovery test starts this program as a window that it then kills.
    keepWorkUntilKilledIfAsked (argc, argv);

    keepXLibrariesLoaded();
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new TemporaryHome());
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
