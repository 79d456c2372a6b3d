// Runs every test with the JUCE message manager set up, as components and
// asynchronous calls need it. Listing the tests does not touch JUCE.
#include "app/AppServices.h"
#include "gui/RecoveryChild.h"
#include "modes/RunWorker.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>
#include <stdlib.h>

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

// The tests keep their settings, and whatever else the app keeps in the user's
// folders, in a home of their own that goes when they end: the real one stays untouched.
class TemporaryHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        char folder[] = "/tmp/scrivola-test-home-XXXXXX";
        if (mkdtemp (folder) == nullptr)
            std::abort();
        home = juce::File (folder);
        setenv ("HOME", folder, 1);
        for (const auto* variable : { "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
            unsetenv (variable);
    }

    void TearDown() override { home.deleteRecursively(); }

private:
    juce::File home;
};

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
