// The launcher arguments "-l <version>" and "-n".
// Layer: client, toolkit-free so the rules are tested headless.
#pragma once

#include <string>
#include <vector>

// Version of the launcher that started the client: the argument after "-l", or
// "(old style launcher)" after "-n"; empty when neither was given.
extern char launcher_version[257];

// Handles the arguments the toolkit left (the first is the executable name) in order:
// logs each at debug level 2 and above and sets launcher_version (cut at 256 characters).
void process_launcher_arguments(const std::vector<std::string>& arguments);
