/*
 * Converts toolkit strings to 7-bit text by taking their UTF-8 form and passing it to the
 * vesk_utf8_to_ascii routines, and moves text to and from the X primary selection in that same
 * form. Clipboard reads and writes both go through to_ascii_string, whose fixed scratch buffer
 * cuts long text. Each clipboard call opens the clipboard, uses it and closes it again before
 * returning, with toolkit log messages muted for the call.
 */
#include "client/text_convert.h"

#include <wx/clipbrd.h>
#include <wx/log.h>

#include <vector>

#include "foundation/log.h"
#include "foundation/transliterate.h"

namespace {

constexpr int clipboard_buffer_size = 500000;

// The buffer conversion keeps room for the terminator, so at most 499999 characters survive, and
// its returned length bounds FromAscii.
wxString to_ascii_string(const wxString& text) {
  std::vector<char> buffer(clipboard_buffer_size);
  int length = wx_string_to_ascii_buffer(text, buffer.data(), clipboard_buffer_size);
  return wxString::FromAscii(buffer.data(), length);
}

}  // namespace

void wx_string_to_ascii(const wxString& text, vesk_fixed_string& out) {
  wxScopedCharBuffer utf8 = text.utf8_str();
  if (!utf8.data()) return;
  vesk_utf8_to_ascii(utf8.data(), out);
}

std::vector<std::string> command_line_to_ascii(int argc, const wxChar* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    vesk_fixed_string text;
    // Each argument gets a fresh fixed string because wx_string_to_ascii appends, and a reused one
    // would carry the previous argument's text.
    wx_string_to_ascii(wxString(argv[i]), text);
    arguments.emplace_back(text.text());
  }
  return arguments;
}

int wx_string_to_ascii_buffer(const wxString& text, char* buffer, int size) {
  // A null buffer, or one with no room even for the terminator, is left untouched and yields 0.
  if (!buffer || size < 1) return 0;
  wxScopedCharBuffer utf8 = text.utf8_str();
  if (!utf8.data()) {
    buffer[0] = '\0';
    return 0;
  }
  return vesk_utf8_to_ascii_buffer(utf8.data(), buffer, size);
}

int get_clipboard_data(wxString& out) {
  // Muting the toolkit's own messages for this scope means a failed Open is reported only through
  // the client log at level 2.
  wxLogNull no_toolkit_messages;
  if (!wxTheClipboard->Open()) {
    vesk_log_at_level(2, "Error in get_clipboard_data(), unable to open clipboard.\n");
    return 0;
  }
  wxTheClipboard->UsePrimarySelection(true);
  // Either plain or Unicode text qualifies; anything else closes the clipboard and leaves out
  // unchanged.
  if (!wxTheClipboard->IsSupported(wxDF_TEXT) && !wxTheClipboard->IsSupported(wxDF_UNICODETEXT)) {
    wxTheClipboard->Close();
    return 0;
  }
  wxTextDataObject data;
  wxTheClipboard->GetData(data);
  // Closed before the conversion, so the clipboard is held only while the data is fetched.
  wxTheClipboard->Close();
  out = to_ascii_string(data.GetText());
  return 1;
}

void set_clipboard_data(const wxString& text) {
  // Converted before opening, so the clipboard stays open only for SetData.
  wxString ascii = to_ascii_string(text);
  wxLogNull no_toolkit_messages;
  if (!wxTheClipboard->Open()) {
    vesk_log_at_level(2, "Error in set_clipboard_data(), unable to open clipboard.\n");
    return;
  }
  wxTheClipboard->UsePrimarySelection(true);
  // The clipboard takes ownership of the data object, so it is not deleted here.
  wxTheClipboard->SetData(new wxTextDataObject(ascii));
  wxTheClipboard->Close();
}
