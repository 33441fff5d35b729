// Reading a settings file back as text, the way a user or a script sees it.
#ifndef TARVION_TESTS_INI_TEXT_H
#define TARVION_TESTS_INI_TEXT_H

#include <map>
#include <string>

// The key=value lines of a settings file (root group only).
std::map<std::string, std::string> ParseIni(const std::string& text);

#endif
