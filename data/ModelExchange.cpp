// Model import and export through the model-exchange library.
#include "ModelExchange.h"
#include "AtomStream.h"
#include "FileAccess.h"

#include "DxfObjWriters.h"
#include "FileDialogs.h"
#include "MessageBox.h"
#include "MessageBoxes.h"
#include "PageMainWindow.h"
#include "TraceOutput.h"
#include "WinMenu.h"
#include "cAtomList.h"
#include "cAtomMulti3D.h"
#include "cColor3D.h"
#include "cMatrix3D.h"
#include "cMemArc.h"
#include "AtomStream.h"
#include "ProgressWait.h"

#include <assimp/DefaultLogger.hpp>
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/LogStream.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <signal.h>
#include <sys/wait.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr unsigned kReadFlags = 0x3210; // RemoveComponent, LimitBoneWeights, RemoveRedundantMaterials, FixInfacingNormals
// The export reads back the studio's own OBJ, whose faces are wound with their normals: without the
// guess at normals that point inward (it turns a surface round whose normals face its hollow side,
// a vault seen from below).
constexpr unsigned kExportReadFlags = kReadFlags & ~0x2000u;
constexpr int kRemovedComponents = 0x3C4; // cameras, lights, textures, animations, tangents and bitangents

// The library's messages, one trace line each.
class myStream : public Assimp::LogStream {
public:
  void write(const char *message) override { TracePrintf("%s\n", message); }
};

// The default logger with one stream for one import or export, killed at the end.
class cModelLog {
public:
  cModelLog()
  {
    Assimp::DefaultLogger::create("", Assimp::Logger::NORMAL, 0);
    Assimp::DefaultLogger::get()->attachStream(new myStream, 0);
  }
  ~cModelLog() { Assimp::DefaultLogger::kill(); }
  cModelLog(const cModelLog &) = delete;
  cModelLog &operator=(const cModelLog &) = delete;
};

float Clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
uint8_t Byte(float v) { return uint8_t(int(Clamp01(v) * 255)); }
float Luminance(const aiColor4D &c) { return 0.212f * c.r + 0.715f * c.g + 0.072f * c.b; }

bool Finite(const cMatrix3D &m)
{
  return std::all_of(std::begin(m.m), std::end(m.m), [](double v) { return std::isfinite(v); });
}

// False when the file cannot be opened (or is not a regular file: a FIFO or a device would block
// the open or never end); `why` then says so.
bool OpenTest(const std::string &path, std::string &why)
{
  std::ifstream test;
  if (mdlt::StatFile(path))
    test.open(path, std::ios::binary);
  if (test.is_open())
    return true;
  why = "it cannot be opened or is not a regular file";
  return false;
}

// The library's PLY reader runs on for ever past a header with no "end_header" line, and it takes
// any file that starts with "ply" whatever its name says. Such bytes never reach it.
constexpr size_t kPlyHeaderMost = size_t(1) << 20;

bool PlyHeaderWithoutEnd(const char *data, size_t size)
{
  size = std::min(size, kPlyHeaderMost);
  size_t at = 0;
  if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
    at = 3;
  while (at < size && std::isspace(static_cast<unsigned char>(data[at])))
    ++at;
  if (size - at < 3 || std::tolower(static_cast<unsigned char>(data[at])) != 'p' ||
      std::tolower(static_cast<unsigned char>(data[at + 1])) != 'l' ||
      std::tolower(static_cast<unsigned char>(data[at + 2])) != 'y')
    return false;
  // A line whose first word is "end_header" ends the header.
  static const char kEnd[] = "end_header";
  const size_t endSize = sizeof kEnd - 1;
  while (at < size) {
    while (at < size && (data[at] == ' ' || data[at] == '\t'))
      ++at;
    if (size - at >= endSize && std::memcmp(data + at, kEnd, endSize) == 0 &&
        (size - at == endSize || std::isspace(static_cast<unsigned char>(data[at + endSize]))))
      return false;
    const void *eol = std::memchr(data + at, '\n', size - at);
    if (!eol)
      break;
    at = static_cast<const char *>(eol) - data + 1;
  }
  return true;
}

