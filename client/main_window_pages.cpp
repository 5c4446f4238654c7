// The main window's web-page, font, theme and logfile operations, which the menus call.
#include <wx/filedlg.h>
#include <wx/fontdlg.h>

#include "client/config.h"
#include "client/main_window.h"
#include "client/text_convert.h"
#include "client/web_pages.h"
#include "display/ansi_colors.h"
#include "display/glyph_font.h"
#include "display/main_display.h"
#include "foundation/atomic_file.h"
#include "foundation/log.h"

void vesk_mw::open_web_page(int menu_id) {
  // An id with no page entry is only logged, and nothing is shown to the player.
  const web_page* page = find_web_page(menu_id);
  if (!page) {
    vesk_log_at_level(2, "Error in vesk_mw::open_web_page() - no page for menu id %d.\n", menu_id);
    return;
  }
  // A failed browser launch returns before the message, so the player sees text only for a page
  // that was opened.
  if (!launch_browser(web_page_url(*page).c_str())) return;
  begin_local_message();
  print_local("\n");
  print_local(page->message);
  print_local("\n");
  repaint_main_output();
}

void vesk_mw::increase_font_size() {
  // The new size is stored first and then read back from the configuration, so the font takes
  // whatever value the configuration keeps.
  OConfig::set_main_font_size(OConfig::get_main_font_size() + 1);
  main_font->SetPointSize(OConfig::get_main_font_size());
  main_display->follow_if_frozen();
  options.apply_main_font();
}

void vesk_mw::decrease_font_size() {
  const int size = OConfig::get_main_font_size() - 1;
  // The size never goes below 3. From 3, the computed 2 is stored as 3 and the font is left alone;
  // from 10, the size becomes 9 and the font follows.
  if (size <= 2) {
    OConfig::set_main_font_size(3);
    return;
  }
  OConfig::set_main_font_size(size);
  main_font->SetPointSize(size);
  main_display->follow_if_frozen();
  options.apply_main_font();
}

void vesk_mw::take_chosen_main_font(const wxFont& chosen) {
  // Unlike the size steps, this copies the whole chosen face and style, and stores only its point
  // size in the configuration.
  OConfig::set_main_font_size(chosen.GetPointSize());
  main_font->copy_font(chosen);
  options.apply_main_font();
}

void vesk_mw::take_chosen_button_font(const wxFont& chosen) {
  ui_font->copy_font(chosen);
  // The status font is the chosen font two points larger, so a 10-point choice gives a 12-point
  // status font.
  wxFont larger(chosen);
  larger.SetPointSize(chosen.GetPointSize() + 2);
  status_font->copy_font(larger);
  options.apply_ui_font();
}

namespace {

// The toolkit's modal font chooser started on a font; false when it was not confirmed.
bool choose_font(wxWindow* parent, const wxFont& start, wxFont& chosen) {
  wxFontData data;
  data.SetInitialFont(start);
  wxFontDialog dialog(parent, data);
  if (dialog.ShowModal() != wxID_OK) return false;
  chosen = dialog.GetFontData().GetChosenFont();
  return chosen.IsOk();
}

}  // namespace

void vesk_mw::menu_change_font() {
  wxFont chosen;
  // Nothing changes when the dialog is cancelled or returns a font that is not usable.
  if (choose_font(this, *main_font, chosen)) take_chosen_main_font(chosen);
}

void vesk_mw::menu_change_button_font() {
  wxFont chosen;
  if (choose_font(this, *ui_font, chosen)) take_chosen_button_font(chosen);
}

void vesk_mw::default_color_background() {
  // By the Themes menu's radio values, this selects Blue buttons, a Red background and the Maze2
  // style.
  OConfig::set_current_theme(1);
  OConfig::set_current_background_theme(2);
  OConfig::set_theme_bg_setting(3);
}

void vesk_mw::choose_font_colors(int setting) {
  static const char* const names[ansi_table_count] = {"default", "bright", "ZMud-style",
                                                      "GMud-style"};
  // The range check keeps the names lookup inside the array; indices 0 to 3 match the Font Colors
  // radio values.
  if (setting < 0 || setting >= ansi_table_count) {
    vesk_log_at_level(2, "Error in vesk_mw::choose_font_colors() - no colour table %d.\n",
                      setting);
    return;
  }
  // The option is stored and the display's table is switched before the message is printed.
  OConfig::set_font_colors_setting(setting);
  vesk_select_ansi_color_table(setting);
  begin_local_message();
  print_local("\n");
  print_local("\n");
  print_local("Future text will now use ");
  print_local(names[setting]);
  print_local(" ansi colors.\n");
  print_local("\n");
  repaint_main_output();
}

void vesk_mw::menu_save_logfile() {
  wxFileDialog dialog(this, "Save Logfile", "", "", "Save as HTML|*.html|Save as Plain Text|*.txt",
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize,
                      "filedlg");
  if (dialog.ShowModal() != wxID_OK) return;
  // Filter index 1 is the second filter, Save as Plain Text; index 0 writes the HTML log.
  save_logfile(dialog.GetPath(), dialog.GetFilterIndex() == 1);
  // save_logfile prints its result without repainting, so the repaint here shows it.
  repaint_main_output();
}

bool vesk_mw::save_logfile(const wxString& path, bool plain_text) {
  // The file is opened by its file-system name; the pane shows its 7-bit form.
  vesk_fixed_string shown;
  wx_string_to_ascii(path, shown);
  const wxCharBuffer name = path.fn_str();
  vesk_atomic_file file;
  // An empty or unconvertible name is reported the same way as a failed open, before anything is
  // written.
  if (!name.data() || !*name.data() || !file.open_as_created(name.data())) {
    print_local("\n\nError - unable to open file '");
    print_local(shown.text());
    print_local("'.\nLogfile was not saved!\n\n");
    return false;
  }
  const bool written =
      plain_text ? main_display->write_text_log(file.file()) : main_display->write_html_log(file.file());
  // A write error or a failed commit abandons the file instead of committing it, and the pane
  // reports a write failure.
  if (!written || !file.commit()) {
    file.abandon();
    print_local("\n\nError - unable to write file '");
    print_local(shown.text());
    print_local("'.\nLogfile was not saved!\n\n");
    return false;
  }
  print_local(plain_text ? "\n\nPlain text log saved to file '" : "\n\nHTML log saved to file '");
  print_local(shown.text());
  print_local("'.\n\n");
  return true;
}
