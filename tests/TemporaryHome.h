// A home of the tests' own, for every test program: the settings and whatever else
// the code keeps in the user's folders go there, and go when the tests end.
#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdlib.h>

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