// The library's OFF reader reads outside its arrays on some broken files (a face of no corners
// followed by a line that is no number was seen). An OFF file is read here first and goes on only
// when every vertex line holds three numbers and every face line its corners, each an index of
// one of the vertices.
// Whether the first word that is no comment ends in "OFF" (the OFF file kinds).
bool StartsAsOff(const char *data, size_t size)
{
  size_t at = 0;
  for (;;) {
    while (at < size && std::isspace(static_cast<unsigned char>(data[at])))
      ++at;
    if (at < size && data[at] == '#') {
      const void *eol = std::memchr(data + at, '\n', size - at);
      if (!eol)
        return false;
      at = static_cast<const char *>(eol) - data + 1;
      continue;
    }
    break;
  }
  size_t end = at;
  while (end < size && !std::isspace(static_cast<unsigned char>(data[end])) && data[end] != '#')
    ++end;
  return end - at >= 3 && std::toupper(static_cast<unsigned char>(data[end - 3])) == 'O' &&
         std::toupper(static_cast<unsigned char>(data[end - 2])) == 'F' &&
         std::toupper(static_cast<unsigned char>(data[end - 1])) == 'F';
}

// `offByName`: the file's name or the caller's hint says OFF, so the library reads it as OFF even
// without its "OFF" keyword (the counts then stand on the first line).
bool OffFileIsBroken(const char *data, size_t size, bool offByName)
{
  size_t at = 0;
  // The next line that holds anything but a comment, as its words.
  auto nextLine = [&](std::vector<std::string> &words) {
    while (at < size) {
      const char *eol = static_cast<const char *>(std::memchr(data + at, '\n', size - at));
      const size_t end = eol ? size_t(eol - data) : size;
      std::string line(data + at, end - at);
      at = eol ? end + 1 : size;
      if (const size_t hash = line.find('#'); hash != std::string::npos)
        line.resize(hash);
      words.clear();
      size_t i = 0;
      while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
          ++i;
        size_t j = i;
        while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j])))
          ++j;
        if (j > i)
          words.emplace_back(line, i, j - i);
        i = j;
      }
      if (!words.empty())
        return true;
    }
    return false;
  };
  auto number = [](const std::string &w, double &v) {
    char *end = nullptr;
    v = std::strtod(w.c_str(), &end);
    return end && *end == '\0' && std::isfinite(v);
  };
  auto whole = [](const std::string &w, long long &v) {
    char *end = nullptr;
    errno = 0;
    v = std::strtoll(w.c_str(), &end, 10);
    return end && *end == '\0' && errno == 0;
  };
  std::vector<std::string> words;
  if (!nextLine(words))
    return false;
  std::string head = words[0];
  for (char &c : head)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (head.size() >= 3 && head.compare(head.size() - 3, 3, "OFF") == 0) {
    words.erase(words.begin());
    if (words.empty() && !nextLine(words))
      return true;
  } else if (!offByName) {
    return false; // not an OFF file
  }
  long long vertices = 0, faces = 0;
  if (words.size() < 2 || !whole(words[0], vertices) || !whole(words[1], faces) || vertices < 0 || faces < 0 ||
      vertices > (1LL << 26) || faces > (1LL << 26))
    return true;
  double v = 0;
  for (long long i = 0; i < vertices; ++i)
    if (!nextLine(words) || words.size() < 3 || !number(words[0], v) || !number(words[1], v) || !number(words[2], v))
      return true;
  for (long long i = 0; i < faces; ++i) {
    long long corners = 0, index = 0;
    if (!nextLine(words) || !whole(words[0], corners) || corners < 1 || corners > 65535 ||
        static_cast<long long>(words.size()) < corners + 1)
      return true;
    for (long long k = 1; k <= corners; ++k)
      if (!whole(words[size_t(k)], index) || index < 0 || index >= vertices)
        return true;
  }
  return false;
}

bool RefuseBrokenModelBytes(const char *data, size_t size, const std::string &shown, bool offByName)
{
  if (PlyHeaderWithoutEnd(data, size)) {
    TracePrintf("Model import: %s: a PLY header without \"end_header\", not read\n", shown.c_str());
    return true;
  }
  if (OffFileIsBroken(data, size, offByName)) {
    TracePrintf("Model import: %s: an OFF file with a broken vertex or face line, not read\n", shown.c_str());
    return true;
  }
  return false;
}

// The conversion's result: the group, or its only element, or null.
cAtom *ResultOf(cAtomList *group)
{
  if (group->Count() >= 2)
    return group;
  cAtom *only = group->TakeAll();
  delete group;
  return only;
}

