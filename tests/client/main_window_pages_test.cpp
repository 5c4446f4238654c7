// The main window's web-page, font, colour-table and logfile operations on the real window.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>

#include <string>

#include "client/config.h"
#include "client/main_window.h"
#include "display/ansi_colors.h"
#include "display/glyph_font.h"
#include "display/main_display.h"
#include "display/textctrl.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"
#include "tests/support/test_support.h"

namespace {

using test_support::occurrences;
using test_support::read_file;
using test_support::temp_dir;

// The main window, with the fonts the menus' font items change.
vesk_mw* open_window() {
  // The fonts are created only while missing, so windows opened by later tests keep the same
  // global objects; both start at 8 points.
  for (vesk_glyph_font** font : {&ui_font, &status_font})
    if (!*font)
      *font = new vesk_glyph_font(8, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL,
                                  wxFONTWEIGHT_NORMAL, false, wxEmptyString,
                                  wxFONTENCODING_DEFAULT);
  return gui_test::open_main_window();
}

using gui_test::main_text;

TEST(MenuFonts, BiggerHasNoLimitSmallerStopsAtThree) {
  vesk_mw* window = open_window();
  ASSERT_NE(OConfig::current(), nullptr);
  // From 8, twenty increases reach 28, so each step adds one point with no upper limit; the glyph
  // font and the record follow. The display, frozen first, is expected to be following output
  // again afterwards.
  OConfig::set_main_font_size(8);
  window->main_display->freeze_output();
  for (int i = 0; i < 20; ++i) window->increase_font_size();
  EXPECT_EQ(OConfig::get_main_font_size(), 28);
  EXPECT_EQ(main_font->GetPointSize(), 28);
  EXPECT_EQ(OConfig::current()->font_size, 28);
  EXPECT_TRUE(window->main_display->is_following());

  // From 4, one decrease reaches 3.
  OConfig::set_main_font_size(4);
  window->decrease_font_size();
  EXPECT_EQ(main_font->GetPointSize(), 3);
  EXPECT_EQ(OConfig::current()->font_size, 3);
  // At 3 nothing changes on screen.
  window->decrease_font_size();
  EXPECT_EQ(OConfig::get_main_font_size(), 3);
  EXPECT_EQ(main_font->GetPointSize(), 3);
  EXPECT_EQ(OConfig::current()->font_size, 3);
  window->Destroy();
}

// A font as the chooser gives it, from its native description.
wxFont chosen_font(const char* description) {
  wxFont font;
  font.SetNativeFontInfo(wxString::FromAscii(description));
  return font;
}

// The faces chosen are the faces the glyph fonts draw and the record keeps, not the
// generic faces of their families.
TEST(MenuFonts, ChosenFontsReachTheGlyphFontsAndTheRecord) {
  vesk_mw* window = open_window();
  // The main font takes both face and size, and the record keeps the whole description string.
  window->take_chosen_main_font(chosen_font("Nimbus Mono PS 15"));
  EXPECT_EQ(OConfig::get_main_font_size(), 15);
  EXPECT_EQ(main_font->GetPointSize(), 15);
  EXPECT_EQ(main_font->GetNativeFontInfoDesc().ToStdString(), "Nimbus Mono PS 15");
  EXPECT_EQ(OConfig::current()->font, "Nimbus Mono PS 15");
  EXPECT_EQ(OConfig::current()->font_size, 15);
  const int main_size = OConfig::get_main_font_size();
  // ui_font takes the chosen size and status_font two points more (9 gives 11), both in the chosen
  // face; the main font size stays as it was.
  window->take_chosen_button_font(chosen_font("DejaVu Sans Condensed 9"));
  EXPECT_EQ(ui_font->GetPointSize(), 9);
  EXPECT_EQ(status_font->GetPointSize(), 11);
  EXPECT_EQ(ui_font->GetNativeFontInfoDesc().ToStdString(), "DejaVu Sans Condensed 9");
  EXPECT_EQ(status_font->GetNativeFontInfoDesc().ToStdString(), "DejaVu Sans Condensed 11");
  EXPECT_EQ(OConfig::current()->button_font, "DejaVu Sans Condensed 9");
  EXPECT_EQ(OConfig::current()->button_font_size, 9);
  EXPECT_EQ(OConfig::get_main_font_size(), main_size);
  window->Destroy();
}

TEST(MenuColors, FontColorTablesSwitchWithTheirMessage) {
  vesk_mw* window = open_window();
  // Cleared before each choice, so the test sees every choice set it, a repeat included.
  window->session.client_status_due = 0;
  window->choose_font_colors(1);
  EXPECT_EQ(window->session.client_status_due, 1);
  window->session.client_status_due = 0;
  window->choose_font_colors(1);  // again: the message and the report again
  EXPECT_EQ(window->session.client_status_due, 1);
  // One message per choice, and setting 1 selects the bright table.
  EXPECT_EQ(occurrences(main_text(window), "Future text will now use bright ansi colors.\n"), 2u);
  EXPECT_EQ(vesk_ansi_color_table(), ansi_color_tables[ansi_table_bright]);
  EXPECT_EQ(OConfig::get_font_colors_setting(), 1);
  // Setting 3 selects the GMud table and setting 0 the default table.
  window->choose_font_colors(3);
  EXPECT_NE(main_text(window).find("will now use GMud-style ansi colors"), std::string::npos);
  EXPECT_EQ(vesk_ansi_color_table(), ansi_color_tables[ansi_table_gmud]);
  window->choose_font_colors(0);
  EXPECT_EQ(vesk_ansi_color_table(), ansi_color_tables[ansi_table_default]);
  window->Destroy();
}

TEST(MenuColors, DefaultColorBackgroundChangesOnlyWhatDiffers) {
  vesk_mw* window = open_window();
  // The first call brings the themes to their defaults, so the repeat has nothing to change and
  // schedules no status report.
  window->default_color_background();
  window->session.client_status_due = 0;
  window->default_color_background();  // already the defaults
  EXPECT_EQ(window->session.client_status_due, 0);
  // From a background setting of 5, the call restores theme 1, background theme 2 and setting 3,
  // and a report becomes due.
  OConfig::set_theme_bg_setting(5);
  window->session.client_status_due = 0;
  window->default_color_background();
  EXPECT_EQ(OConfig::get_current_theme(), 1);
  EXPECT_EQ(OConfig::get_current_background_theme(), 2);
  EXPECT_EQ(OConfig::get_theme_bg_setting(), 3);
  EXPECT_EQ(window->session.client_status_due, 1);
  window->Destroy();
}

// Each test gets a fresh window holding one line with red ANSI codes and angle brackets, plus a
// temporary directory for the logs.
class MenuLogfile : public ::testing::Test {
 protected:
  void SetUp() override {
    window = open_window();
    window->print_local("\x1b[31mred words\x1b[0m and <plain> ones\n");
  }
  void TearDown() override { window->Destroy(); }
  temp_dir dir;
  vesk_mw* window = nullptr;
};

TEST_F(MenuLogfile, TheFilterAloneChoosesTheFormat) {
  // The names run opposite to the formats: the flag alone chooses them, true for plain text. HTML
  // escapes the brackets, and plain text drops the colour codes.
  const std::string html = dir.file("log.txt"), plain = dir.file("log.html");
  ASSERT_TRUE(window->save_logfile(html, false));
  ASSERT_TRUE(window->save_logfile(plain, true));
  EXPECT_NE(read_file(html).find("<html"), std::string::npos);
  EXPECT_NE(read_file(html).find("&lt;plain&gt;"), std::string::npos);
  EXPECT_EQ(read_file(plain).find("<html"), std::string::npos);
  EXPECT_NE(read_file(plain).find("red words and <plain> ones"), std::string::npos);
  const std::string shown = main_text(window);
  EXPECT_NE(shown.find("HTML log saved to file '" + html + "'.\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Plain text log saved to file '" + plain + "'.\n"), std::string::npos);
}

TEST_F(MenuLogfile, AFileNameOutsideAsciiIsSavedUnderItsOwnName) {
  // The path is built from UTF-8 bytes, and the file is expected on disk under those same bytes.
  const wxString path = wxString::FromUTF8(dir.file("journ\xc3\xa9" "e.txt").c_str());
  ASSERT_TRUE(window->save_logfile(path, true));
  EXPECT_NE(read_file(dir.file("journ\xc3\xa9" "e.txt")).find("red words"), std::string::npos);
}

TEST_F(MenuLogfile, AnUnwritablePlaceIsReportedAndTheOldFileKept) {
  // A directory that is a file: refused for every user.
  test_support::write_file(dir.file("plain"), "a file");
  EXPECT_FALSE(window->save_logfile(dir.file("plain/log.txt"), true));
  EXPECT_NE(main_text(window).find("Error - unable to open file '" + dir.file("plain/log.txt") +
                                   "'.\nLogfile was not saved!\n"),
            std::string::npos)
      << main_text(window);
  if (geteuid() == 0) return;  // root writes into read-only directories
  const std::string locked = dir.file("locked");
  ASSERT_EQ(mkdir(locked.c_str(), 0700), 0);
  test_support::write_file(locked + "/log.txt", "old log");
  // Read and execute only, so no file can be created in the directory; the earlier log must
  // survive the refused save.
  chmod(locked.c_str(), 0500);
  EXPECT_FALSE(window->save_logfile(locked + "/log.txt", true));
  chmod(locked.c_str(), 0700);
  EXPECT_EQ(read_file(locked + "/log.txt"), "old log");
}

TEST_F(MenuLogfile, AFailedWriteIsReportedAndTheOldFileKept) {
  const std::string path = dir.file("log.txt");
  test_support::write_file(path, "old log");
  // 200 lines of 47 bytes make about 9400 bytes, far past the 1024-byte limit set below.
  for (int i = 0; i < 200; ++i) window->print_local("a line long enough to pass the file size limit\n");
  // Writes beyond 1 KiB fail (EFBIG) instead of raising the signal.
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 1024;
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  const bool saved = window->save_logfile(path, true);
  // The limit and the signal's default action are restored straight after the save, before any
  // check can return early.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(saved);
  EXPECT_EQ(read_file(path), "old log");
  EXPECT_NE(main_text(window).find("Error - unable to write file '" + path +
                                   "'.\nLogfile was not saved!\n"),
            std::string::npos);
  // A failed write gets the error and no success message.
  EXPECT_EQ(main_text(window).find("log saved to file"), std::string::npos);
}

// Cancels the file chooser through the toolkit's hook for modal dialogs, after checking
// how it was made. (The chosen path's handling is save_logfile's, tested above.)
class file_chooser_cancel : public wxModalDialogHook {
 public:
  // The hook is active exactly while this object exists.
  file_chooser_cancel() { Register(); }
  ~file_chooser_cancel() override { Unregister(); }
  int asked = 0;

