// Splitting a Windows command line into the words a program's C runtime gives it as argv.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The words of `commandLine` as the Windows C runtime splits them: blanks and tabs separate words
// outside quotes. The first word (the program's name) ends at the first blank or tab outside
// quotes, and its quotes only group (no escapes). In the other words, 2n backslashes before a '"'
// give n backslashes and the quote opens or closes a quoted part, 2n + 1 give n backslashes and a
// literal '"', other backslashes stay as they are, and "" inside a quoted part is a literal '"'.
// Nothing else is special: ';', '|', '$', '`' and the like are ordinary characters.
// Without `firstIsProgram` (the parameters of a program named elsewhere) every word follows the
// rules of the later words.
std::vector<std::string> SplitWindowsCommandLine(std::string_view commandLine, bool firstIsProgram = true);

// The inverse for a word list: a command line that SplitWindowsCommandLine gives back as exactly
// these words. Nothing when it cannot be written: no words, an empty or quote-holding program
// name (its quotes only group), or a zero byte in a word.
std::optional<std::string> JoinWindowsCommandLine(const std::vector<std::string> &words);
