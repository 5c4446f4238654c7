// Text crossing the toolkit boundary: toolkit strings become 7-bit text through UTF-8 and
// the transliteration table, and the X primary selection (not the clipboard proper) is
// what the input line pastes from and copies to, in the same 7-bit form.
// Layer: client (toolkit). GUI thread only.
#pragma once

#include <wx/string.h>

#include <string>
#include <vector>

#include "foundation/fixed_string.h"

// Appends the 7-bit form of the string; a string that cannot be converted appends nothing.
void wx_string_to_ascii(const wxString& text, vesk_fixed_string& out);
// The same into a buffer of size bytes, cut to fit and always terminated when size >= 1;
// returns the length written.
int wx_string_to_ascii_buffer(const wxString& text, char* buffer, int size);
// The 7-bit form of each of the argc arguments the toolkit left.
std::vector<std::string> command_line_to_ascii(int argc, const wxChar* const* argv);

// Reads the primary selection's text (7-bit, at most 499999 characters) into out: 1, or 0
// when it cannot be opened or holds no text (out unchanged).
int get_clipboard_data(wxString& out);
// Puts the 7-bit form of the text on the primary selection.
void set_clipboard_data(const wxString& text);
