// Where the programs' sockets live: the per-user runtime folder and the socket file of each server name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mdlt {

// The folder holding every socket of this user's Modelith programs: $XDG_RUNTIME_DIR/modelith,
// or /tmp/modelith-<uid> when the runtime folder is not set. The folder is created (mode 0700)
// when missing. A folder that is a symbolic link, belongs to another user, or is open to the
// group or to others is refused (std::nullopt, `error` says why): a socket in it could be
// replaced or watched by someone else.
std::optional<std::filesystem::path> IpcRuntimeFolder(std::string *error = nullptr);

// The file name standing for a server name (a pipe name or a window class such as
// "ModelithTracer", "MODELITH-3D-V50", "Modelith photon renderer"). ASCII letters, digits and
// '-' are kept; every other byte becomes '_' and two upper-case hex digits ("_20" for a blank),
// so two different names never share a file and no name can reach outside the folder.
// An empty name gives an empty file name.
std::string IpcSocketFileName(std::string_view serverName);

// The socket path of a server name in the runtime folder; std::nullopt when the folder is
// refused, the name is empty, or the path is too long for a socket address.
std::optional<std::filesystem::path> IpcSocketPath(std::string_view serverName, std::string *error = nullptr);

} // namespace mdlt
