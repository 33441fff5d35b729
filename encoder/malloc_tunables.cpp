#include "malloc_tunables.h"

#include <sstream>
#include <vector>

namespace
{
// Allocations below 32 MB (a 3840 x 2160 frame is 12 MB) come from the
// heap, and the heap is not given back to the kernel until 128 MB are free
// at its top: a recording's few frames in flight stay mapped.
const char* const kEncoderTunables[] = {
    "glibc.malloc.mmap_threshold=33554432",
    "glibc.malloc.trim_threshold=134217728",
};

std::string NameOf(const std::string& setting)
{
    return setting.substr(0, setting.find('='));
}
}

std::string WithEncoderMallocTunables(const char* existing)
{
    std::vector<std::string> names;
    std::string value = existing ? existing : "";
    std::istringstream settings(value);
    for (std::string setting; std::getline(settings, setting, ':');)
        names.push_back(NameOf(setting));
    for (const char* ours : kEncoderTunables)
    {
        bool given = false;
        for (const std::string& name : names)
            given = given || name == NameOf(ours);
        if (given)
            continue;
        if (!value.empty() && value.back() != ':')
            value += ':';
        value += ours;
    }
    return value;
}
