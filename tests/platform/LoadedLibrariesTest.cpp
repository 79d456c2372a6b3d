// Libraries opened on first use: a missing one is an error to report, never a crash.
#include "platform/LoadedLibraries.h"

#include <gtest/gtest.h>

TEST (LoadedLibraries, FindsFunctionsOfOpenedLibraries)
{
    scrivola::LoadedLibraries libraries;
    // libm.so.6 is the C maths library, so cos must be found once it is open, while a name that no
    // opened library exports gives null rather than an error.
    ASSERT_TRUE (libraries.open ({ "libm.so.6" })) << libraries.getError();
    EXPECT_NE (libraries.find ("cos"), nullptr);
    EXPECT_EQ (libraries.find ("no_such_function"), nullptr);
}

TEST (LoadedLibraries, AMissingLibraryOpensNoneAndSaysWhich)
{
    scrivola::LoadedLibraries libraries;
    // Only the second library is missing, yet the whole open fails, the error names that library,
    // and nothing from the first stays reachable, so cos is no longer found.
    EXPECT_FALSE (libraries.open ({ "libm.so.6", "libscrivola-missing.so.1" }));
    EXPECT_NE (libraries.getError().find ("libscrivola-missing.so.1"), std::string::npos) << libraries.getError();
    EXPECT_EQ (libraries.find ("cos"), nullptr);
}

TEST (LoadedLibraries, TheMovieWriterAndSpeechLoadOnThisMachine)
{
    std::string error;
    // Only the ffmpeg loader takes a string to say why it failed; the other two report nothing
    // beyond their result.
    EXPECT_TRUE (scrivola::loadFfmpeg (error)) << error;
    EXPECT_TRUE (scrivola::loadEspeak());
    EXPECT_TRUE (scrivola::loadAlsa());
}
