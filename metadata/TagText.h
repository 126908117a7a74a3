#pragma once
// Small text rules the tag readers share: trimming, the integer parsers of the
// tag fields and the conversions of tag text into the ANSI code page.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace meta {

// Without leading and trailing characters of code 32 or below.
std::string TrimControls(std::string_view s);
std::u16string TrimControls(std::u16string_view s);

// A whole text as a signed 32-bit integer: leading blanks, a sign, decimal or
// hexadecimal written with "$" or "0x". False (and 0) when anything else is left.
bool StrToInt(std::string_view s, int32_t& value);
int32_t StrToIntDef(std::string_view s, int32_t def);
// The number at the start of a text, up to the first character that does not
// belong to it; 0 when there is none.
int32_t LeadingInt(std::string_view s);

// Legacy 8-bit tag text (ID3v1 fields, ID3v2 frames of encoding 0, RIFF INFO) in the
// ANSI code page. In 936 the bytes are kept as they are. In UTF-8 mode a field whose
// bytes are valid UTF-8 (what many taggers put into Latin-1 fields) is kept, and the
// others are decoded with the tag code page setting (plat::TagCodePage); under "auto"
// one code page is guessed from all the given fields together, so pass every legacy
// field of one tag in one call. The results, in the order given, are valid UTF-8.
std::vector<std::string> LegacyTagToAnsi(const std::vector<std::string_view>& fields);
// The same for `n` fields into out[0..n), strings the caller holds (an ID3v1 tag's five).
void LegacyTagToAnsi(const std::string_view* fields, size_t n, std::string* out);
// One field on its own (the guess sees only this field).
std::string LegacyTextToAnsi(std::string_view s);
// UTF-16 units in the ANSI code page; unpaired surrogates become '?'.
std::string Utf16TagToAnsi(std::u16string_view s);

// Rounds to nearest, halves to even, into a 32-bit integer (saturating; NaN gives 0).
int32_t RoundToInt32(double v);

} // namespace meta
