// What the server's tags carry that more than one receiver reads.
// Layer: client, toolkit-free.
#pragma once

// The exits code of a "dirs" tag's second word: its first two characters, each from "A"
// to the character 31 places after it ("`"), carry five exit bits each, the first bits 5
// to 9 and the second bits 0 to 4 (display/direction_pad_model.h names the bits). Returns
// false, leaving *code alone, when the word is missing, shorter than two characters, or
// either character lies outside that range.
bool parse_exits_code(const char* word, int* code);
