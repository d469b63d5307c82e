// Bounded string helpers for fixed text buffers, printf into text objects, and the file-exists test.
#pragma once

#include <cstddef>
#include <string>

// Copies the whole text when it is shorter than n, else its first n - 1 bytes and a terminating
// zero (never splitting a UTF-8 character); returns the destination. n must be at least 1.
char *StrCopyN(char *destination, const char *source, size_t n);
// Copies at most 259 bytes (a path buffer of 260) and terminates; returns the count copied.
size_t StrCopyPath(char *destination, const char *source);
// Copies at most n - 1 bytes and terminates; returns the count copied. n must be at least 1.
size_t StrCopyCount(char *destination, const char *source, size_t n);
// printf-formats into a text object, whatever its length; returns true.
bool FormatStdString(std::string &text, const char *format, ...) __attribute__((format(printf, 2, 3)));
// True when the path names an existing file that is not a folder.
bool FileExists(const std::string &path);
