#include "process_tree.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
// The parent and the group from /proc/<pid>/stat: "pid (command) state ppid
// pgrp ...", where the command may itself hold blanks and parentheses. False
// when the process has gone.
bool ReadStat(long pid, ProcessParent& out)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return false;
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 4 > line.size())
        return false;
    const char* rest = line.c_str() + close + 4;  // past ") S "
    char* end = nullptr;
    const long parent = std::strtol(rest, &end, 10);
    if (end == rest)
        return false;
    const char* groupText = end;
    const long group = std::strtol(groupText, &end, 10);
    out = {pid, parent, end == groupText ? 0 : group};
    return true;
}

// The pids listed in /proc.
std::vector<long> ListPids()
{
    std::vector<long> pids;
    DIR* proc = opendir("/proc");
    if (!proc)
        return pids;
    while (dirent* entry = readdir(proc))
    {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid > 0 && *end == '\0')
            pids.push_back(pid);
    }
    closedir(proc);
    return pids;
}
}

std::vector<ProcessParent> ListProcesses()
{
    std::vector<ProcessParent> processes;
    for (long pid : ListPids())
    {
        ProcessParent process{};
        if (ReadStat(pid, process) && process.parent >= 0)
            processes.push_back(process);
    }
    return processes;
}

std::vector<long> ProcessTree(long root, const std::vector<ProcessParent>& processes)
{
    std::vector<long> tree{root};
    // Breadth first: each pass adds the children of the processes found so
    // far; a process listed twice or a loop cannot add a pid twice.
    for (size_t next = 0; next < tree.size(); ++next)
    {
        for (const ProcessParent& p : processes)
        {
            if (p.parent != tree[next] || p.pid == root)
                continue;
            bool known = false;
            for (long pid : tree)
                known = known || pid == p.pid;
            if (!known)
                tree.push_back(p.pid);
        }
    }
    return tree;
}

bool ProcessHoldsSocket(long pid, unsigned long inode)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = opendir(folder.c_str());
    if (!fds)
        return false;
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    bool found = false;
    while (dirent* entry = readdir(fds))
    {
        char target[64];
        const std::string link = folder + "/" + entry->d_name;
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length > 0 && wanted.compare(0, std::string::npos, target, length) == 0)
        {
            found = true;
            break;
        }
    }
    closedir(fds);
    return found;
}

bool TreeHoldsSocket(long root, unsigned long inode)
{
    // The launched process itself is the usual holder: look there first,
    // before reading the whole process list.
    if (ProcessHoldsSocket(root, inode))
        return true;
    for (long pid : ProcessTree(root, ListProcesses()))
    {
        if (pid != root && ProcessHoldsSocket(pid, inode))
            return true;
    }
    return false;
}

std::vector<ProcessParent> ProcessesHoldingSocket(unsigned long inode)
{
    std::vector<ProcessParent> holders;
    for (long pid : ListPids())
    {
        ProcessParent process{};
        if (ProcessHoldsSocket(pid, inode) && ReadStat(pid, process))
            holders.push_back(process);
    }
    return holders;
}

bool ProcessRunning(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return false;
    // The state follows the command's name, which is in parentheses and may
    // hold any character.
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' &&
           text[close + 2] != 'X';
}

bool ProcessGroupExists(long group)
{
    // Signal 0 only asks; a group of another user still exists.
    return group > 0 && (kill(-group, 0) == 0 || errno == EPERM);
}

void SignalProcessTree(long root, int signal)
{
    if (root <= 0)
        return;
    // The tree is listed first: once the root ends, its children are no
    // longer found under it.
    const std::vector<long> tree = ProcessTree(root, ListProcesses());
    kill(static_cast<pid_t>(-root), signal);
    for (long pid : tree)
        kill(static_cast<pid_t>(pid), signal);
}
