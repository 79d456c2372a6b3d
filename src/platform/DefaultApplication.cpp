/*
 * Launches xdg-open on a target without a shell and reaps it on a detached thread, calling
 * whenFailed when it exits unsuccessfully. The PATH search comes first, so a missing opener makes
 * the call return false.
 */
#include "platform/DefaultApplication.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace scrivola
{

namespace
{
    constexpr const char* opener = "xdg-open";

    // True when some non-empty PATH folder holds an executable of that name; an unset PATH gives
    // false.
    bool isOnPath (const std::string& program)
    {
        const char* path = std::getenv ("PATH");
        std::istringstream folders (path != nullptr ? path : "");
        for (std::string folder; std::getline (folders, folder, ':');)
            if (! folder.empty() && access ((folder + "/" + program).c_str(), X_OK) == 0)
                return true;
        return false;
    }
}

bool openWithDefaultApplication (const std::string& target, std::function<void()> whenFailed)
{
    if (! isOnPath (opener))
        return false;

    // The target is one argument of its own: no shell sees it.
    char* const argv[] = { const_cast<char*> (opener), const_cast<char*> (target.c_str()), nullptr };
    pid_t child = 0;
    if (posix_spawnp (&child, opener, nullptr, nullptr, argv, environ) != 0)
        return false;

    std::thread ([child, whenFailed = std::move (whenFailed)]
    {
        int status = 0;
        // Retries a wait that a signal interrupted, so the child is reaped and does not linger as
        // a zombie.
        while (waitpid (child, &status, 0) < 0 && errno == EINTR) {}
        // A nonzero exit status or death by a signal counts as failure.
        const bool opened = WIFEXITED (status) && WEXITSTATUS (status) == 0;
        if (! opened && whenFailed != nullptr)
            whenFailed();
    }).detach();

    return true;
}

} // namespace scrivola