// A private folder of its own in the temporary folder, removed with the object.
class cPrivateFolder {
public:
  cPrivateFolder()
  {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/modelith-export-XXXXXX";
    if (char *made = ::mkdtemp(pattern.data()))
      path = made; // mkdtemp makes it with mode 0700
  }
  ~cPrivateFolder()
  {
    std::error_code ignored;
    if (!path.empty())
      fs::remove_all(path, ignored);
  }
  cPrivateFolder(const cPrivateFolder &) = delete;
  cPrivateFolder &operator=(const cPrivateFolder &) = delete;
  fs::path path;
};

// Moves a finished file over `target` (a rename, or a copy beside the target renamed over it).
bool PutInPlace(const fs::path &from, const fs::path &target)
{
  std::error_code error;
  fs::rename(from, target, error);
  if (!error)
    return true;
  const fs::path beside = target.string() + ".part";
  fs::copy_file(from, beside, fs::copy_options::overwrite_existing, error);
  if (!error)
    fs::rename(beside, target, error);
  if (error) {
    fs::remove(beside, error);
    return false;
  }
  return true;
}

} // namespace

void LogModelInfo(const char *format, ...)
{
  char text[260];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (Assimp::DefaultLogger::isNullLogger())
    return;
  Assimp::DefaultLogger::get()->info(text);
}

// =============================================================================================
// Import
// =============================================================================================

cAtom *ImportModelFile(const std::string &path, std::string *error)
{
  Assimp::Importer importer;
  cModelLog log;
  LogModelInfo("* Start import process *");
  return ReadModelScene(importer, path, error);
}

static cAtom *ConvertScene(Assimp::Importer &importer, const aiScene *scene, const std::string &shown)
{
  if (!scene || !scene->mRootNode) {
    LogModelInfo("%s", importer.GetErrorString());
    return nullptr;
  }
  auto *group = new cAtomList;
  group->modified = true;
  ConvertModelScene(cMatrix3D{}, scene, scene->mRootNode, *group);
  LogModelInfo("Import of scene %s succeeded.", shown.c_str());
  return ResultOf(group);
}

