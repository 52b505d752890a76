#pragma once
// The character encodings Tally may answer in. Reply texts are rendered in UTF-8 and converted
// here: Windows-1252 for a Tally set to ANSI, UTF-16 little-endian (with or without the byte-order
// mark FF FE) for a Tally set to Unicode.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::sim {

enum class ReplyEncoding { utf8, windows1252, utf16, utf16_nobom };

// "utf-8", "windows-1252", "utf-16", "utf-16-nobom".
std::optional<ReplyEncoding> reply_encoding_named(std::string_view name);
std::string_view reply_encoding_name(ReplyEncoding encoding);

// A piece of a reply in the encoding; `at_start` when it opens the reply (where the byte-order
// mark goes). Pieces must not split a UTF-8 sequence.
std::string encode_reply_piece(std::string_view utf8, ReplyEncoding encoding, bool at_start);
// The size encode_reply_piece would give, without converting.
std::size_t encoded_piece_size(std::string_view utf8, ReplyEncoding encoding, bool at_start);

// For replies in Windows-1252: characters it lacks become "?", as in Tally's own exports.
std::string utf8_to_windows1252(std::string_view utf8);
// Code points beyond U+FFFF become surrogate pairs.
std::string utf8_to_utf16le(std::string_view utf8);

}  // namespace orvane::sim
