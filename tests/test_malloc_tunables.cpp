// The encoder's memory settings join whatever GLIBC_TUNABLES the user
// already has: the user's own values win, nothing of theirs is lost.
#include "encoder/malloc_tunables.h"

#include <gtest/gtest.h>

TEST(MallocTunables, OursJoinTheUsersWithoutOverridingThem)
{
    const std::string mmap = "glibc.malloc.mmap_threshold=33554432";
    const std::string trim = "glibc.malloc.trim_threshold=134217728";
    const struct
    {
        const char* name;
        const char* existing;
        std::string expected;
    } cases[] = {
        {"none set", nullptr, mmap + ":" + trim},
        {"set empty", "", mmap + ":" + trim},
        {"another of the user's", "glibc.malloc.arena_max=2",
         "glibc.malloc.arena_max=2:" + mmap + ":" + trim},
        {"the user's own threshold", "glibc.malloc.mmap_threshold=1048576",
         "glibc.malloc.mmap_threshold=1048576:" + trim},
        {"both of ours given by the user, in another order",
         "glibc.malloc.trim_threshold=0:glibc.malloc.mmap_threshold=0",
         "glibc.malloc.trim_threshold=0:glibc.malloc.mmap_threshold=0"},
        // A name that only begins like ours is another setting.
        {"a longer name", "glibc.malloc.mmap_max=0", "glibc.malloc.mmap_max=0:" + mmap + ":" + trim},
        {"a trailing separator", "glibc.malloc.check=3:", "glibc.malloc.check=3:" + mmap + ":" + trim},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithEncoderMallocTunables(c.existing), c.expected) << c.name;
}
