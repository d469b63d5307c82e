// The Windows C runtime's splitting of a command line into argv words.
#include "CommandLineSplit.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

std::vector<std::string> SplitWindowsCommandLine(std::string_view line, bool firstIsProgram)
{
  std::vector<std::string> words;
  size_t i = 0;
  const size_t n = line.size();

  // The program's name: quotes group, nothing is escaped.
  while (i < n && IsBlank(line[i]))
    ++i;
  if (i >= n)
    return words;
  if (firstIsProgram) {
    std::string word;
    bool quoted = false;
    for (; i < n; ++i) {
      const char c = line[i];
      if (c == '"') {
        quoted = !quoted;
        continue;
      }
      if (!quoted && IsBlank(c))
        break;
      word += c;
    }
    words.push_back(std::move(word));
  }

  for (;;) {
    while (i < n && IsBlank(line[i]))
      ++i;
    if (i >= n)
      break;
    std::string word;
    bool quoted = false;
    while (i < n) {
      const char c = line[i];
      if (c == '\\') {
        size_t count = 0;
        while (i < n && line[i] == '\\') {
          ++count;
          ++i;
        }
        if (i < n && line[i] == '"') {
          word.append(count / 2, '\\');
          if (count % 2 == 1) {
            word += '"';
            ++i;
          }
          // An even count leaves the quote for the next round, where it opens or closes.
        } else {
          word.append(count, '\\');
        }
        continue;
      }
      if (c == '"') {
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          word += '"'; // "" inside quotes: a literal quote, still quoted
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      if (!quoted && IsBlank(c))
        break;
      word += c;
      ++i;
    }
    words.push_back(std::move(word));
  }
  return words;
}

std::optional<std::string> JoinWindowsCommandLine(const std::vector<std::string> &words)
{
  if (words.empty() || words[0].empty() || words[0].find('"') != std::string::npos)
    return std::nullopt;
  for (const std::string &w : words)
    if (w.find('\0') != std::string::npos)
      return std::nullopt;
  std::string line;
  const bool plainProgram = words[0].find_first_of(" \t") == std::string::npos;
  line = plainProgram ? words[0] : "\"" + words[0] + "\"";
  for (size_t k = 1; k < words.size(); ++k) {
    const std::string &w = words[k];
    line += ' ';
    if (!w.empty() && w.find_first_of(" \t\"") == std::string::npos) {
      line += w; // backslashes not before a quote stay as they are
      continue;
    }
    line += '"';
    size_t backslashes = 0;
    for (char c : w) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      // Backslashes before a quote are doubled, and the quote escaped.
      line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
      backslashes = 0;
      line += c;
    }
    line.append(2 * backslashes, '\\'); // before the closing quote
    line += '"';
  }
  return line;
}
