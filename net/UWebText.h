#pragma once
// Text at the edge of the open web services: their addresses and JSON answers are
// UTF-8, the program's text is in the ANSI code page.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <string>

namespace net {

// Program text as a query value or path segment: UTF-8, every byte but the unreserved
// ones (letters, digits, - . _ ~) percent-escaped.
std::string UrlEscape(const std::string& ansi);
// Parses a JSON answer; false (and `doc` empty) when it is not JSON.
bool ParseJson(const std::string& bytes, QJsonDocument& doc);
// A JSON value's string in the program's code page ("" when it is not a string).
std::string JsonText(const QJsonValue& v);
// Program text -> a JSON string value, and back.
QString ToJson(const std::string& ansi);

} // namespace net
