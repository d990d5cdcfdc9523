// Quoting a piece of the user's input inside a message, so that whatever the
// input holds, the message stays one short, printable line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lowmode {

// The longest stretch of the input a quotation shows before it is cut.
inline constexpr std::size_t QUOTE_LIMIT = 40;

// `text` between single quotes, as a message shows it:
//  - cut after at most QUOTE_LIMIT bytes (never inside a UTF-8 character),
//    and then followed by "..." after the closing quote's place: 'abc...';
//  - each byte below 0x20, the byte 0x7F and each byte that is not part of a
//    valid UTF-8 character written as \xHH (two upper-case hex digits), so no
//    control byte reaches the terminal; valid UTF-8 characters stay as they are.
// The cut counts the input's bytes, not the escapes' length.
std::string quote_field(std::string_view text);

}  // namespace lowmode
