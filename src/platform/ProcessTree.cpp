#include "platform/ProcessTree.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace scrivola
{

namespace
{
    // Each process's parent, from /proc/PID/stat ("pid (name) state ppid ..."; the name
    // may hold blanks and parentheses, so the fields are read after its last ")").
    std::multimap<pid_t, pid_t> childrenByParent()
    {
        std::multimap<pid_t, pid_t> children;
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
                children.emplace (static_cast<pid_t> (parent), pid);
        }
        ::closedir (proc);
        return children;
    }
}

void killDescendants()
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
            // Stopped at once, so that it starts no more children while the rest are found.
            ::kill (child->second, SIGSTOP);
            descendants.push_back (child->second);
            toVisit.push_back (child->second);
        }
    }

    for (const auto pid : descendants)
        ::kill (pid, SIGKILL);
}

} // namespace scrivola
