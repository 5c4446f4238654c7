// What the server's tags carry that more than one receiver reads.
// Layer: client, toolkit-free.
#pragma once

// The exits code of a "dirs" tag's second word: two letters from "A" upward, five exit
// bits each. Returns false when the word has fewer than two characters.
bool parse_exits_code(const char* word, int* code);