namespace {

// The library's readers are not all safe on hostile files (crashes were found in several, and a
// glTF file of 1.6 KB whose nodes share children expands to millions of them): a child process
// reads the file and converts it, bounded in address space and time, and hands the elements back
// in the element archive format, which this process reads with its own checked reader. The model
// is read once, in the child. Meanwhile the studio keeps painting, with a progress box and Cancel.
// Files get two minutes (large models); bytes in memory, small by nature, ten seconds.
constexpr int kFileReadSeconds = 120, kMemoryReadSeconds = 10;
constexpr int kChildConverted = 0, kChildNothing = 2, kChildOutOfMemory = 3; // the child's exit codes

// The child's address space beyond what it holds at the fork: half the machine's memory, at most
// 4 GiB.
uint64_t ChildMemoryBudget()
{
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  const uint64_t physical = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : (uint64_t(8) << 30);
  return std::min<uint64_t>(physical / 2, uint64_t(4) << 30);
}

// The process's virtual size now (the first field of /proc/self/statm, in pages); 0 when unknown.
uint64_t VirtualSize()
{
  std::FILE *statm = std::fopen("/proc/self/statm", "r");
  if (!statm)
    return 0;
  unsigned long long pages = 0;
  const int read = std::fscanf(statm, "%llu", &pages);
  std::fclose(statm);
  return read == 1 ? pages * uint64_t(sysconf(_SC_PAGESIZE)) : 0;
}

void WriteAllTo(int fd, const char *bytes, size_t count)
{
  while (count > 0) {
    const ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    bytes += n;
    count -= size_t(n);
  }
}

// AddressSanitizer reserves terabytes of shadow memory up front and maps more as it goes: an
// address-space limit would end a checked child at its first allocation, so it keeps only the
// time limit there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kModelChildAddressChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kModelChildAddressChecked = true;
#else
constexpr bool kModelChildAddressChecked = false;
#endif
#else
constexpr bool kModelChildAddressChecked = false;
#endif

// In the child: reads and converts, writes the archive (or the library's message) to `fd`, and
// exits with its code. Nothing of the parent's runs there afterwards (_exit).
[[noreturn]] void ConvertInChild(const std::function<cAtom *(std::string &)> &readAndConvert, int fd, int seconds,
                                uint64_t budget)
{
  const uint64_t held = VirtualSize();
  rlimit memory{};
  memory.rlim_cur = memory.rlim_max = rlim_t(held + budget);
  if (held > 0 && !kModelChildAddressChecked)
    setrlimit(RLIMIT_AS, &memory);
  rlimit cpu{};
  cpu.rlim_cur = cpu.rlim_max = rlim_t(seconds + 1);
  setrlimit(RLIMIT_CPU, &cpu);
  int code = kChildNothing;
  try {
    std::string message;
    std::unique_ptr<cAtom> element(readAndConvert(message));
    cMemArc arc;
    if (element && element->Save(arc) && arc.WriteValue<int32_t>(0)) {
      WriteAllTo(fd, reinterpret_cast<const char *>(arc.Data()), arc.Size());
      code = kChildConverted;
    } else {
      if (message.find("bad_alloc") != std::string::npos)
        code = kChildOutOfMemory;
      WriteAllTo(fd, message.data(), message.size());
    }
  } catch (const std::bad_alloc &) {
    code = kChildOutOfMemory;
  } catch (...) {
    code = kChildNothing;
  }
  close(fd);
  _exit(code);
}

// Reads in a bounded child and answers the element (null with `why` otherwise). Without a child
// (fork refused) it reads here, as before the child existed.
cAtom *ReadInChild(const std::function<cAtom *(std::string &)> &readAndConvert, const std::string &shown, int seconds,
                   std::string &why, uint64_t budget = 0)
{
  if (budget == 0)
    budget = ChildMemoryBudget();
  int channel[2];
  if (pipe2(channel, O_CLOEXEC) != 0) {
    std::string message;
    cAtom *element = readAndConvert(message);
    if (!element)
      why = message.empty() ? "the model library read nothing from it" : message;
    return element;
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(channel[0]);
    ConvertInChild(readAndConvert, channel[1], seconds, budget);
  }
  close(channel[1]);
  if (pid < 0) {
    close(channel[0]);
    std::string message;
    cAtom *element = readAndConvert(message);
    if (!element)
      why = message.empty() ? "the model library read nothing from it" : message;
    return element;
  }
  fcntl(channel[0], F_SETFL, fcntl(channel[0], F_GETFL) | O_NONBLOCK);
  std::string bytes;
  bool ended = false, timedOut = false;
  int status = 0;
  const auto start = std::chrono::steady_clock::now();
  const auto finished = [&] {
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(channel[0], buffer, sizeof buffer);
      if (n > 0) {
        bytes.append(buffer, size_t(n));
        continue;
      }
      if (n < 0 && errno == EINTR)
        continue;
      break; // nothing now (EAGAIN) or the child closed its end
    }
    if (!ended && waitpid(pid, &status, WNOHANG) == pid)
      ended = true;
    if (!ended && std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) {
      timedOut = true;
      return true;
    }
    return ended;
  };
  const bool waited = WaitWithProgress("Reading " + fs::path(shown).filename().string() + "...", finished);
  if (!ended) {
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (ended)
    finished(); // what the child wrote last
  close(channel[0]);
  if (!waited && !timedOut) {
    why = "the import was cancelled";
    return nullptr;
  }
  if (timedOut) {
    why = "the model library did not finish reading it in " + std::to_string(seconds) + " s";
    return nullptr;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kChildConverted) {
    cMemArc arc(reinterpret_cast<const unsigned char *>(bytes.data()), uint32_t(std::min<size_t>(bytes.size(), UINT32_MAX)));
    mdlt::cMessageBoxHold quiet; // the reader's reports become the reason
    cAtomReadReasons stream;
    if (cAtom *element = ReadAtom(arc, nullptr))
      return element;
    why = "its converted elements could not be read back";
    const std::string reason = stream.Any() ? stream.First() : quiet.Held().empty() ? std::string() : quiet.Held().front().text;
    if (!reason.empty())
      why += " (" + reason + ")";
    return nullptr;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kChildOutOfMemory) {
    why = "reading it needs more than " + std::to_string(budget >> 20) + " MB of memory";
    return nullptr;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kChildNothing) {
    why = bytes.empty() ? std::string("the model library read nothing from it") : "the model library says: " + bytes;
    return nullptr;
  }
  why = WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)
            ? "the model library did not finish reading it in time"
            : "the model library failed on it (it may be damaged or hostile)";
  return nullptr;
}

