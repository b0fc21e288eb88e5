// Text the program did not write itself (inventory names, device paths, the OS's messages)
// made safe to show: bytes that are not UTF-8 become U+FFFD, and control characters become
// visible escapes, so a name can neither end the program nor drive the user's terminal.
#pragma once

#include <string>
#include <string_view>

namespace quennet::cli {

// `text` with each byte that does not belong to a well-formed UTF-8 sequence (stray
// continuation bytes, overlong forms, surrogates, code points above U+10FFFF, a cut sequence)
// replaced by U+FFFD, and each control character (C0, DEL, C1) written as \xHH. With
// `keep_line_ends`, '\n' stays a line end (for multi-line blocks); otherwise it shows as \x0A.
std::string shown_text(std::string_view text, bool keep_line_ends = false);

}  // namespace quennet::cli
