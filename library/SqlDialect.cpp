#include "library/SqlDialect.h"

#include <cctype>

namespace {
bool isIdentChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0x80;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Case-insensitive match of an ASCII keyword at `pos` that ends at a word boundary.
bool keywordAt(std::string_view s, size_t pos, std::string_view kw) {
    if (s.size() - pos < kw.size()) return false;
    for (size_t k = 0; k < kw.size(); ++k)
        if (std::toupper(static_cast<unsigned char>(s[pos + k])) != kw[k]) return false;
    return pos + kw.size() == s.size() || !isIdentChar(s[pos + kw.size()]);
}

size_t skipBlanks(std::string_view s, size_t pos) {
    while (pos < s.size() && isBlank(s[pos]))
        ++pos;
    return pos;
}

void appendQuotedName(std::string& out, std::string_view name) {
    out += '"';
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}
} // namespace

std::string TranslateSQL(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    std::string limit;
    int depth = 0;
    size_t i = 0;
    const size_t n = sql.size();
    while (i < n) {
        char c = sql[i];
        if (c == '\'') {
            size_t j = i + 1;
            for (;;) {
                if (j >= n) throw ESqlDialectError("unterminated text literal");
                if (sql[j] == '\'') {
                    if (j + 1 < n && sql[j + 1] == '\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out.append(sql.substr(i, j + 1 - i));
            i = j + 1;
        } else if (c == '"') {
            out += '\'';
            size_t j = i + 1;
            for (;;) {
                if (j >= n) throw ESqlDialectError("unterminated text literal");
                if (sql[j] == '"') {
                    if (j + 1 < n && sql[j + 1] == '"') {
                        out += '"';
                        j += 2;
                        continue;
                    }
                    break;
                }
                if (sql[j] == '\'') out += '\'';
                out += sql[j];
                ++j;
            }
            out += '\'';
            i = j + 1;
        } else if (c == '[') {
            size_t close = sql.find(']', i + 1);
            if (close == std::string_view::npos) throw ESqlDialectError("unterminated [name]");
            std::string_view name = sql.substr(i + 1, close - i - 1);
            size_t start = 0;
            for (;;) {
                size_t dot = name.find('.', start);
                appendQuotedName(out, name.substr(start, dot == std::string_view::npos ? dot : dot - start));
                if (dot == std::string_view::npos) break;
                out += '.';
                start = dot + 1;
            }
            i = close + 1;
        } else if (isIdentChar(c)) {
            size_t j = i;
            while (j < n && isIdentChar(sql[j]))
                ++j;
            bool wordStart = i == 0 || !isIdentChar(sql[i - 1]);
            if (wordStart && keywordAt(sql, i, "SELECT")) {
                size_t k = skipBlanks(sql, j);
                if (k > j && keywordAt(sql, k, "TOP")) {
                    size_t d = skipBlanks(sql, k + 3);
                    size_t e = d;
                    while (e < n && std::isdigit(static_cast<unsigned char>(sql[e])))
                        ++e;
                    if (e > d && e < n && isBlank(sql[e])) {
                        if (depth > 0 || !limit.empty()) throw ESqlDialectError("TOP inside a sub-select");
                        limit.assign(sql.substr(d, e - d));
                        out += sql.substr(i, j - i); // SELECT as written
                        i = e;                       // the blank after n separates SELECT from the list
                        continue;
                    }
                }
            } else if (wordStart && keywordAt(sql, i, "DELETE")) {
                size_t k = skipBlanks(sql, j);
                if (k > j && k < n && sql[k] == '*') {
                    size_t f = skipBlanks(sql, k + 1);
                    if (f > k + 1 && keywordAt(sql, f, "FROM")) {
                        out += sql.substr(i, j - i);
                        out += ' ';
                        i = f;
                        continue;
                    }
                }
            }
            out.append(sql.substr(i, j - i));
            i = j;
        } else {
            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            out += c;
            ++i;
        }
    }
    if (!limit.empty()) {
        while (!out.empty() && (isBlank(out.back()) || out.back() == ';'))
            out.pop_back();
        out += " LIMIT ";
        out += limit;
    }
    return out;
}
