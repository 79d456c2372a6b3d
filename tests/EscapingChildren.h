// Scripts whose commands leave their parents in every way a process can: what a
// Run must end all the same. Shared by the worker's and the command line's tests.
#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

/** A file of /proc read whole (their sizes read as 0, so they are read to the end);
    empty when the process has gone. */
inline std::string procFile (const std::string& pid, const char* name)
{
    // A process that ends while it is read leaves nothing to read.
    try
    {
        std::ifstream in ("/proc/" + pid + "/" + name, std::ios::binary);
        return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    }
    catch (const std::exception&)
    {
        return {};
    }
}

/** The command line of a process, its words joined by blanks. */
inline std::string commandLineOf (const std::string& pid)
{
    auto words = procFile (pid, "cmdline");
    std::replace (words.begin(), words.end(), '\0', ' ');
    return words;
}

/** The fields of /proc/PID/stat after the process's name: state, parent, group, ... */
inline std::vector<std::string> statFieldsOf (const std::string& pid)
{
    const auto stat = procFile (pid, "stat");
    std::istringstream fields (stat.substr (std::min (stat.rfind (')') + 1, stat.size())));
    return { std::istream_iterator<std::string> (fields), std::istream_iterator<std::string>() };
}

/** The numbers of the processes that exist now, from /proc. */
inline std::vector<std::string> processNumbers()
{
    std::vector<std::string> numbers;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc"))
    {
        const auto name = entry.path().filename().string();
        if (! name.empty() && std::all_of (name.begin(), name.end(), [] (char c) { return c >= '0' && c <= '9'; }))
            numbers.push_back (name);
    }
    return numbers;
}

/** The live processes whose command line holds the marker. */
inline int processesHolding (const std::string& marker)
{
    int count = 0;
    for (const auto& pid : processNumbers())
    {
        const auto fields = statFieldsOf (pid);
        if (! fields.empty() && fields[0] != "Z" && commandLineOf (pid).find (marker) != std::string::npos)
            ++count;
    }
    return count;
}

/** A script that starts a process in each way a process can leave its parent (a new
    session, nohup, a subshell's background, a shell that exits, a session leader
    that ignores TERM) and a shell that keeps starting more, then spins. Each holds a
    marker of its own series in its command line. */
struct EscapingChildren
{
    explicit EscapingChildren (int series)
    {
        for (int form = 1; form <= 6; ++form)
            markers.push_back ("sleep 3" + std::to_string (series) + "0" + std::to_string (form) + ".5");
        const std::string quiet = " >/dev/null 2>&1 </dev/null";
        const std::vector<std::string> commands = {
            "setsid " + markers[0] + quiet + " &",
            "nohup " + markers[1] + quiet + " &",
            "(" + markers[2] + quiet + " &)",
            "sh -c '" + markers[3] + quiet + " & exit'",
            "setsid sh -c 'trap \"\" TERM HUP INT; while :; do " + markers[4] + "; done'" + quiet + " &",
            "sh -c 'i=0; while [ $i -lt 3000 ]; do " + markers[5] + " & i=$((i+1)); done; wait'" + quiet + " &",
        };
        for (const auto& command : commands)
            script += "os.execute([[" + command + "]])\n";
        script += "print('started')\nwhile true do end\n";
    }

    bool allStarted() const
    {
        for (const auto& marker : markers)
            if (processesHolding (marker) == 0)
                return false;
        return true;
    }

    /** The markers that some live process still holds, empty when none. */
    std::string left() const
    {
        std::string names;
        for (const auto& marker : markers)
            if (processesHolding (marker) > 0)
                names += marker + "; ";
        return names;
    }

    std::vector<std::string> markers;
    std::string script;
};