void SayRefused(const std::string &shown, const std::string &why, std::string *error)
{
  const std::string text = "The model " + shown + " was not imported: " + why + ".";
  TracePrintf("Model import: %s\n", text.c_str());
  if (error)
    *error = text;
}

} // namespace

cAtom *ReadModelScene(Assimp::Importer &importer, const std::string &path, std::string *error)
{
  std::string why;
  if (!OpenTest(path, why)) {
    SayRefused(path, why, error);
    return nullptr;
  }
  {
    // The head decides; only an OFF file, whose every line is checked, is read on to its end
    // (up to a gigabyte).
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes(kPlyHeaderMost);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    size_t got = size_t(in.gcount());
    std::string extension = fs::path(path).extension().string();
    for (char &c : extension)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool offByName = extension == ".off";
    if (in && (offByName || StartsAsOff(bytes.data(), got)))
      while (in && got < (size_t(1) << 30)) {
        if (got == bytes.size())
          bytes.resize(bytes.size() * 2);
        in.read(bytes.data() + got, std::streamsize(bytes.size() - got));
        got += size_t(in.gcount());
      }
    if (RefuseBrokenModelBytes(bytes.data(), got, path, offByName)) {
      SayRefused(path, "its header or its vertex and face lines are broken", error);
      return nullptr;
    }
  }
  importer.SetPropertyInteger("PP_RVC_FLAGS", kRemovedComponents);
  cAtom *element = ReadInChild(
      [&](std::string &message) -> cAtom * {
        const aiScene *scene = importer.ReadFile(path, kReadFlags);
        if (!scene)
          message = importer.GetErrorString();
        return ConvertScene(importer, scene, path);
      },
      path, kFileReadSeconds, why);
  if (!element)
    SayRefused(path, why, error);
  return element;
}

cAtom *ReadModelSceneFromMemory(const void *data, size_t size, const char *hint, std::string *error,
                                uint64_t memoryBudget)
{
  const bool offByName = hint && strcasecmp(hint, "off") == 0;
  if (RefuseBrokenModelBytes(static_cast<const char *>(data), size, "(memory)", offByName)) {
    SayRefused("(memory)", "its header or its vertex and face lines are broken", error);
    return nullptr;
  }
  Assimp::Importer importer;
  importer.SetPropertyInteger("PP_RVC_FLAGS", kRemovedComponents);
  std::string why;
  cAtom *element = ReadInChild(
      [&](std::string &message) -> cAtom * {
        const aiScene *scene = importer.ReadFileFromMemory(data, size, kReadFlags, hint);
        if (!scene)
          message = importer.GetErrorString();
        return ConvertScene(importer, scene, "(memory)");
      },
      "(memory)", kMemoryReadSeconds, why, memoryBudget);
  if (!element)
    SayRefused("(memory)", why, error);
  return element;
}

void ModelMaterial(const aiMaterial *material, cColor3D &colour)
{
  colour = cColor3D{};
  colour.r = colour.g = colour.b = 204;
  colour.a = 255;
  colour.SetTexFactor(1.0f);
  if (!material)
    return;
  aiColor4D c;
  if (material->Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS) {
    colour.r = Byte(c.r);
    colour.g = Byte(c.g);
    colour.b = Byte(c.b);
    colour.a = 255;
  }
  if (material->Get(AI_MATKEY_COLOR_SPECULAR, c) == AI_SUCCESS)
    colour.SetSpecular(Clamp01(Luminance(c)));
  float shininess = 0, percent = 0;
  float value = 0.3f;
  if (material->Get(AI_MATKEY_SHININESS, shininess) == AI_SUCCESS)
    value = material->Get(AI_MATKEY_SHININESS_STRENGTH, percent) == AI_SUCCESS ? shininess * percent : shininess;
  if (value > 1)
    value /= 80; // the OBJ writer's "Ns" scale
  colour.SetShininess(Clamp01(value));
  if (material->Get(AI_MATKEY_COLOR_TRANSPARENT, c) == AI_SUCCESS)
    colour.SetTransmit(Clamp01(Luminance(c)));
}

