// Runs the scrivola-cli program for end-to-end tests.
#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

struct CliResult
{
    int status = -1;
    std::string out, err;
};

/** Where and how runCli starts scrivola-cli, when not as it is. */
struct CliSetup
{
    std::string workingFolder;  // empty: the tests' own
    std::string standardOutput; // a path that takes standard output; empty: it is captured in out
    long long fileSizeLimit = 0; // bytes that a file may hold (RLIMIT_FSIZE); 0: no limit
};

/** Runs scrivola-cli with the arguments, feeding stdinText to its standard input. */
CliResult runCli (const std::vector<std::string>& arguments, const std::string& stdinText = {}, const CliSetup& setup = {});

/** The bytes of a file, empty when it cannot be read. */
std::string readWhole (const juce::File& file);

/** A fresh file in a temporary folder holding the given bytes; returns its path. */
std::string writeTempFile (const std::string& name, const std::string& bytes);
