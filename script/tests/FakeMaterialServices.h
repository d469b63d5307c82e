// A stand-in for the material and texture services, with a texture folder of its own.
#pragma once

#include "MaterialServices.h"
#include "cColor3D.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

// Installs itself as the current material services while it lives and puts the earlier ones back
// on destruction, so nested instances must end in reverse order of creation. ReadTexFile turns a
// name into an id, records the pair in the table and sets the id on the material; TextureName
// answers from that table, without opening the files in the folder.
class cFakeMaterialServices : public cMaterialServices {
public:
  explicit cFakeMaterialServices(std::filesystem::path folder) : folder(std::move(folder))
  {
    std::filesystem::create_directories(this->folder);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // services are installed.
    std::ofstream(this->folder / "marble.tex") << "[TEXTURE]\nTEXNAME=marble.jpg\n";
    std::ofstream(this->folder / "empty.TEX") << "[TEXTURE]\nTEXNAME=\n";
    previous = SetMaterialServices(this);
  }
  ~cFakeMaterialServices() override { SetMaterialServices(previous); }

  // Not the program's 16-field form: enough fields to tell materials apart.
  std::string MaterialToString(const cColor3D &m) override
  {
    char text[160];
    std::snprintf(text, sizeof text, "%u|%u|%u|%u|%d|%g|%u|%u|%u|%u|%u|%u", m.r, m.g, m.b, m.a, m.GetTextureId(),
                  double(m.GetTexFactor()), m.Param(0), m.Param(1), m.Param(2), m.Param(3), m.Param(6), m.Param(7));
    return text;
  }
  bool MaterialFromString(cColor3D &m, std::string_view text) override
  {
    unsigned r = 0, g = 0, b = 0, a = 0;
    // Three numbers are enough: "10|20|30" is accepted, while "10|20" returns false and leaves m
    // unchanged.
    if (std::sscanf(std::string(text).c_str(), "%u|%u|%u|%u", &r, &g, &b, &a) < 3)
      return false;
    m.r = uint8_t(r);
    m.g = uint8_t(g);
    m.b = uint8_t(b);
    return true;
  }
  cColor3D FindMaterialPreset(std::string_view name, bool *found) override
  {
    cColor3D preset;
    *found = name == "white";
    if (*found)
      preset.r = preset.g = preset.b = 255;
    return preset;
  }
  void DumpMaterial(const cColor3D &) override { ++dumps; }
  bool ReadTexFile(cColor3D &m, std::string_view name, bool) override
  {
    const int id = TextureIdFromName(name);
    EnsureTextureBinding(id, name);
    m.SetTextureId(id);
    return true;
  }
  // The mask keeps 27 bits of the hash and the 1 added makes the range 1 to 134217728, so no name
  // gets id 0.
  int TextureIdFromName(std::string_view name) override { return int(std::hash<std::string_view>()(name) & 0x7FFFFFF) + 1; }
  // emplace keeps the first name recorded for an id; a later call with the same id changes
  // nothing.
  void EnsureTextureBinding(int id, std::string_view name) override { table.emplace(id, std::string(name)); }
  std::optional<std::string> TextureName(int id) override
  {
    auto found = table.find(id);
    if (found == table.end())
      return std::nullopt;
    return found->second;
  }
  std::string TextureFolder() override { return folder.string(); }

  std::filesystem::path folder;
  std::map<int, std::string> table;
  int dumps = 0;

private:
  cMaterialServices *previous = nullptr;
};
