// How the 3D view gives materials to its elements: the modeless material dialog (40026) and its
// requests (WM_USER+102), the default 3D material and "defclr3d.tex", the refresh of the texture
// descriptions (32785), and the page's ground and sky with the settings that remember their
// materials (40166, 40167, 40238, 40239).
#include "View3DMaterials.h"
#include "View3DShapes.h"

#include "cView3D.h"

#include "AtomTypes.h"
#include "MessageBoxes.h"
#include "ObjectTargetDialog.h"
#include "PageDialogs.h"
#include "PageMainWindow.h"
#include "Paths.h"
#include "TexFile.h"
#include "TraceOutput.h"
#include "WinWindow.h"
#include "cAtomList.h"
#include "cColor3D.h"
#include "cRegistry.h"
#include "cStockTexture.h"
#include "cTextureBind.h"
#include "cWin.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// The command ids answered here. IsMaterialCommand3D and RunMaterialCommand3D each list all six,
// so a new command needs a case in both.
constexpr int kMaterialDialogCommand = 40026, kRefreshTexCommand = 32785, kGroundCommand = 40166,
              kGroundMaterialCommand = 40167, kSkyCommand = 40238, kSkyMaterialCommand = 40239;
// Carries a cColor3D pointer in lParam and the mode in wParam; the answer is 1 or 0.
constexpr UINT MaterialRequest = WM_USER + 102;
// "Confirmer l'application de la texture choisie à tous les composants ..." and "Il n'y a pas
// d'objet sélectionné. Voulez-vous utiliser ces paramètres de colorisation par défaut ?"
constexpr int kReplaceTextureQuestion = 40081, kDefaultMaterialQuestion = 40075;

// The setting is stored as an 8-byte double, the size WriteDouble writes, and narrowed to float
// after the read. A failed read, an infinity or a NaN gives `fallback`, so callers get no such
// stored value; the range is left to them.
float ReadFloatSetting(const char *name, float fallback)
{
  double value = 0;
  if (!RegReadBinary(name, &value, 8) || !std::isfinite(value))
    return fallback;
  return float(value);
}

// The 4-byte counterpart of WriteInt. The result of the read is tested rather than the value, so a
// stored 0 is kept and does not turn into `fallback`.
int32_t ReadIntSetting(const char *name, int32_t fallback)
{
  int32_t value = 0;
  return RegReadBinary(name, &value, 4) ? value : fallback;
}

void WriteDouble(const char *name, double value) { RegWriteBinary(name, &value, 8); }
void WriteInt(const char *name, int32_t value) { RegWriteBinary(name, &value, 4); }

// A reflection 0..1 as the material's byte (clamped first: the setting may hold anything).
uint8_t ReflectionByte(float reflection)
{
  // A NaN would pass through std::clamp unchanged, and converting it to an integer is undefined,
  // so it is caught first.
  if (!std::isfinite(reflection))
    return 0;
  // The fraction is cut off, not rounded: 0.5 gives 127.5 and so 127, and 255 needs a full 1.0.
  return uint8_t(std::clamp(reflection, 0.0f, 1.0f) * 255.0f);
}

// The shown top-level windows made for `owner` (its modeless dialogs: the window layer gives them
// the main window as their system owner, so the creator's record tells), hidden; answered so that
// they can be shown again (those hidden before stay so).
std::vector<HWND> HideShownOwnedWindows(HWND owner)
{
  std::vector<HWND> found;
  if (!owner)
    return found;
  for (HWND window : GetTopLevelWindows())
    if (const cWin *object = WinMapFind(window); object && object->hParent == owner && IsWindowVisible(window))
      found.push_back(window);
  // Hiding waits until the list is complete, so every window in it was visible at the start and
  // the caller can show exactly these again.
  for (HWND window : found)
    ShowWindow(window, SW_HIDE);
  return found;
}

