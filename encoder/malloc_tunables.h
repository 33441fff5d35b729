// The C library's memory settings for the encoder. With two inputs (every
// recording with sound) the encoder reads each on a thread of its own, and
// the C library gives each frame's packet, megabytes large, memory of its
// own from the kernel and hands it back once the frame is encoded: every
// page of every frame faults in anew, a third of what reading the stream
// costs. Kept in the heap, the memory is used again from frame to frame.
//
// The settings go through the environment (GLIBC_TUNABLES), read by each
// program as it starts: the program sets them in its own environment once,
// before any thread or the toolkit starts, and every encoder it launches
// inherits them; nothing is built between fork and exec.
#ifndef TARVION_MALLOC_TUNABLES_H
#define TARVION_MALLOC_TUNABLES_H

#include <string>

inline const char* const kTunablesVariable = "GLIBC_TUNABLES";

// The value of GLIBC_TUNABLES with the encoder's memory settings added to
// `existing` (the user's own value, or null): a setting the user already
// gives keeps the user's value, and the user's others stay as they are.
std::string WithEncoderMallocTunables(const char* existing);

#endif
