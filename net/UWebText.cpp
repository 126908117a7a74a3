/*
 * Converts text between the program's ANSI code page and the UTF-8 that web addresses and Qt's
 * JSON types use, through the plat code-page functions.
 */
#include "net/UWebText.h"

#include "platform/CodePage.h"

namespace net {

std::string UrlEscape(const std::string& ansi) {
    static const char hex[] = "0123456789ABCDEF";
    const std::string utf8 = plat::AnsiToUtf8(ansi);
    std::string out;
    // Worst case: every byte is escaped to three characters.
    out.reserve(utf8.size() * 3);
    for (unsigned char c : utf8) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High nibble, then low nibble: byte 0xC3 becomes "%C3" and a space becomes "%20".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool ParseJson(const std::string& bytes, QJsonDocument& doc) {
    QJsonParseError error{};
    // fromRawData wraps the bytes without copying them; they are only read during this call.
    doc = QJsonDocument::fromJson(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                  &error);
    if (error.error != QJsonParseError::NoError) {
        doc = QJsonDocument();
        return false;
    }
    return true;
}

std::string JsonText(const QJsonValue& v) {
    // Numbers, booleans, null and undefined values all give "".
    if (!v.isString()) return {};
    const QByteArray utf8 = v.toString().toUtf8();
    return plat::Utf8ToAnsi(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

QString ToJson(const std::string& ansi) {
    const std::string utf8 = plat::AnsiToUtf8(ansi);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace net
