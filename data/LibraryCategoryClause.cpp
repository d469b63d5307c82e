// A category clause read with our own grammar and written again with quoted columns and bound
// values.
#include "LibraryCategoryClause.h"
#include "CaseFold.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

// Both limits are inclusive: 4096 bytes pass and 4097 are refused; 32 levels of parentheses and
// NOTs, counted together, pass and the 33rd is refused. The first bounds the number of tokens, the
// second the reader's recursion.
constexpr size_t kLongestClause = 4096;
constexpr int kDeepestNesting = 32;

enum class Tok { End, Word, Name, Text, Number, Op, Open, Close, Comma };

struct cToken {
  Tok kind = Tok::End;
  std::string text;  // a word as written; a name, a text or a number's characters; an operator
  // Zero-based byte offset of the token's first character; Fail adds 1 when it names the position.
  size_t at = 0;
};

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EqualNoCase(std::string_view a, std::string_view b) { return mdlt::EqualsAsciiNoCase(a, b); }

// Splits the clause into tokens; false (with the reason) at the first character outside them.
bool Tokenize(std::string_view text, std::vector<cToken> &tokens, std::string &why)
{
  const size_t n = text.size();
  size_t i = 0;
  const auto refuse = [&](const std::string &what) {
    // The position is that of i, the start of the current token, and not of the scanning index j:
    // an unclosed text is reported at its opening quote.
    why = what + " at character " + std::to_string(i + 1);
    return false;
  };
  while (i < n) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    cToken token;
    token.at = i;
    if (IsLetter(c)) {
      size_t j = i;
      while (j < n && (IsLetter(text[j]) || IsDigit(text[j])))
        ++j;
      token.kind = Tok::Word;
      token.text = std::string(text.substr(i, j - i));
      i = j;
    } else if (c == '[' || c == '`') {
      const char close = c == '[' ? ']' : '`';
      size_t j = i + 1;
      for (;; ++j) {
        if (j >= n)
          return refuse("an unclosed name");
        if (text[j] == close) {
          // Only the backquoted form can hold its own closing character, by doubling it: `a``b`
          // names the column a`b. A bracketed name ends at the first ']'.
          if (close == '`' && j + 1 < n && text[j + 1] == '`') {
            token.text += '`';
            ++j;
            continue;
          }
          break;
        }
        token.text += text[j];
      }
      if (token.text.empty())
        return refuse("an empty name");
      token.kind = Tok::Name;
      i = j + 1;
    } else if (c == '\'') {
      size_t j = i + 1;
      for (;; ++j) {
        if (j >= n)
          return refuse("an unclosed text");
        if (text[j] == '\\')
          return refuse("a backslash in a text (an escape on some servers)");
        if (text[j] == '\'') {
          // A doubled quote stands for one: 'it''s' gives it's. The token holds the decoded text,
          // so Operand can bind it as it is.
          if (j + 1 < n && text[j + 1] == '\'') {
            token.text += '\'';
            ++j;
            continue;
          }
          break;
        }
        token.text += text[j];
      }
      token.kind = Tok::Text;
      i = j + 1;
    } else if (IsDigit(c) || (c == '-' && i + 1 < n && IsDigit(text[i + 1]))) {
      size_t j = i + (c == '-' ? 1 : 0);
      while (j < n && IsDigit(text[j]))
        ++j;
      if (j < n && text[j] == '.') {
        ++j;
        if (j >= n || !IsDigit(text[j]))
          return refuse("a number without digits after its point");
        while (j < n && IsDigit(text[j]))
          ++j;
      }
      if (j < n && (text[j] == 'e' || text[j] == 'E')) {
        ++j;
        if (j < n && (text[j] == '+' || text[j] == '-'))
          ++j;
        if (j >= n || !IsDigit(text[j]))
          return refuse("a number without an exponent");
        while (j < n && IsDigit(text[j]))
          ++j;
      }
      // Without this test "12abc" would split into a number and a word, and "1.2.3" would only
      // fail later with a less exact reason.
      if (j < n && (IsLetter(text[j]) || text[j] == '.'))
        return refuse("a number run into a word");
      token.kind = Tok::Number;
      token.text = std::string(text.substr(i, j - i));
      i = j;
    } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
      return refuse("a comment");
    } else if (c == '#' || (c == '/' && i + 1 < n && text[i + 1] == '*')) {
      return refuse("a comment");
    } else if (c == '=' || c == '<' || c == '>' || c == '!') {
      size_t j = i + 1;
      // Takes the longest operator: "<=" and "<>" are one token each. "==" is joined as well, so
      // that it can be refused by name instead of being read as two equal signs.
      if (j < n && (text[j] == '=' || (c == '<' && text[j] == '>')))
        ++j;
      token.text = std::string(text.substr(i, j - i));
      if (token.text == "!" || token.text == "==")
        return refuse("the operator " + token.text);
      token.kind = Tok::Op;
      i = j;
    } else if (c == '(' || c == ')' || c == ',') {
      token.kind = c == '(' ? Tok::Open : c == ')' ? Tok::Close : Tok::Comma;
      token.text = std::string(1, c); // named in the messages
      ++i;
    } else if (c == '"') {
      return refuse("a double-quoted word (a text on some servers, a name on others)");
    } else if (c == ';') {
      return refuse("a second statement");
    } else {
      return refuse(std::string("the character '") + (static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c) +
                    "'");
    }
    tokens.push_back(std::move(token));
  }
  // The closing End token lets the reader look ahead without testing for an empty vector. Its
  // offset n makes an error at the end of the clause point one past the last character.
  tokens.push_back({Tok::End, "", n});
  return true;
}

