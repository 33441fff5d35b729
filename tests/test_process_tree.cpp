// An encoder's whole process tree, and a socket held anywhere in it.
#include "encoder/process_tree.h"
#include "loopback_connection.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(ProcessTree, DescendantsAtAnyDepthAndNoOneElse)
{
    const std::vector<ProcessParent> processes = {
        {1, 0}, {100, 1}, {200, 100}, {201, 100}, {300, 200}, {400, 1}, {500, 400},
    };
    EXPECT_EQ(ProcessTree(100, processes), (std::vector<long>{100, 200, 201, 300}));
    EXPECT_EQ(ProcessTree(300, processes), (std::vector<long>{300}));
    EXPECT_EQ(ProcessTree(999, processes), (std::vector<long>{999}));
    // A list read while processes came and went may hold a loop.
    EXPECT_EQ(ProcessTree(10, {{10, 11}, {11, 10}}), (std::vector<long>{10, 11}));
}

TEST(ProcessTree, ASocketHeldByAGrandchildBelongsToTheTree)
{
    // As a wrapper script that starts the encoder without becoming it: this
    // process forks a child, which forks the holder of the connection.
    LoopbackConnection pair;
    const unsigned long inode = pair.ClientInode();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t wrapper = fork();
    ASSERT_GE(wrapper, 0);
    if (wrapper == 0)
    {
        const pid_t holder = fork();
        if (holder == 0)
        {
            const pid_t self = getpid();
            if (write(ready[1], &self, sizeof self) != sizeof self)
                _exit(2);
            pause();
            _exit(0);
        }
        close(pair.client);
        waitpid(holder, nullptr, 0);
        _exit(0);
    }
    pid_t holder = 0;
    ASSERT_EQ(read(ready[0], &holder, sizeof holder), static_cast<ssize_t>(sizeof holder));
    close(pair.client);
    pair.client = open("/dev/null", O_RDONLY);

    // The wrapper closed its copy once the holder was started.
    EXPECT_TRUE(WaitUntil([&] { return !ProcessHoldsSocket(wrapper, inode); }));
    EXPECT_TRUE(TreeHoldsSocket(wrapper, inode));
    EXPECT_FALSE(ProcessHoldsSocket(getpid(), inode));

    kill(holder, SIGKILL);
    waitpid(wrapper, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}
