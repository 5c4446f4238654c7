#include "client/app.h"

#include <wx/image.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/frame_hooks.h"
#include "client/launcher_args.h"
#include "client/log_sink.h"
#include "foundation/config_dir.h"
#include "foundation/logfile.h"
#include "net/server_main.h"

namespace {

// The program shows no message boxes: toolkit log messages and failed debug assertions
// go to the debug logfile instead.
class debug_log_target : public wxLog {
protected:
  void DoLogTextAtLevel(wxLogLevel level, const wxString& message) override {
    if (vesk_debug_level >= (level <= wxLOG_Warning ? 1 : 2)) {
      vesk_client_debug_printf("Toolkit: %s\n", static_cast<const char*>(message.utf8_str()));
    }
  }
};

void log_failed_assertion(const wxString& file, int line, const wxString& function,
                          const wxString& condition, const wxString& message) {
  if (vesk_debug_level >= 1) {
    vesk_client_debug_printf("Toolkit assertion failed in %s() at %s:%d: %s %s\n",
                             static_cast<const char*>(function.utf8_str()),
                             static_cast<const char*>(file.utf8_str()), line,
                             static_cast<const char*>(condition.utf8_str()),
                             static_cast<const char*>(message.utf8_str()));
  }
}

std::vector<std::string> command_line(int argc, wxChar** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(wxString(argv[i]).ToAscii());
  return arguments;
}

}  // namespace

bool vesk_app::OnInit() {
  // The base OnInit is not called: its command-line parser would refuse "-l".
  delete wxLog::SetActiveTarget(new debug_log_target);
  wxSetAssertHandler(log_failed_assertion);

  // Everything the client writes lives in its configuration directory, which becomes the
  // working directory. Without it the client cannot run; there is no logfile yet, so the
  // failure goes to standard output.
  if (!vesk_client_set_up_config_directory("Quendris")) {
    fputs("Boot failed, unable to get at system config directory.\n", stdout);
    fflush(stdout);
    exit(1);
  }
  if (!vesk_client_cd_to_config_directory()) {
    fputs("Boot failed, unable to access config working directory.\n", stdout);
    fflush(stdout);
    exit(1);
  }
  vesk_client_set_debug_logfile_name("ovrelin_log.txt");
  if (vesk_debug_level >= 2) {
    vesk_client_debug_printf("--------------------------- BOOT START --------------------------\n");
  }
  // Only logged on failure: the library boot below sets TLS up again and fails there.
  check_ssl_startup();

  wxImage::AddHandler(new wxPNGHandler);

  process_launcher_arguments(command_line(argc, argv));

  if (!vesk_server_main_boot()) {
    if (vesk_debug_level >= 1) vesk_client_debug_printf("Unable to start main server loop.  Exiting.\n");
    exit(1);
  }

  // Nothing runs yet once the boot is done: leave the event loop at once.
  CallAfter([this] { ExitMainLoop(); });
  return true;
}

int vesk_app::OnExit() {
  if (vesk_debug_level >= 2) {
    vesk_client_debug_printf("--------------------------- PROGRAM EXIT --------------------------\n");
  }
  return 0;
}
