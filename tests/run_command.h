// Runs a shell command for a test and returns what it printed on its
// standard output.
#ifndef TARVION_TESTS_RUN_COMMAND_H
#define TARVION_TESTS_RUN_COMMAND_H

#include <cstdio>
#include <string>

inline std::string Run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

#endif
