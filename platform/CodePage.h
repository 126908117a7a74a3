#pragma once
// The program's text type is a byte string in the process's ANSI code page:
// 936 (GBK) under a Chinese locale, otherwise UTF-8. Every conversion at the
// edges (UTF-16 tags, Qt, file names, GB2312 protocols) goes through here.
#include <string>
#include <string_view>
#include <vector>

namespace plat {

constexpr int CP_GBK = 936;
constexpr int CP_UTF8 = 65001;

// The ANSI code page, chosen from the locale's codeset on first use.
int AnsiCodePage();
// Tests set it explicitly so both modes are covered.
void SetAnsiCodePage(int cp);
// Re-reads the locale (LC_ALL/LC_CTYPE/LANG) and sets the code page from it.
int DetectAnsiCodePage();

// True for a double-byte lead byte of the ANSI code page (0x81-0xFE in 936, never in UTF-8).
bool IsDBCSLeadByte(unsigned char b);

bool IsValidUtf8(std::string_view s);

// Generic iconv conversion; invalid input sequences are replaced by '?', never dropped silently.
std::string ConvertCodePage(std::string_view text, const char* from, const char* to);

std::string Utf16ToAnsi(std::u16string_view s);
std::string Utf16LEBytesToAnsi(std::string_view bytes); // raw little-endian bytes, no BOM
std::u16string AnsiToUtf16(std::string_view s);
std::string Latin1ToAnsi(std::string_view s);
// Windows-1252 (Latin-1 with the letters and quotes it puts in 0x80-0x9F) to UTF-8.
std::string Cp1252ToUtf8(std::string_view s);
std::string AnsiToUtf8(std::string_view s);
std::string Utf8ToAnsi(std::string_view s);
// For protocols that demand GB2312 (GBK) bytes on the wire.
std::string AnsiToGB2312(std::string_view s);
std::string GB2312ToAnsi(std::string_view s);

// Legacy 8-bit tag text. Old tags hold bytes in whatever code page the tagging
// machine used; the user's "tag code page" setting says which, or "auto" to guess
// per tag. Names are those of the settings file.
struct TTagCodePage {
    const char* Name;    // settings value: "auto", "latin1", "gbk", ...
    const char* Caption; // what the settings window shows
};
// "auto" first, then the code pages a tag can be decoded from.
const std::vector<TTagCodePage>& TagCodePages();
// Takes a settings value (case-insensitive); false, and "auto", for an unknown one.
bool SetTagCodePage(std::string_view name);
std::string TagCodePage();
// The code page "auto" takes for one tag's bytes (never "auto"): "latin1" unless the
// bytes read clearly better in one of the CJK or Cyrillic code pages.
std::string GuessTagCodePage(std::string_view bytes);
// Bytes of `codePage` (a name of the list other than "auto") as UTF-8; bytes that are
// not valid in it become '?'.
std::string TagCodePageToUtf8(std::string_view bytes, std::string_view codePage);
// uchardet's answer for the bytes ("" when it has none); exposed for tests.
std::string DetectCharset(std::string_view bytes);

// Length in bytes of the character that starts at s[i] (1 or 2 in 936, 1-4 in UTF-8).
size_t CharLenAt(std::string_view s, size_t i);
// Largest n <= maxBytes such that s[0, n) does not end inside a character.
size_t SafePrefixLen(std::string_view s, size_t maxBytes);

// Removes blanks and control characters (bytes up to 0x20) at both ends.
std::string Trim(std::string_view s);

std::string UpperAscii(std::string s);
std::string LowerAscii(std::string s);

} // namespace plat
