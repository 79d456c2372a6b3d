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

/** Runs scrivola-cli with the arguments, feeding stdinText to its standard input. */
CliResult runCli (const std::vector<std::string>& arguments, const std::string& stdinText = {});

/** The bytes of a file, empty when it cannot be read. */
std::string readWhole (const juce::File& file);

/** A fresh file in a temporary folder holding the given bytes; returns its path. */
std::string writeTempFile (const std::string& name, const std::string& bytes);