 protected:
  // Other dialogs get wxID_NONE and show as usual; a file dialog is counted, checked and answered
  // with wxID_CANCEL without being shown.
  int Enter(wxDialog* dialog) override {
    auto* chooser = dynamic_cast<wxFileDialog*>(dialog);
    if (!chooser) return wxID_NONE;
    ++asked;
    EXPECT_EQ(chooser->GetMessage(), "Save Logfile");
    EXPECT_EQ(chooser->GetWildcard(), "Save as HTML|*.html|Save as Plain Text|*.txt");
    EXPECT_EQ(chooser->GetDirectory(), "");
    EXPECT_TRUE(chooser->HasFlag(wxFD_SAVE) && chooser->HasFlag(wxFD_OVERWRITE_PROMPT));
    return wxID_CANCEL;
  }
  void Exit(wxDialog*) override {}
};

TEST_F(MenuLogfile, TheChooserIsASaveDialogWithTwoFiltersAndCancelSavesNothing) {
  const std::string before = main_text(window);
  file_chooser_cancel cancel;
  window->menu_save_logfile();
  EXPECT_EQ(cancel.asked, 1);
  // Cancelling prints nothing, so the window's text is unchanged.
  EXPECT_EQ(main_text(window), before);
}

class MenuWebPages : public ::testing::Test {
 protected:
  std::string record() const { return browser.record(); }
  test_support::stand_in_browser browser;
};

TEST_F(MenuWebPages, PagesOpenInTheBrowserOrExplainWhyNot) {
  browser.install();
  browser.put_on_path(browser.old_path());
  vesk_mw* window = open_window();
  window->open_web_page(82);
  EXPECT_TRUE(gui_test::pump_events_until([&] { return !read_file(record()).empty(); },
                                          test_support::event_bound_ms));
  EXPECT_EQ(read_file(record()), "http://127.0.0.1:8080/help");
  EXPECT_NE(main_text(window).find("\nOpening the help page search engine in your browser...\n"),
            std::string::npos);
  // Removed so that the wait for page 83 cannot pass on page 82's address.
  unlink(record().c_str());
  window->open_web_page(83);
  EXPECT_TRUE(gui_test::pump_events_until([&] { return !read_file(record()).empty(); },
                                          test_support::event_bound_ms));
  EXPECT_EQ(read_file(record()), "https://127.0.0.1/maps?qv");
  test_support::wait_for_browsers();

  // Without a browser: only the explanation, written by the next tick.
  browser.put_on_path("");
  browser.uninstall();
  window->open_web_page(91);
  // With no browser, the tick writes the explanation, which gives the FAQ address instead of the
  // opening message.
  window->tick();
  const std::string shown = main_text(window);
  EXPECT_EQ(shown.find("Opening the Quendris FAQ"), std::string::npos);
  EXPECT_NE(shown.find("http://127.0.0.1:8080/faq"), std::string::npos) << shown;
  window->Destroy();
}

}  // namespace
