// Runs the tests of one layer below the window with the JUCE message manager set
// up, as asynchronous calls and timers need it. Nothing here opens a display.
#include "TemporaryHome.h"

#ifdef SCRIVOLA_TESTS_SERVE_AS_WORKER
 #include "modes/RunWorker.h"
#endif

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace
{
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
}

int main (int argc, char** argv)
{
#ifdef SCRIVOLA_TESTS_SERVE_AS_WORKER
    // The Run service's tests start this program as their worker process.
    scrivola::serveAsWorkerIfAsked (argc, argv);
#endif

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new TemporaryHome());
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
