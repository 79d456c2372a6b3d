#include "platform/ProcessTree.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace scrivola
{

namespace
{
    struct Child
    {
        pid_t pid;
        bool hasEnded; // a zombie: nothing left to kill, but a killed worker's threads may still hold its children
    };

    // Each process's parent, from /proc/PID/stat ("pid (name) state ppid ..."; the name
    // may hold blanks and parentheses, so the fields are read after its last ")").
    std::multimap<pid_t, Child> childrenByParent()
    {
        std::multimap<pid_t, Child> children;
        DIR* proc = ::opendir ("/proc");
        if (proc == nullptr)
            return children;

        while (const auto* entry = ::readdir (proc))
        {
            const pid_t pid = static_cast<pid_t> (std::atoi (entry->d_name));
            if (pid <= 0)
                continue;

            std::ifstream stat ("/proc/" + std::string (entry->d_name) + "/stat");
            std::string line;
            std::getline (stat, line);
            const auto nameEnd = line.rfind (')');
            if (nameEnd == std::string::npos)
                continue;

            char state = 0;
            long parent = 0;
            if (std::sscanf (line.c_str() + nameEnd + 1, " %c %ld", &state, &parent) == 2)
                children.emplace (static_cast<pid_t> (parent), Child { pid, state == 'Z' });
        }
        ::closedir (proc);
        return children;
    }

    // Stops every living descendant found in one walk; returns those found. The walk goes
    // on through zombies: the main thread of a killed worker ends before its others,
    // which hold its children until they end too.
    std::vector<pid_t> stopDescendants()
    {
        const auto children = childrenByParent();
        std::vector<pid_t> descendants;
        std::vector<pid_t> toVisit { ::getpid() };
        while (! toVisit.empty())
        {
            const auto parent = toVisit.back();
            toVisit.pop_back();
            const auto [first, last] = children.equal_range (parent);
            for (auto child = first; child != last; ++child)
            {
                toVisit.push_back (child->second.pid);
                if (child->second.hasEnded)
                    continue;
                ::kill (child->second.pid, SIGSTOP);
                descendants.push_back (child->second.pid);
            }
        }
        return descendants;
    }

    // Waits for every child of this process, its own and adopted, once all have been
    // killed: a child left unreaped would outlive the keeper as a zombie, still in the
    // worker's process group, under an init that may never reap it. Orphans that reach
    // this process meanwhile are killed too, so that the wait always ends.
    void reapChildren()
    {
        for (;;)
        {
            const pid_t ended = ::waitpid (-1, nullptr, WNOHANG);
            if (ended < 0 && errno != EINTR)
                return; // no child left
            if (ended == 0)
            {
                killDescendants();
                ::usleep (1000);
            }
        }
    }

    // Ends the keeper as the worker ended, or by the signal the keeper was sent.
    [[noreturn]] void endBySignal (int signalNumber)
    {
        std::signal (signalNumber, SIG_DFL);
        sigset_t justThat;
        sigemptyset (&justThat);
        sigaddset (&justThat, signalNumber);
        ::sigprocmask (SIG_UNBLOCK, &justThat, nullptr);
        ::raise (signalNumber);
        std::_Exit (128 + signalNumber); // a signal whose default is to go on
    }
}

void adoptOrphans()
{
    ::prctl (PR_SET_CHILD_SUBREAPER, 1);
}

void killDescendants()
{
    // A child may fork between the walk and its stop, and orphans of the killed reach
    // this process only once their parents have gone: walk until a walk finds none.
    std::set<pid_t> killed;
    for (int round = 0; round < 1000; ++round)
    {
        const auto found = stopDescendants();
        if (found.empty())
        {
            // Those that were this process's children (its own or adopted) are reaped.
            for (const auto pid : killed)
                ::waitpid (pid, nullptr, WNOHANG);
            return;
        }
        bool foundNew = false;
        for (const auto pid : found)
            foundNew = killed.insert (pid).second || foundNew;
        if (! foundNew)
        {
            // Every one already had its SIGKILL: wait for them to end.
            ::usleep (1000);
            continue;
        }
        // Killed only once no walk finds a new one, so that no stopped parent's children are missed.
        const auto again = stopDescendants();
        for (const auto pid : again)
            killed.insert (pid);
        for (const auto pid : killed)
            ::kill (pid, SIGKILL);
    }
}

void keepChildTree (int channel)
{
    adoptOrphans();

    // Every signal waits for the loop below, which reads them from a descriptor; the
    // child puts the mask back.
    sigset_t all, previous;
    sigfillset (&all);
    ::sigprocmask (SIG_SETMASK, &all, &previous);

    const pid_t keeper = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
    {
        ::sigprocmask (SIG_SETMASK, &previous, nullptr);
        return; // no keeper: the worker works on as this process
    }
    if (child == 0)
    {
        // The worker ends with its keeper, whatever ended the keeper, until endWithKeeper.
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != keeper)
            std::_Exit (1);
        ::sigprocmask (SIG_SETMASK, &previous, nullptr);
        return;
    }

    // The keeper keeps only the channel, which it never reads: it hangs up when the
    // parent's end closes, as it does when the parent ends, however it ends.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != channel)
            ::close (fd);
    const int signals = ::signalfd (-1, &all, SFD_CLOEXEC);

    const auto endTree = [child] (int signalNumber)
    {
        ::kill (child, SIGKILL);
        killDescendants();
        reapChildren();
        endBySignal (signalNumber);
    };

    for (;;)
    {
        pollfd watched[] = { { signals, POLLIN, 0 }, { channel, 0, 0 } };
        if (::poll (watched, 2, -1) < 0)
            continue;
        if ((watched[1].revents & (POLLHUP | POLLERR)) != 0)
            endTree (SIGKILL);

        signalfd_siginfo info {};
        if ((watched[0].revents & POLLIN) == 0 || ::read (signals, &info, sizeof (info)) != sizeof (info))
            continue;
        const auto signalNumber = static_cast<int> (info.ssi_signo);
        if (signalNumber == SIGCHLD)
        {
            int status = 0;
            pid_t ended;
            while ((ended = ::waitpid (-1, &status, WNOHANG)) > 0)
            {
                if (ended != child)
                    continue; // an adopted orphan
                killDescendants();
                reapChildren();
                if (WIFSIGNALED (status))
                    endBySignal (WTERMSIG (status));
                std::_Exit (WIFEXITED (status) ? WEXITSTATUS (status) : 1);
            }
        }
        else if (signalNumber != SIGCONT && signalNumber != SIGWINCH && signalNumber != SIGURG)
        {
            // The parent's signal to end (or any other): reported as the kill it stands for.
            endTree (signalNumber == SIGTERM ? SIGKILL : signalNumber);
        }
    }
}

void endWithKeeper()
{
    // Opened before the kill with the keeper is given up, so that no end of the keeper is missed.
    const pid_t keeper = ::getppid();
    const int keeperEnd = static_cast<int> (::syscall (SYS_pidfd_open, keeper, 0)); // close-on-exec
    if (keeperEnd < 0)
        return; // the system cannot watch a process: the kill with the keeper stays

    ::prctl (PR_SET_PDEATHSIG, 0);
    std::thread ([keeperEnd]
    {
        pollfd watched { keeperEnd, POLLIN, 0 };
        while (::poll (&watched, 1, -1) < 0)
        {
        }
        killDescendants();
        std::_Exit (1);
    }).detach();
}

} // namespace scrivola