// Recursive descent from the loosest binding to the tightest: Or, And, Not, Primary, then Tail and
// Operand. Each returns the rewritten SQL of the tokens it consumed, or nullopt once Fail has kept
// a reason. Literals are appended to values as they are met, from left to right, which is also the
// order in which their '?' markers are written.
class cClauseReader {
public:
  cClauseReader(std::vector<cToken> tokens, const std::vector<std::string> &columns,
                const std::function<std::string(std::string_view)> &quote, std::vector<cSqlValue> &values)
      : tokens(std::move(tokens)), columns(columns), quote(quote), values(values)
  {
  }

  bool Read(std::string &sql, std::string &why)
  {
    std::optional<std::string> clause = Or(0);
    // Or stops at the first token it cannot use, so a valid beginning is not enough: in "a = 1 b =
    // 2" the second column is left over and refuses the whole clause.
    if (clause && Peek().kind != Tok::End)
      Fail("unexpected '" + Peek().text + "'");
    if (!clause || !failure.empty()) {
      why = failure.empty() ? "not a condition" : failure;
      return false;
    }
    sql = *clause;
    return true;
  }

private:
  // The index is held at the last token, so looking past the end keeps giving End.
  const cToken &Peek(size_t ahead = 0) const { return tokens[std::min(next + ahead, tokens.size() - 1)]; }
  const cToken &Take() { return tokens[std::min(next++, tokens.size() - 1)]; }
  bool IsKeyword(const cToken &token, const char *word) const
  {
    return token.kind == Tok::Word && EqualNoCase(token.text, word);
  }
  bool Accept(const char *word)
  {
    if (!IsKeyword(Peek(), word))
      return false;
    ++next;
    return true;
  }
  std::nullopt_t Fail(const std::string &what)
  {
    // The first reason is kept, since it was found closest to the offending token. The position
    // comes from Peek, so callers must fail before they move next past that token.
    if (failure.empty())
      failure = what + " at character " + std::to_string(Peek().at + 1);
    return std::nullopt;
  }