// Unlinking hands the element back to this function, which then deletes it. An element that is not
// in the auxiliary list is left alone, since something else may own it.
void RemoveScenery(cView3D &view, cAtom *element)
{
  if (view.AuxList().Unlink(element))
    delete element;
  view.SetDocModified(true);
  view.Redraw();
}

} // namespace

// =============================================================================================
// Walks of the lists
// =============================================================================================

bool FindFirstMaterial(cColor3D &destination, cAtomList &group, bool markedOnly)
{
  for (cAtom *e = group.First(); e; e = e->next) {
    // A group's own selection number is not looked at. When nothing inside it qualifies, the walk
    // goes on with the group's next sibling.
    if (e->IsList()) {
      if (FindFirstMaterial(destination, *static_cast<cAtomList *>(e), markedOnly))
        return true;
      continue;
    }
    // A marked element has a negative number and so counts in both modes: -3 is accepted either
    // way, 4 just when `markedOnly` is false, 0 in neither.
    const bool counts = markedOnly ? e->selectionNumber < 0 : e->selectionNumber != 0;
    if (!counts)
      continue;
    // A qualifying element without a material does not end the search; the next one is tried.
    // `destination` stays untouched until a material is found.
    if (const cColor3D *material = e->GetColor()) {
      destination.CopyFrom(material);
      return true;
    }
  }
  return false;
}

int ApplyMaterialToMarked(const cColor3D &material, cAtomList &group)
{
  int count = 0;
  for (cAtom *e = group.First(); e; e = e->next) {
    // The count covers the elements inside groups; the group itself gets no material here, even
    // when it is marked.
    if (e->IsList()) {
      count += ApplyMaterialToMarked(material, *static_cast<cAtomList *>(e));
    } else if (e->selectionNumber < 0) {
      e->SetColor(&material, 0);
      ++count;
    }
  }
  return count;
}

// Selection plays no part in this walk: the texture alone decides. `counter` is added to and not
// reset, so the caller sets its starting value and one total runs through the recursion.
void ApplyMaterialByTexture(cAtomList &group, int textureId, const cColor3D &material, int &counter)
{
  for (cAtom *e = group.First(); e; e = e->next) {
    if (e->IsList()) {
      ApplyMaterialByTexture(*static_cast<cAtomList *>(e), textureId, material, counter);
      continue;
    }
    const cColor3D *own = e->GetColor();
    if (own && own->GetTextureId() == textureId) {
      e->SetColor(&material, 0);
      ++counter;
    }
  }
}

void RefreshTexDefinitions(cAtomList &group, int depth)
{
  // Each slot's description doubles as a cache whose texture id tells its state: 0 not read yet,
  // the texture's own id read, -1 unreadable. Setting all to 0 at the outermost call forces new
  // reads; doing it at deeper levels would discard what this refresh has already read.
  if (depth == 0)
    for (auto &[id, binding] : StockTexture().slots)
      if (binding)
        binding->description.SetTextureId(0);
  for (cAtom *e = group.First(); e; e = e->next) {
    // The selection is tested at the top level alone. An unselected group is skipped whole, while
    // a selected one is entered with depth 1, where every member is taken.
    if (depth <= 0 && !e->selectionNumber)
      continue;
    if (e->IsList()) {
      RefreshTexDefinitions(*static_cast<cAtomList *>(e), depth + 1);
      continue;
    }
    const cColor3D *own = e->GetColor();
    const int texture = own ? own->GetTextureId() : 0;
    if (texture == 0)
      continue;
    std::unique_ptr<cTextureBind> &slot = TextureTableAt(uint32_t(texture));
    if (!slot)
      continue;
    cColor3D &record = slot->description;
    // The file is read once per refresh: with three elements of texture 12, the first reads it and
    // the other two arrive here. A slot at -1 matches neither branch, so its elements keep the
    // material they have.
    if (record.GetTextureId() == texture) {
      e->SetColor(&record, 0);
    } else if (record.GetTextureId() == 0) {
      // The read starts from the element's own material, in a separate copy, so a failed read
      // changes neither the element nor the cached description.
      cColor3D copy;
      copy.CopyFrom(own);
      // (The reader takes a missing file for one without keys: a description that is not there
      // cannot be read.)
      const std::optional<std::string> path = TextureFolderPath(slot->fileName);
      std::error_code error;
      if (slot->fileName.size() >= 4 && IsTextureDescriptionName(slot->fileName) && path &&
          std::filesystem::is_regular_file(*path, error) && ReadTexFile(copy, slot->fileName, true)) {
        e->SetColor(&copy, 0);
        record = copy;
      } else {
        // Later elements with this texture then skip the file instead of trying it again.
        record.SetTextureId(-1);
      }
    }
  }
}

