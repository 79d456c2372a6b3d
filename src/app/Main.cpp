// The app's entry point. --help and --version answer on standard output without
// opening a window (the manual page is made from them at build time); anything
// else starts the application, which opens a file named on the command line.
#include "app/ScrivolaApplication.h"
#include "modes/RunWorker.h"

#include <cstring>
#include <iostream>

JUCE_CREATE_APPLICATION_DEFINE (ScrivolaApplication)

namespace
{
const char* const usage =
    "Usage: scrivola [FILE]\n"
    "Opens Scrivola's window, a desktop application for experimental text in five\n"
    "modes: Markov, Methods, L-System, Grammar and Program.\n"
    "With FILE, loads it as the code, as File > Open does. The example programs\n"
    "and the user guide are read from share/scrivola beside the program's folder;\n"
    "scrivola-cli runs the same modes without a window.\n"
    "\n"
    "Options:\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";
}

int main (int argc, char* argv[])
{
    // Started by the window as its worker process, it serves Runs and opens no window.
    scrivola::serveAsWorkerIfAsked (argc, argv);

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--help") == 0)
        {
            std::cout << usage;
            return 0;
        }

        if (std::strcmp (argv[i], "--version") == 0)
        {
            std::cout << "scrivola " << scrivolaVersion << "\n";
            return 0;
        }
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
