// The child process of the recovery test: a window with unsaved work that runs
// until it is killed.
#pragma once

/** With the child's flag as the first argument, opens a window with unsaved work and
    runs until killed; otherwise returns at once. */
void keepWorkUntilKilledIfAsked (int argc, char** argv);