std::filesystem::path DefaultMaterialFile() { return mdlt::UserConfigDir() / "defclr3d.tex"; }

bool StoreDefaultMaterial3D(const cColor3D &material, const std::filesystem::path &file)
{
  // The default in memory changes before the file is written, so it holds for the running program
  // even when the write fails and false is returned.
  DefaultMaterial3D() = material;
  std::error_code error;
  // A failure here is not tested separately: without the folder the write below fails and is
  // traced.
  std::filesystem::create_directories(file.parent_path(), error);
  if (!WriteTexFile(material, file.string(), true)) {
    TracePrintf("the default material could not be written to %s\n", file.string().c_str());
    return false;
  }
  return true;
}

// The mask brings any stored number into 0..511: 10 stays 10, 522 becomes 10 and -1 becomes 511.
void ApplySkyRotationSetting(cColor3D &material, int32_t rotation) { material.SetTexRotation(rotation & 0x1FF); }

cColor3D NewGroundMaterial(const cColor3D &own)
{
  // Starting from the element's own material keeps every property that the settings below do not
  // cover.
  cColor3D material;
  material.CopyFrom(&own);
  material.SetTextureId(ReadIntSetting("FLOOR_TEXTURE", 0));
  material.SetTexFactor(1.0f); // the ground always starts at factor 1, whatever "FLOOR_KTEX" says
  material.SetParamByte(cColor3D::kReflect, ReflectionByte(ReadFloatSetting("FLOOR_KREFLECT", 0.0f)));
  return material;
}

cColor3D NewSkyMaterial(const cColor3D &own)
{
  cColor3D material;
  material.CopyFrom(&own);
  material.SetTextureId(ReadIntSetting("SKY_TEXTURE", 0));
  // Without a stored value the rotation starts at 10, the texture at 0 and the factor at 1.
  ApplySkyRotationSetting(material, ReadIntSetting("SKY_ROTATION", 10));
  material.SetTexFactor(ReadFloatSetting("SKY_KTEX", 1.0f));
  return material;
}

// =============================================================================================
// The view's requests and commands
// =============================================================================================

bool cView3D::OnMaterialMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &answer)
{
  // A false return leaves `answer` untouched, so the caller can go on handling the message.
  if (message != MaterialRequest)
    return false;
  answer = OnMaterialRequest(reinterpret_cast<cColor3D *>(lParam), int(wParam)) ? 1 : 0;
  return true;
}