namespace {

bool FinitePoint(const aiVector3D &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The faces of one mesh into the node element (created on the first face added).
void AddMeshFaces(const aiScene *scene, const aiMesh *mesh, const cMatrix3D &transform, cAtomMulti3D *&element)
{
  if (mesh->mMaterialIndex >= scene->mNumMaterials && scene->mNumMaterials) {
    TracePrintf("Model import: a mesh with the material %u of %u skipped\n", mesh->mMaterialIndex,
                scene->mNumMaterials);
    return;
  }
  if (!mesh->mVertices || !mesh->mFaces)
    return;
  const aiVector3D *uv = mesh->mTextureCoords[0];
  int64_t refused = 0;
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    const aiFace &face = mesh->mFaces[f];
    if (face.mNumIndices < 3 || !face.mIndices)
      continue;
    bool usable = true;
    for (unsigned i = 0; i < face.mNumIndices && usable; ++i)
      usable = face.mIndices[i] < mesh->mNumVertices && FinitePoint(mesh->mVertices[face.mIndices[i]]);
    if (!usable) {
      ++refused;
      continue;
    }
    if (!element) {
      element = new cAtomMulti3D;
      element->Transform3D(transform);
      ModelMaterial(scene->mNumMaterials ? scene->mMaterials[mesh->mMaterialIndex] : nullptr, element->material);
    }
    cMultiFace3D record;
    record.kind = face.mNumIndices == 3 ? kFaceTriangles : face.mNumIndices == 4 ? kFaceQuads : kFacePolygon;
    const size_t first = element->vertices.size();
    for (unsigned i = 0; i < face.mNumIndices; ++i) {
      const unsigned k = face.mIndices[i];
      cMultiVertex3D v;
      v.x = mesh->mVertices[k].x;
      v.y = mesh->mVertices[k].y;
      v.z = mesh->mVertices[k].z;
      if (mesh->mNormals && FinitePoint(mesh->mNormals[k])) {
        v.nx = mesh->mNormals[k].x;
        v.ny = mesh->mNormals[k].y;
        v.nz = mesh->mNormals[k].z;
      } else {
        v.nx = 0, v.ny = 1, v.nz = 0;
      }
      if (uv && FinitePoint(uv[k])) {
        v.u = uv[k].x;
        v.v = uv[k].y;
      }
      record.indices.push_back(int32_t(element->vertices.size()));
      element->vertices.push_back(v);
    }
    if (!mesh->mNormals) {
      const cMultiVertex3D &a = element->vertices[first], &b = element->vertices[first + 1],
                           &c = element->vertices[first + 2];
      cVector3D n{(b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y),
                  (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z),
                  (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)};
      const double length = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
      if (length > 1.0 / 8388608.0 && std::isfinite(length))
        n = {float(n.x / length), float(n.y / length), float(n.z / length)};
      else
        n = {0.57735f, 0.57735f, 0.57735f};
      for (size_t i = first; i < element->vertices.size(); ++i) {
        element->vertices[i].nx = n.x;
        element->vertices[i].ny = n.y;
        element->vertices[i].nz = n.z;
      }
    }
    element->AddFace(record);
  }
  if (refused)
    TracePrintf("Model import: %lld faces with an index outside their mesh or a point that is no number skipped\n",
                static_cast<long long>(refused));
}

} // namespace

void ConvertModelScene(const cMatrix3D &parent, const aiScene *scene, const aiNode *root, cAtomList &group)
{
  struct Step {
    const aiNode *node;
    cMatrix3D parent;
  };
  std::vector<Step> stack{{root, parent}};
  while (!stack.empty()) {
    Step step = stack.back();
    stack.pop_back();
    const aiNode *node = step.node;
    if (!node)
      continue;
    // The node's matrix (translation in its last column) in the row-vector form, applied first.
    cMatrix3D own;
    const aiMatrix4x4 &t = node->mTransformation;
    const float *rows[4] = {t[0], t[1], t[2], t[3]};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        own.m[c * 4 + r] = rows[r][c];
    Matrix3DMultiply(own, step.parent);
    if (!Finite(own)) {
      TracePrintf("Model import: node %s with a transform that is not finite refused\n", node->mName.C_Str());
      continue;
    }
    cAtomMulti3D *element = nullptr;
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
      const unsigned index = node->mMeshes ? node->mMeshes[i] : scene->mNumMeshes;
      if (index >= scene->mNumMeshes || !scene->mMeshes[index]) {
        TracePrintf("Model import: node %s names the mesh %u of %u\n", node->mName.C_Str(), index, scene->mNumMeshes);
        continue;
      }
      AddMeshFaces(scene, scene->mMeshes[index], own, element);
    }
    if (element) {
      group.Prepend(element);
      group.modified = true;
    }
    if (node->mChildren)
      for (unsigned i = node->mNumChildren; i-- > 0;)
        stack.push_back({node->mChildren[i], own});
  }
}

