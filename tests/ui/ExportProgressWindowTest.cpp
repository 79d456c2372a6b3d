// The app's "Exporting" window watching a movie export to its end.
#include "engines/program/ProgramTestSupport.h"
#include "modes/ProgramRunner.h"
#include "ui/ExportProgressWindow.h"

#include <gtest/gtest.h>

TEST (Export, TheAppsExportingWindowWatchesTheExport)
{
    scrivola::ProgramRunner runner;
    runner.setExportMonitor (std::make_shared<scrivola::ExportProgressWindow>());
    // A short program whose export must come out as a movie of exactly 29 video frames while the
    // window watches it.
    runner.code = "screen(320, 240) show('window', 1)";
    const auto path = temporaryPath ("window.mov");
    runner.exportTo (path);
    // ffprobe decodes the whole video stream and prints only its frame count followed by a line
    // feed, which the expected string includes.
    const auto frames = readCommand ("ffprobe -v error -count_frames -select_streams v:0 "
                                     "-show_entries stream=nb_read_frames -of csv=p=0 " + quoted (path));
    EXPECT_EQ (frames, "29\n");
}