// Modes below -1 and mode 2 first let the user choose target components and then work on the
// marked elements. Negative modes fetch a material into `*material`, 0 just moves the focus to the
// view, 3 replaces a texture throughout the main list, and the remaining modes colour the selected
// top-level elements.
bool cView3D::OnMaterialRequest(cColor3D *material, int mode)
{
  if (mode < -1 || mode == 2) {
    // The target dialog first, with the view's own dialogs (the material dialog, the camera-path
    // recorder) out of its way and the main window painted again where they were.
    const std::vector<HWND> hidden = HideShownOwnedWindows(hWnd);
    if (!hidden.empty())
      if (cPageMainWindow *main = PageMainWindow(); main && main->MainWindow())
        UpdateWindow(main->MainWindow());
    const bool chosen = hWnd && IsWindow(hWnd) && AskTargetComponents(hWnd, mainList);
    // The dialogs come back before the answer is examined, so cancelling does not leave them
    // hidden. The target dialog may have run for some time, hence the check that each window still
    // exists.
    for (HWND window : hidden)
      if (IsWindow(window))
        ShowWindow(window, SW_SHOW);
    if (!chosen)
      return false;
  }
  HWND focus = GetFocus();
  if (hWnd)
    SetFocus(hWnd);
  if (mode < 0) {
    // When nothing qualifies, `*material` keeps what the caller put in it and the request still
    // answers true.
    if (material)
      FindFirstMaterial(*material, mainList, mode < -1);
    // The search for marked elements depends on their negative numbers, so it has to come before
    // the renumbering.
    if (mode < -1)
      RenumberSelection(mainList);
    return true;
  }
  if (mode == 0)
    return true;
  if (!material)
    return false;
  EnsurePagesResources(); // the questions' texts
  int count = 0;
  // The first selected element with a material supplies the texture to replace. If that is texture
  // 7, then after confirmation every element in the main list with texture 7 is changed, selected
  // or not; with texture 0 the request ends before the question.
  if (mode == 3) {
    cColor3D first;
    if (!FindFirstMaterial(first, mainList, false) || first.GetTextureId() == 0)
      return false;
    if (!myConfirmNo(kReplaceTextureQuestion))
      return false;
    ApplyMaterialByTexture(mainList, first.GetTextureId(), *material, count);
  } else if (mode == 2) {
    count = ApplyMaterialToMarked(*material, mainList);
    RenumberSelection(mainList);
  } else {
    // Groups are not entered here: a selected group receives the material through its own
    // SetColor.
    for (cAtom *e = mainList.First(); e; e = e->next)
      if (e->selectionNumber) {
        e->SetColor(material, 0);
        ++count;
      }
  }
  if (count > 0) {
    SetDocModified(true);
    Redraw();
    return true;
  }
  // Nothing was coloured, so the focus returns to where it was before the question about the
  // default material. Declining the question still answers true.
  if (focus)
    SetFocus(focus);
  if (myConfirmNo(kDefaultMaterialQuestion))
    StoreDefaultMaterial3D(*material, DefaultMaterialFile());
  if (hWnd)
    SetFocus(hWnd);
  return true;
}

// Shared by ground and sky. Returns true when a material was accepted and given to the element; a
// missing element, missing dialog services or a cancelled dialog give false and leave settings and
// element unchanged.
bool cView3D::EditSceneryMaterial(int32_t typeId)
{
  const bool sky = typeId == ATOM_SKY3D;
  cView3DShapeServices *services = View3DShapeServices();
  cAtom *element = auxList.FindByType(typeId);
  if (!element || !element->GetColor())
    return false;
  if (!services) {
    TracePrintf("%s: the material dialog is not installed\n", sky ? "sky material (40239)" : "ground material (40167)");
    return false;
  }
  // The dialog edits a copy, so cancelling needs no undo on the element.
  cColor3D material;
  material.CopyFrom(element->GetColor());
  if (material.GetTextureId() && MakeCurrent())
    BindTextureId(uint32_t(material.GetTextureId()));
  // The dialog may leave another GL context or camera in force, so the view's own are set again
  // whether or not the user accepted.
  const bool ok = services->EditMaterial(hWnd, material);
  if (MakeCurrent())
    ApplyView();
  element = auxList.FindByType(typeId); // still there after the dialog?
  if (!ok || !element)
    return false;
  // The stored types must match the readers used for a new element: textures and rotation as
  // 4-byte integers, factors and reflection as 8-byte doubles.
  if (sky) {
    WriteInt("SKY_TEXTURE", material.GetTextureId());
    WriteInt("SKY_ROTATION", material.GetTexRotation());
    WriteDouble("SKY_KTEX", material.GetTexFactor());
  } else {
    WriteInt("FLOOR_TEXTURE", material.GetTextureId());
    WriteDouble("FLOOR_KTEX", material.GetTexFactor());
    WriteDouble("FLOOR_KREFLECT", material.GetReflect());
  }
  element->SetColor(&material, 0);
  SetDocModified(true);
  Redraw();
  return true;
}