  std::optional<std::string> Or(int depth)
  {
    if (depth > kDeepestNesting)
      return Fail("a clause nested too deeply");
    std::optional<std::string> left = And(depth);
    // A loop, so a long chain of ORs uses up no nesting depth. Every join gets its own
    // parentheses, which fixes the grouping read here: a OR b AND c becomes ((a) OR ((b) AND
    // (c))), with the columns quoted.
    while (left && Accept("OR")) {
      std::optional<std::string> right = And(depth);
      if (!right)
        return std::nullopt;
      left = "(" + *left + " OR " + *right + ")";
    }
    return left;
  }
  std::optional<std::string> And(int depth)
  {
    std::optional<std::string> left = Not(depth);
    while (left && Accept("AND")) {
      std::optional<std::string> right = Not(depth);
      if (!right)
        return std::nullopt;
      left = "(" + *left + " AND " + *right + ")";
    }
    return left;
  }
  std::optional<std::string> Not(int depth)
  {
    if (depth > kDeepestNesting)
      return Fail("a clause nested too deeply");
    // NOT takes in a whole comparison: "NOT a = 1" becomes (NOT (a = ?)). Each repeated NOT
    // recurses, hence the depth test above.
    if (Accept("NOT")) {
      std::optional<std::string> inner = Not(depth + 1);
      return inner ? std::optional<std::string>("(NOT " + *inner + ")") : std::nullopt;
    }
    return Primary(depth);
  }
  std::optional<std::string> Primary(int depth)
  {
    if (Peek().kind == Tok::Open) {
      ++next;
      const size_t start = next;
      std::optional<std::string> inner = Or(depth + 1);
      if (!inner)
        return std::nullopt;
      if (Peek().kind != Tok::Close)
        return Fail("a missing ')'");
      // Exactly one token between the parentheses means a bare operand, so "(a) = 1" may continue
      // with a tail. After "(a = 1)" or "((a))" three tokens were consumed, and a following
      // operator is left over for Read to refuse.
      const bool lone = next == start + 1; // "(operand)": may go on as an operand
      ++next;
      if (lone && StartsTail())
        return Tail(*inner);
      return inner;
    }
    std::optional<std::string> operand = Operand();
    if (!operand)
      return std::nullopt;
    if (StartsTail())
      return Tail(*operand);
    return "(" + *operand + ")";
  }
  bool StartsTail() const
  {
    const cToken &token = Peek();
    if (token.kind == Tok::Op)
      return true;
    // NOT opens a tail only with LIKE, IN or BETWEEN behind it. Looking one token ahead leaves
    // next where it is when the answer is no.
    if (IsKeyword(token, "NOT"))
      return IsKeyword(Peek(1), "LIKE") || IsKeyword(Peek(1), "IN") || IsKeyword(Peek(1), "BETWEEN");
    return IsKeyword(token, "LIKE") || IsKeyword(token, "IN") || IsKeyword(token, "BETWEEN") || IsKeyword(token, "IS");
  }
  std::optional<std::string> Tail(const std::string &left)
  {
    if (Peek().kind == Tok::Op) {
      std::string op = Take().text;
      // Both spellings of "not equal" are written as <>, the one in the SQL standard.
      if (op == "!=")
        op = "<>";
      std::optional<std::string> right = Operand();
      return right ? std::optional<std::string>("(" + left + " " + op + " " + *right + ")") : std::nullopt;
    }
    if (Accept("IS")) {
      const bool negated = Accept("NOT");
      if (!Accept("NULL"))
        return Fail("IS without NULL");
      return "(" + left + (negated ? " IS NOT NULL)" : " IS NULL)");
    }
    // StartsTail has already seen LIKE, IN or BETWEEN behind this NOT, so taking it here cannot
    // strand it.
    const std::string negation = Accept("NOT") ? " NOT" : "";
    if (Accept("LIKE")) {
      std::optional<std::string> pattern = Operand();
      return pattern ? std::optional<std::string>("(" + left + negation + " LIKE " + *pattern + ")") : std::nullopt;
    }
    if (Accept("BETWEEN")) {
      std::optional<std::string> low = Operand();
      if (!low)
        return std::nullopt;
      // BETWEEN takes its own AND before the loop in And can see it: in "a BETWEEN 1 AND 5 AND b =
      // 2" the first AND joins the bounds and the second the two conditions.
      if (!Accept("AND"))
        return Fail("BETWEEN without AND");
      std::optional<std::string> high = Operand();
      return high ? std::optional<std::string>("(" + left + negation + " BETWEEN " + *low + " AND " + *high + ")")
                  : std::nullopt;
    }
    if (Accept("IN")) {
      if (Peek().kind != Tok::Open)
        return Fail("IN without '('");
      ++next;
      std::string list;
      for (;;) {
        // An operand is demanded after '(' and after each comma, so an empty list and a trailing
        // comma are both refused.
        std::optional<std::string> item = Operand();
        if (!item)
          return std::nullopt;
        list += list.empty() ? *item : ", " + *item;
        if (Peek().kind == Tok::Comma) {
          ++next;
          continue;
        }
        if (Peek().kind != Tok::Close)
          return Fail("a missing ')'");
        ++next;
        break;
      }
      return "(" + left + negation + " IN (" + list + "))";
    }
    return Fail("a comparison expected");
  }
  std::optional<std::string> Operand()
  {
    // The reference stays on this token after next moves on, because the vector does not change
    // during reading; the TRUE and FALSE case below relies on it.
    const cToken &token = Peek();
    switch (token.kind) {
    case Tok::Text: {
      cSqlValue value;
      value.kind = cSqlValue::Kind::Text;
      value.text = token.text;
      values.push_back(std::move(value));
      ++next;
      return std::string("?");
    }
    case Tok::Number: {
      // A number keeps its meaning on every server: a whole one within 64 bits is bound as an
      // integer, any other as a double only where a double holds it exactly enough (at most 15
      // significant digits). Beyond, servers differ (an exact DECIMAL on MySQL): refused.
      cSqlValue value;
      const bool whole = token.text.find_first_of(".eE") == std::string::npos;
      errno = 0;
      char *end = nullptr;
      if (whole) {
        const long long integer = std::strtoll(token.text.c_str(), &end, 10);
        // strtoll reports overflow through errno, which is why it is cleared first:
        // 9223372036854775807 is bound and 9223372036854775808 refused.
        if (errno != 0 || *end != 0)
          return Fail("a whole number beyond 64 bits");
        value.kind = cSqlValue::Kind::Integer;
        value.integer = integer;
      } else {
        const std::string mantissa = token.text.substr(0, token.text.find_first_of("eE"));
        // Zeros before the first significant digit do not count: 0.00125 starts at the 1 and has 3
        // digits. An all-zero mantissa such as 0.00 gives npos, so the loop does not run.
        const size_t first = mantissa.find_first_not_of("0.");
        size_t digits = 0;
        for (size_t i = first; i < mantissa.size(); ++i)
          digits += std::isdigit(static_cast<unsigned char>(mantissa[i])) ? 1 : 0;
        if (first != std::string::npos && digits > 15)
          return Fail("a number of more than 15 significant digits");
        errno = 0;
        const double real = std::strtod(token.text.c_str(), &end);
        // The test on end refuses a number that strtod did not read to its last character.
        if (errno != 0 || *end != 0 || !std::isfinite(real))
          return Fail("a number out of range");
        value.kind = cSqlValue::Kind::Real;
        value.real = real;
      }
      values.push_back(std::move(value));
      ++next;
      return std::string("?");
    }
    case Tok::Word:
      if (IsKeyword(token, "NULL")) {
        ++next;
        return std::string("NULL");
      }
      if (IsKeyword(token, "TRUE") || IsKeyword(token, "FALSE")) {
        ++next;
        return std::string(IsKeyword(token, "TRUE") ? "1" : "0");
      }
      // A bare keyword is not looked up as a column; a column of that name has to be written in
      // brackets or backquotes.
      for (const char *keyword : {"AND", "OR", "NOT", "LIKE", "IN", "BETWEEN", "IS"})
        if (IsKeyword(token, keyword))
          return Fail("the word " + token.text + " where a value belongs");
      // Tested before the column search, so a bare word followed by '(' is refused even when a
      // column has that name.
      if (Peek(1).kind == Tok::Open)
        return Fail("a function (" + token.text + ")");
      [[fallthrough]];
    case Tok::Name:
      for (const std::string &column : columns)
        if (EqualNoCase(column, token.text)) {
          ++next;
          // What is quoted is the table's own spelling of the name, not the received one; the
          // received word only selects it.
          return quote(column);
        }
      return Fail("'" + token.text + "', not a column of the table");
    case Tok::Open: return Fail("a subquery or a list where a value belongs");
    default: return Fail(token.kind == Tok::End ? std::string("the clause ends where a value belongs")
                                                : "'" + token.text + "' where a value belongs");
    }
  }

  std::vector<cToken> tokens;
  size_t next = 0;
  // The reader borrows the columns, the quoting function and the value list, so all three must
  // outlive it.
  const std::vector<std::string> &columns;
  const std::function<std::string(std::string_view)> &quote;
  std::vector<cSqlValue> &values;
  std::string failure;
};

} // namespace

bool RebuildCategoryClause(std::string_view text, const std::vector<std::string> &columns,
                           const std::function<std::string(std::string_view)> &quote, cRebuiltClause &out,
                           std::string &why)
{
  out = {};
  why.clear();
  if (text.size() > kLongestClause) {
    why = "a clause longer than " + std::to_string(kLongestClause) + " characters";
    return false;
  }
  std::vector<cToken> tokens;
  if (!Tokenize(text, tokens, why))
    return false;
  cClauseReader reader(std::move(tokens), columns, quote, out.values);
  if (!reader.Read(out.sql, why)) {
    // The reader may have appended values before it failed; clearing them leaves the caller an
    // empty result.
    out = {};
    return false;
  }
  return true;
}
