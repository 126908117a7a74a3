#pragma once
// The library's statements are written in the desktop-database dialect they were
// designed for. This translator rewrites exactly these forms for SQLite and
// leaves everything else as it stands:
//   [Name]            -> "Name"
//   [Table.Column]    -> "Table"."Column"
//   "text"            -> 'text'          (a double-quoted literal; "" inside is one ")
//   SELECT TOP n ...  -> SELECT ... LIMIT n   (outermost SELECT only)
//   DELETE * FROM     -> DELETE FROM
// Single-quoted literals are copied untouched, so nothing inside a value is rewritten.
#include <stdexcept>
#include <string>
#include <string_view>

class ESqlDialectError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// `sql` is UTF-8 (so no quote or bracket byte can hide inside a character).
// Raises ESqlDialectError for an unterminated literal or bracket, or TOP inside a sub-select.
std::string TranslateSQL(std::string_view sql);