bool cView3D::EditFloorMaterial() { return EditSceneryMaterial(ATOM_GROUND3D); }
bool cView3D::EditSkyMaterial() { return EditSceneryMaterial(ATOM_SKY3D); }

namespace {

// The dialog is made at first use and afterwards hidden rather than destroyed, so later calls just
// switch its visibility.
void ToggleMaterialDialog(cView3D &view)
{
  if (!view.materialDialog && view.hWnd)
    view.materialDialog = MakeViewColourDialog(view.hWnd, true);
  HWND window = view.materialDialog ? view.materialDialog->Window() : nullptr;
  if (!window) {
    TracePrintf("material dialog (40026): not installed\n");
    return;
  }
  if (IsWindowVisible(window)) {
    ShowWindow(window, SW_HIDE);
    if (view.MakeCurrent())
      view.ApplyView();
  } else {
    // The dialog opens with the material of the first selected element, or the default one if
    // there is none.
    cColor3D material;
    if (!FindFirstMaterial(material, view.MainList(), false))
      material = DefaultMaterial3D();
    view.materialDialog->SetMaterial(material);
    ShowWindow(window, SW_SHOW);
    // Showing the window may take the focus; the view gets it back so that keys keep going there.
    SetFocus(view.hWnd);
  }
  view.UpdateToolbarState();
}

// 40166 and 40238: the ground or sky removed when the page has one, else a new one made from the
// remembered settings and its material dialog opened.
void ToggleScenery(cView3D &view, bool sky)
{
  const int32_t type = sky ? ATOM_SKY3D : ATOM_GROUND3D;
  if (cAtom *existing = view.AuxList().FindByType(type)) {
    RemoveScenery(view, existing);
    return;
  }
  cAtom *element = CreateAtom(type);
  if (!element || !element->GetColor()) {
    delete element;
    TracePrintf("%s: the scenery elements are not registered\n", sky ? "sky (40238)" : "ground (40166)");
    return;
  }
  // The element's default material is the base, so one created without a material was refused
  // above.
  const cColor3D material = sky ? NewSkyMaterial(*element->GetColor()) : NewGroundMaterial(*element->GetColor());
  element->SetColor(&material, 0);
  // From here the list owns the element. It has to be in the list before the dialog opens, because
  // EditSceneryMaterial finds it there by type.
  if (!view.AuxList().Prepend(element)) {
    delete element;
    return;
  }
  if (sky)
    view.EditSkyMaterial();
  else
    view.EditFloorMaterial();
}

} // namespace

bool IsMaterialCommand3D(int id)
{
  switch (id) {
  case kMaterialDialogCommand:
  case kRefreshTexCommand:
  case kGroundCommand:
  case kGroundMaterialCommand:
  case kSkyCommand:
  case kSkyMaterialCommand: return true;
  default: return false;
  }
}

// True means that the id belongs here, not that something changed: a cancelled dialog also answers
// true.
bool RunMaterialCommand3D(cView3D &view, int id)
{
  switch (id) {
  case kMaterialDialogCommand: ToggleMaterialDialog(view); return true;
  case kRefreshTexCommand:
    RefreshTexDefinitions(view.MainList(), 0);
    view.OnSelectionChanged(true);
    view.SetDocModified(true);
    return true;
  case kGroundCommand: ToggleScenery(view, false); return true;
  case kGroundMaterialCommand: view.EditFloorMaterial(); return true;
  case kSkyCommand: ToggleScenery(view, true); return true;
  case kSkyMaterialCommand: view.EditSkyMaterial(); return true;
  default: return false;
  }
}
