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

// One pass over the statement; each kind of token has its own step, which
// consumes it from `i` and appends its SQLite form to `out`.
class TTranslator {
  public:
    explicit TTranslator(std::string_view sql) : sql(sql), n(sql.size()) { out.reserve(n + 16); }

    std::string Run() {
        while (i < n) {
            const char c = sql[i];
            if (c == '\'')
                copySingleQuoted();
            else if (c == '"')
                convertDoubleQuoted();
            else if (c == '[')
                convertBracketName();
            else if (isIdentChar(c))
                word();
            else
                punctuation(c);
        }
        appendLimit();
        return std::move(out);
    }

  private:
    std::string_view sql;
    size_t n;
    size_t i = 0;
    std::string out;
    std::string limit; // the n of the outermost SELECT TOP n
    int depth = 0;     // parentheses open at `i`

    // 'text' stays as it is, '' included.
    void copySingleQuoted() {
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
    }

    // "text" becomes 'text': "" inside is one ", a ' inside is doubled.
    void convertDoubleQuoted() {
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
    }

    // [Name] and [Table.Column] become "Name" and "Table"."Column".
    void convertBracketName() {
        const size_t close = sql.find(']', i + 1);
        if (close == std::string_view::npos) throw ESqlDialectError("unterminated [name]");
        const std::string_view name = sql.substr(i + 1, close - i - 1);
        size_t start = 0;
        for (;;) {
            const size_t dot = name.find('.', start);
            appendQuotedName(out, name.substr(start, dot == std::string_view::npos ? dot : dot - start));
            if (dot == std::string_view::npos) break;
            out += '.';
            start = dot + 1;
        }
        i = close + 1;
    }

    void word() {
        size_t end = i;
        while (end < n && isIdentChar(sql[end]))
            ++end;
        const bool wordStart = i == 0 || !isIdentChar(sql[i - 1]);
        if (wordStart && keywordAt(sql, i, "SELECT") && selectTop(end)) return;
        if (wordStart && keywordAt(sql, i, "DELETE") && deleteStar(end)) return;
        out.append(sql.substr(i, end - i));
        i = end;
    }

    // SELECT TOP n: keeps SELECT, remembers n for the LIMIT at the end.
    bool selectTop(size_t end) {
        const size_t k = skipBlanks(sql, end);
        if (k == end || !keywordAt(sql, k, "TOP")) return false;
        const size_t d = skipBlanks(sql, k + 3);
        size_t e = d;
        while (e < n && std::isdigit(static_cast<unsigned char>(sql[e])))
            ++e;
        if (e == d || e >= n || !isBlank(sql[e])) return false;
        if (depth > 0 || !limit.empty()) throw ESqlDialectError("TOP inside a sub-select");
        limit.assign(sql.substr(d, e - d));
        out += sql.substr(i, end - i); // SELECT as written
        i = e;                         // the blank after n separates SELECT from the list
        return true;
    }

    // DELETE * FROM becomes DELETE FROM.
    bool deleteStar(size_t end) {
        const size_t k = skipBlanks(sql, end);
        if (k == end || k >= n || sql[k] != '*') return false;
        const size_t f = skipBlanks(sql, k + 1);
        if (f == k + 1 || !keywordAt(sql, f, "FROM")) return false;
        out += sql.substr(i, end - i);
        out += ' ';
        i = f;
        return true;
    }

    void punctuation(char c) {
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        out += c;
        ++i;
    }

    void appendLimit() {
        if (limit.empty()) return;
        while (!out.empty() && (isBlank(out.back()) || out.back() == ';'))
            out.pop_back();
        out += " LIMIT ";
        out += limit;
    }
};
} // namespace

std::string TranslateSQL(std::string_view sql) {
    return TTranslator(sql).Run();
}
