// Runs every test with the JUCE message manager set up, as components and
// asynchronous calls need it. Listing the tests does not touch JUCE.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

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

// A bare X server without a window manager lacks the atoms that JUCE looks up
// but never creates (WM_STATE among them); tests then die on the first window they show.
// A window manager would define it, so the tests define it as one would. The
// connection stays open: a virtual server forgets its atoms when its last client leaves.
static void defineWindowManagerAtoms()
{
    if (auto* display = XOpenDisplay (nullptr))
        for (auto name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                           "_NET_WM_PING", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW", "_NET_WM_PID",
                           "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            XInternAtom (display, name, False);
}

int main (int argc, char** argv)
{
    defineWindowManagerAtoms();
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
