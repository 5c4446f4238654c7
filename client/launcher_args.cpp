/*
 * Walks the launcher's argument list once, logging each argument and recording the launcher
 * version in the buffer that other code reads. A single flag carries a "-l" over to the argument
 * after it.
 */
#include "client/launcher_args.h"

#include "foundation/log.h"
#include "foundation/text.h"

char launcher_version[257] = "";

namespace {

void set_launcher_version(const std::string& text) {
  // Cut at 256 characters; the cut is intended, so no overflow report.
  size_t length = text.size() < 256 ? text.size() : 256;
  // A 300-character text copies 256 characters and puts the terminator at index 256, the buffer's
  // last byte.
  text.copy(launcher_version, length);
  launcher_version[length] = '\0';
}

void log_argument(const char* format, const std::string& argument) {
  vesk_log_at_level(2, format, argument.c_str());
}

}  // namespace

void process_launcher_arguments(const std::vector<std::string>& arguments) {
  // Once set by "-l", the next argument becomes the version whatever it is. With {"exe", "-l",
  // "-n"} the version is "-n", and a trailing "-l" sets nothing.
  bool version_expected = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (i == 0) {
      log_argument("DEBUG - Command line executable name:  %s\n", argument);
    } else if (version_expected) {
      set_launcher_version(argument);
      log_argument("DEBUG - Command line launcher version: %s\n", argument);
      version_expected = false;
    } else if (word_equal(argument.c_str(), "-l")) {
      version_expected = true;
      log_argument("DEBUG - Command line launcher flag:    %s\n", argument);
    } else if (word_equal(argument.c_str(), "-n")) {
      log_argument("DEBUG - Command line old launcher:     %s\n", argument);
      set_launcher_version("(old style launcher)");
    } else {
      log_argument("DEBUG - Unknown command line arg:      %s\n", argument);
    }
  }
}
