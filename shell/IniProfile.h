// INI files on disk with the Windows profile functions' semantics: a parse cache per file and atomic, locked writes.
#pragma once

#include "IniDocument.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mdlt::ini {

// Paths here are real '/' paths; where a name of the Windows program lives is decided by
// IniLocation. Files hold Windows-1252 text (a file that starts with a UTF-8 byte-order mark
// is read and written as UTF-8); memory holds UTF-8.
//
// Reads go through a process-wide cache of parsed files, checked against the file's stamp
// (device, inode, size, modification time in nanoseconds) at every read. A file modified
// within the last two seconds of its load is compared byte for byte instead, since file
// times can be coarser than two quick writes. A missing or unreadable file reads as empty.

std::optional<std::string> ProfileGetString(const std::string &path, std::string_view section, std::string_view key);
std::vector<std::string> ProfileSectionNames(const std::string &path);
std::vector<std::string> ProfileKeyNames(const std::string &path, std::string_view section);
std::optional<std::vector<std::string>> ProfileGetSection(const std::string &path, std::string_view section);

// One read-modify-write: under the writers' lock of `writePath`, the current text of
// `readPath` (normally the same file) is parsed, `change` edits it and answers whether it
// changed anything, and a changed document replaces `writePath` atomically. True when nothing
// needed writing or the write succeeded; false (with `error`) when the file could not be
// written or `readPath` exists but cannot be read (it is then not ours to overwrite). A document
// the user saves under a name of his choice (not a settings file several processes write) is
// edited without the lock (`locked` false): the lock's hidden companion file would stay beside it.
bool ProfileEdit(const std::string &readPath, const std::string &writePath,
                 const std::function<bool(IniDocument &)> &change, std::string *error = nullptr, bool locked = true);

// Drops the cached parse of `path` (the profile functions' flush); the next read reloads it.
void ProfileForget(const std::string &path);

// Text of a file as stored bytes, and back (the encoding rules above).
std::string DecodeIniBytes(std::string_view bytes, bool *utf8 = nullptr);
std::string EncodeIniText(std::string_view text, bool utf8);

} // namespace mdlt::ini
