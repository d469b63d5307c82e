// A category's WHERE clause (text from a received library's _CATEGORY_) read with a small grammar
// of our own and written again for the server: nothing of the received text reaches the server as
// SQL. Column names become quoted identifiers of the table's own columns, every literal a bound
// value.
//
// The grammar (keywords in any case):
//   clause    := or
//   or        := and { OR and }
//   and       := not { AND not }
//   not       := NOT not | primary
//   primary   := '(' or ')' [ tail ]   (a tail only after a parenthesised operand)
//              | operand [ tail ]
//   tail      := ( = | <> | != | < | <= | > | >= ) operand
//              | [ NOT ] LIKE operand
//              | [ NOT ] IN '(' operand { ',' operand } ')'
//              | [ NOT ] BETWEEN operand AND operand
//              | IS [ NOT ] NULL
//   operand   := column | 'text' | number | NULL | TRUE | FALSE
//   column    := a word of letters, digits and '_' not starting with a digit, or one in [ ] or ` `,
//                naming a column of the table (case ignored)
//   number    := [ - ] digits [ . digits ] [ (e|E) [ + | - ] digits ]
// Text literals double their quote inside; a backslash in them, "double-quoted" words (a string on
// one server, a name on another), comments of any form ('--', '#', '/*'), ';', functions,
// subqueries, operators other than those above and anything else are refused.
#pragma once

#include "cDB.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct cRebuiltClause {
  std::string sql;                // with one '?' marker per value
  std::vector<cSqlValue> values;  // in marker order
};

// Reads `text` against the table's `columns` and writes it again with `quote` (the connection's
// QuoteIdentifier). False, with the reason in `why`, for anything outside the grammar.
bool RebuildCategoryClause(std::string_view text, const std::vector<std::string> &columns,
                           const std::function<std::string(std::string_view)> &quote, cRebuiltClause &out,
                           std::string &why);
