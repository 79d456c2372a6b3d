// Opening with the desktop's default application: a missing opener, one that
// fails, one that succeeds; the opener is always waited for.
#include "platform/DefaultApplication.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <sys/wait.h>

namespace
{
// Makes a folder holding a stand-in xdg-open (or none) the whole PATH while it
// lives; the stand-in can use only the shell's own commands.
class StandInOpener
{
public:
    explicit StandInOpener (const char* script)
    {
        char name[] = "/tmp/scrivola-opener-XXXXXX";
        folder = juce::File (mkdtemp (name));
        if (script != nullptr)
        {
            const auto file = folder.getChildFile ("xdg-open");
            file.replaceWithText (juce::String ("#!/bin/sh\n") + script + "\n", false, false, "\n");
            file.setExecutePermission (true);
        }
        oldPath = std::getenv ("PATH");
        setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~StandInOpener()
    {
        setenv ("PATH", oldPath.c_str(), 1);
        folder.deleteRecursively();
    }

    juce::File getFolder() const { return folder; }

private:
    juce::File folder;
    std::string oldPath;
};

bool waitFor (const std::function<bool()>& condition)
{
    for (int i = 0; i < 500 && ! condition(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    return condition();
}
}

TEST (DefaultApplication, WithoutAnOpenerSaysSoAtOnce)
{
    const StandInOpener none (nullptr);
    EXPECT_FALSE (scrivola::openWithDefaultApplication ("/tmp/guide.html"));
}

TEST (DefaultApplication, ReportsAnOpenerThatFailsAndPassesTheTargetAsItIs)
{
    const StandInOpener failing ("echo \"$1\" > \"${0%/*}/target\"; exit 3");
    std::atomic<bool> failed { false };
    const std::string target = "/tmp/a guide; echo 'quoted'.html";

    ASSERT_TRUE (scrivola::openWithDefaultApplication (target, [&] { failed = true; }));
    EXPECT_TRUE (waitFor ([&] { return failed.load(); }));
    EXPECT_EQ (failing.getFolder().getChildFile ("target").loadFileAsString().trimEnd(), juce::String (target));
}

TEST (DefaultApplication, AnOpenerThatSucceedsIsWaitedFor)
{
    const StandInOpener succeeding (": > \"${0%/*}/ran\"");
    std::atomic<bool> failed { false };
    ASSERT_TRUE (scrivola::openWithDefaultApplication ("/tmp/guide.html", [&] { failed = true; }));
    ASSERT_TRUE (waitFor ([&] { return succeeding.getFolder().getChildFile ("ran").exists(); }));

    // Reaped: no finished child is left behind. The look leaves any it finds in place.
    EXPECT_TRUE (waitFor ([]
    {
        siginfo_t info {};
        if (waitid (P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return errno == ECHILD;
        return info.si_pid == 0;
    }));
    EXPECT_FALSE (failed);
}
