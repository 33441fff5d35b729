// Which processes descend from a launched program: an encoder may be a
// wrapper script that starts the real encoder as its child instead of
// becoming it, and the connection then belongs to that child.
#ifndef TARVION_PROCESS_TREE_H
#define TARVION_PROCESS_TREE_H

#include <vector>

struct ProcessParent
{
    long pid;
    long parent;
    long group = 0;  // its process group
};

// Every process of the system with its parent and group, from /proc.
std::vector<ProcessParent> ListProcesses();

// The root and all its descendants, the root first.
std::vector<long> ProcessTree(long root, const std::vector<ProcessParent>& processes);

// Whether the process holds the socket with that inode among its open files.
bool ProcessHoldsSocket(long pid, unsigned long inode);

// Whether the process or one of its descendants holds the socket with that
// inode among its open files.
bool TreeHoldsSocket(long root, unsigned long inode);

// The processes this user may look into that hold the socket with that inode
// among their open files; none once every holder has let go of it, even
// while the socket itself is not closed yet.
std::vector<ProcessParent> ProcessesHoldingSocket(unsigned long inode);

// Whether the process is there and not only waiting to be reaped.
bool ProcessRunning(long pid);

// Whether any process is left in the process group.
bool ProcessGroupExists(long group);

// Sends the signal to the root's process group and to every descendant of
// the root, also those that have left its group.
void SignalProcessTree(long root, int signal);

#endif
