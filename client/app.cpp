#include "client/app.h"

#include <wx/display.h>
#include <wx/image.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/config.h"
#include "client/config_files.h"
#include "client/config_folder_notice.h"
#include "client/font_bridge.h"
#include "client/frame_hooks.h"
#include "client/game_host.h"
#include "client/launcher_args.h"
#include "client/main_window.h"
#include "client/soundpack_updater.h"
#include "client/text_convert.h"
#include "display/builtin_images.h"
#include "display/color_themes.h"
#include "display/glyph_font.h"
#include "foundation/config_dir.h"
#include "foundation/files.h"
#include "foundation/log.h"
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
  vesk_log_at_level(1, "Toolkit assertion failed in %s() at %s:%d: %s %s\n",
                    static_cast<const char*>(function.utf8_str()),
                    static_cast<const char*>(file.utf8_str()), line,
                    static_cast<const char*>(condition.utf8_str()),
                    static_cast<const char*>(message.utf8_str()));
}

// The size of the display that holds the main window, recorded once it is shown.
void record_screen_size(wxWindow* window) {
  int index = wxDisplay::GetFromWindow(window);
  wxRect geometry = wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetGeometry();
  screen_width = geometry.GetWidth();
  screen_height = geometry.GetHeight();
  if (screen_width < 1) {
    vesk_log_at_level(1,
                      "Error in OnInit(), got bogus screen/display xsize of %d.  Setting to 640.\n",
                      screen_width);
    screen_width = 640;
  }
  if (screen_height < 1) {
    vesk_log_at_level(1,
                      "Error in OnInit(), got bogus screen/display ysize of %d.  Setting to 480.\n",
                      screen_height);
    screen_height = 480;
  }
  vesk_log_at_level(2, "OnInit(), got screen/display size of %d, %d.\n", screen_width,
                    screen_height);
}

}  // namespace

int screen_width = 0;
int screen_height = 0;

bool vesk_app::OnInit() {
  // Before anything is made, the debug logfile of a first start's settings load included:
  // no file of the client's is open to others or writable by the group.
  vesk_keep_new_files_private();
  // The base OnInit is not called: its command-line parser would refuse "-l".
  delete wxLog::SetActiveTarget(new debug_log_target);
  wxSetAssertHandler(log_failed_assertion);
  // No window handles idle or update-UI events: the toolkit need not send them to every
  // window after each timer tick.
  wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
  wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);

  // The library calls back into the client from its first step on.
  install_frame_hooks();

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
  // First in the log: why the player's own folder was not used, when it was not.
  log_config_folder_refusal();
  vesk_log_at_level(2, "--------------------------- BOOT START --------------------------\n");
  // Only logged on failure: the library boot below sets TLS up again and fails there.
  check_ssl_startup();

  wxImage::AddHandler(new wxPNGHandler);
  create_color_themes();
  load_embedded_images();
  // The main font starts at the configuration's main font size (8 until a file sets it).
  main_font = new vesk_glyph_font(OConfig::get_main_font_size(), wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL,
                                  wxFONTWEIGHT_NORMAL, false, wxEmptyString,
                                  wxFONTENCODING_DEFAULT);
  ui_font = new vesk_glyph_font(6, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL,
                                wxFONTWEIGHT_NORMAL, false, wxEmptyString,
                                wxFONTENCODING_DEFAULT);
  status_font = new vesk_glyph_font(8, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL,
                                    wxFONTWEIGHT_NORMAL, false, wxEmptyString,
                                    wxFONTENCODING_DEFAULT);

  install_font_bridge();

  load_system_config();

  process_launcher_arguments(command_line_to_ascii(argc, argv));

  if (!vesk_server_main_boot()) {
    vesk_log_at_level(1, "Unable to start main server loop.  Exiting.\n");
    // Whoever started the program learns that it ended, and where the reason is.
    fprintf(stderr, "Boot failed, unable to start main server loop.  The reason is in '%s/%s'.\n",
            vesk_client_get_config_directory(), "ovrelin_log.txt");
    exit(1);
  }

  switch_color_themes(OConfig::get_current_theme(), OConfig::get_current_background_theme());

  // Built before it is shown, so the connection messages are in place when it appears.
  vesk_mw* window = new vesk_mw("Quendris", wxDefaultPosition, wxSize(984, 728));
  window->Show(true);
  SetTopWindow(window);
  record_screen_size(window);
  // Whether sound is on or not: the soundpack is kept current for when it is.
  vesk_soundpack::updater_setup.port = game_web_port();
  vesk_soundpack::start_updater();
  return true;
}

int vesk_app::OnExit() {
  vesk_log_at_level(2, "--------------------------- PROGRAM EXIT --------------------------\n");
  return 0;
}
