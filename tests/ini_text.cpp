/*
 * Splits each line at its first '=', so a value may hold more of them; a repeated key keeps its
 * last value.
 */
#include "ini_text.h"

#include <sstream>

std::map<std::string, std::string> ParseIni(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}