// =============================================================================================
// Export
// =============================================================================================

std::string ReplaceExtension(const std::string &path, const std::string &extension)
{
  const size_t slash = path.find_last_of("/\\");
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && dot >= start)
    return path.substr(0, dot) + extension;
  return path + extension;
}

bool ExportModelFile(cAtom *element, int formatIndex, const std::string &target)
{
  Assimp::Exporter exporter;
  const aiExportFormatDesc *format =
      formatIndex >= 0 ? exporter.GetExportFormatDescription(size_t(formatIndex)) : nullptr;
  if (!format) {
    myErrorMsg("Export failed: no export format %d", formatIndex);
    return false;
  }
  cPrivateFolder folder;
  if (folder.path.empty()) {
    myErrorMsg("Export failed: no temporary folder");
    return false;
  }
  const std::string obj = (folder.path / "EXPORT.OBJ").string(), mtl = (folder.path / "EXPORT.MTL").string();
  if (!ExportObj(obj, mtl, element)) {
    myErrorMsg("Export failed: cannot write %s", obj.c_str());
    return false;
  }
  Assimp::Importer importer;
  cModelLog log;
  LogModelInfo("* Start import process *");
  std::string why;
  if (!OpenTest(obj, why)) {
    myErrorMsg("Export failed: cannot read back %s", obj.c_str());
    return false;
  }
  importer.SetPropertyInteger("PP_RVC_FLAGS", kRemovedComponents);
  const aiScene *scene = importer.ReadFile(obj, kExportReadFlags);
  if (!scene) {
    LogModelInfo("%s", importer.GetErrorString());
    myErrorMsg("Export failed: %s", importer.GetErrorString());
    return false;
  }
  if (!scene->mNumMeshes) {
    myErrorMsg("Export failed: no geometry to export");
    return false;
  }
  // The exporter writes into a folder of its own; only a complete result replaces the target
  // (with the files it writes beside it, such as a binary buffer or a material file).
  const fs::path out = folder.path / "out";
  std::error_code error;
  fs::create_directory(out, error);
  const fs::path targetPath(target);
  const fs::path written = out / targetPath.filename();
  if (error || exporter.Export(scene, format->id, written.string()) != aiReturn_SUCCESS || !fs::exists(written)) {
    myErrorMsg("Export failed: %s", exporter.GetErrorString());
    return false;
  }
  const fs::path targetFolder = targetPath.has_parent_path() ? targetPath.parent_path() : fs::path(".");
  for (const auto &entry : fs::directory_iterator(out, error))
    if (entry.path() != written && !PutInPlace(entry.path(), targetFolder / entry.path().filename())) {
      myErrorMsg("Export failed: cannot write %s", (targetFolder / entry.path().filename()).c_str());
      return false;
    }
  if (!PutInPlace(written, targetPath)) {
    myErrorMsg("Export failed: cannot write %s", target.c_str());
    return false;
  }
  return true;
}

bool ExportWithDialog(HWND parent, cAtom *element)
{
  cDlgChooseEXPORT dialog;
  cPageMainWindow *main = PageMainWindow();
  const HWND mainWindow = main ? main->MainWindow() : nullptr;
  if (mainWindow)
    dialog.title = MenuDialogTitle(GetMenu(mainWindow), 40286, " / ");
  if (!dialog.DoSave(parent))
    return false;
  dialog.SaveLastDir();
  const std::string path = dialog.path.substr(0, 259);
  cWaitCursor wait;
  switch (dialog.filterIndex) {
  case 1:
  case 2: {
    // The own writers: a failure is said (the old files stay as they were, no partial file).
    std::string error;
    const bool written = dialog.filterIndex == 1
                             ? ExportObj(ReplaceExtension(path, ".obj"), ReplaceExtension(path, ".mtl"), element, &error)
                             : ExportDxf3D(ReplaceExtension(path, ".dxf"), element, &error);
    if (!written)
      myErrorMsg("Export failed: %s", error.empty() ? "the file could not be written" : error.c_str());
    return written;
  }
  default: return ExportModelFile(element, dialog.filterIndex - 3, path);
  }
}
