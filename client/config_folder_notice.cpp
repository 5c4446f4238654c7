/*
 * Tells the player, once in the debug log and once in the main display, that this run keeps its
 * files outside ~/.Quendris. Both functions start with kept_elsewhere, which goes on only when the
 * configuration directory module reports both a refusal and a directory. It makes the folder in
 * use absolute against the startup directory and builds the player's own folder from HOME.
 */
#include "client/config_folder_notice.h"

#include <cstdlib>
#include <string>

#include "client/message_host.h"
#include "foundation/config_dir.h"
#include "foundation/log.h"

namespace {

struct folders {
  std::string own;   // ~/.Quendris
  std::string kept;  // the folder in use, as an absolute path
};

// False while the player's own folder is in use.
bool kept_elsewhere(folders* out) {
  const char* refusal = vesk_client_config_directory_refusal();
  const char* directory = vesk_client_get_config_directory();
  // A null refusal means the own folder is in use, and a null directory means none is set up yet;
  // either way neither notice appears.
  if (!refusal || !directory) return false;
  out->kept = directory;
  // A relative folder counts from where the client was started.
  if (out->kept.empty() || out->kept[0] != '/')
    out->kept = std::string(vesk_client_get_startup_directory()) + "/" + out->kept;
  const char* home = getenv("HOME");
  // With HOME unset, the own folder reads "/.Quendris".
  out->own = std::string(home ? home : "") + "/.Quendris";
  return true;
}

}  // namespace

void log_config_folder_refusal() {
  folders at;
  if (!kept_elsewhere(&at)) return;
  vesk_log_at_level(1, "Warning in OnInit(), the folder '%s' could not be used (%s); the "
                    "settings, this log and the soundpack are kept in '%s' in this run.\n",
                    at.own.c_str(), vesk_client_config_directory_refusal(), at.kept.c_str());
}

void show_config_folder_in_use(message_host& messages) {
  folders at;
  if (!kept_elsewhere(&at)) return;
  messages.begin_local_message();
  messages.print_local(("\x1b[1;33mThis run keeps its settings in '" + at.kept + "': '" +
                        at.own + "' could not be used, and the settings there are not read. "
                        "The debug log ovrelin_log.txt in that folder says why.\x1b[0m\n")
                           .c_str());
  messages.repaint_main_output();
}
