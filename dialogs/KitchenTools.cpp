// The kitchen tools on the 3D views: the linear tool's popup and entries, their parameter forms
// kept in the tool INI, the exportable mark, the help page, the cabinet body from the points and
// its parameter dialog.
#include "KitchenTools.h"
#include "Paths.h"

#include "CIni.h"
#include "ChildProcess.h"
#include "CreationForms.h"
#include "DialogInput.h"
#include "MenuBitmap.h"
#include "MenuUtils.h"
#include "MessageBoxes.h"
#include "PageMainWindow.h"
#include "ProgramFolder.h"
#include "ProgramSettings.h"
#include "ResIni.h"
#include "TraceOutput.h"
#include "View3DKitchen.h"
#include "cAtomCorpus3D.h"
#include "cAtomList.h"
#include "cAtomWalls3D.h"
#include "cPageWin.h"
#include "cView3D.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Turns the points placed in a 3D view into kitchen elements. A popup yields a code whose last two
// digits are the family and whose hundreds are the variant; RunLinearEntry routes it,
// KitchenParams shows the family's form with values from the tool INI, and the finished element is
// added to the view. BuildLinearElement checks the points first and clears them only when nothing
// can be cancelled any more. NewCabinetBody is a separate path that sizes a default body from one
// or two points. The last corpus sizes and the corner attraction are globals, so they carry over
// from one call to the next.
constexpr float kTiny = 1.1920929e-7f; // 2^-23

// Copies the points, so a caller can go on working after the view's own points are cleared. A
// negative count reads as no points.
std::vector<cVertex3D> ViewPoints(const cView3D &view)
{
  return std::vector<cVertex3D>(view.points.points, view.points.points + std::max(0, view.points.count));
}

// Replaces the points and their count, leaving the frame alone. Points beyond kMaxConstructPoints
// are dropped without a message.
void SetViewPoints(cView3D &view, const std::vector<cVertex3D> &points)
{
  view.points.count = 0;
  for (const cVertex3D &p : points)
    if (view.points.count < int32_t(kMaxConstructPoints))
      view.points.points[view.points.count++] = p;
}

// Read from the settings at each call, so a change of units counts from the next command on.
// Lengths written as 4 * c become 4 or 40.
float Units() { return KitchenUnitFactor(ProgramSettings().units); }

// A missing key and an empty one both come back as "", so callers cannot tell them apart.
std::string Key(CIni &ini, const char *key)
{
  return ini.GetProfileString(key, "");
}

// A number of the INI, `fallback` when the key is missing or empty.
float Number(CIni &ini, const char *key, float fallback)
{
  const std::string text = Key(ini, key);
  if (text.empty())
    return fallback;
  // Text that does not start with a number gives 0 here, not the fallback; "12abc" gives 12.
  // Infinity and NaN do fall back.
  const float v = std::strtof(text.c_str(), nullptr);
  return std::isfinite(v) ? v : fallback;
}

void WriteNumber(CIni &ini, const char *key, float value)
{
  char buffer[64];
  // %g keeps six significant digits, so 1234.567 is stored as 1234.57.
  std::snprintf(buffer, sizeof buffer, "%g", double(value));
  ini.WritePrivateProfileString(key, buffer);
}

void WriteReference(CIni &ini, const char *key, const std::string &reference)
{
  ini.WritePrivateProfileString(key, reference.empty() ? nullptr : reference.c_str());
}

// Null when there is no main window or when the current tab holds something other than a 3D view;
// callers must test for it.
cView3D *ActiveView3D()
{
  cPageMainWindow *main = PageMainWindow();
  if (!main)
    return nullptr;
  return dynamic_cast<cView3D *>(main->PageAt(main->CurrentTab()));
}

HWND Owner() { return PageMainWindow() ? PageMainWindow()->MainWindow() : nullptr; }

// A generated form through the creation forms (tests answer them).
template <class... T> bool Form(HWND owner, int helpId, const char *title, const char *format, T... targets)
{
  // Targets are matched to the fields by position, so their order and types must follow the format
  // string exactly.
  return CreationForms().Form(owner, helpId, title, format, std::vector<DialogTarget>{DialogTarget(targets)...});
}

// The corpus parameter dialog of the element.
bool CorpusDialog(cAtomCorpus3D &body, void *parent, bool &cancelRotations, bool &useAsDefault)
{
  // The form works on copies, so a cancelled dialog leaves the body as it was.
  int flags = body.flags;
  float ep = body.ep, ee = body.ee, ef = body.ef, rf = body.rf, rae = body.rae, prf = body.prf, hs = body.hs,
        rs = body.rs;
  std::string schema = body.schema;
  bool attract = AttractAllCorners;
  // Both answers start unchecked at each call, while the attraction box starts from the shared
  // setting and keeps its last state.
  cancelRotations = false;
  useAsDefault = false;
  // The six %m boxes all share the one flags integer, so &flags is passed six times. The two %e
  // entries take no target: the 18 others match the 18 pointers in order.
  if (!Form(static_cast<HWND>(parent), 40263, "Corpus",
                   "Représentation &Détaillée %0m;Supprimer panneau au-dess&us %1m;Supprimer panneau au-dess&ous %2m;"
                   "Supprimer panneau &arrière %3m;&Colorisation interne %4m;Etagère en &verre %5m;%e;"
                   "&Epaisseur panneaux EP %7f;E&paisseur étagères EE %7f;Epaisseur &fond EF %7f;&Retrait fond RF %7f;"
                   "Retrait avant étagères RAE %7f;Profondeur rainures &fond PRF %7f;Hauteur socle HS %7f;"
                   "Retrait socle RS %7f;&Schéma étagères Nv Nh (e i) %7l;%e;Attraction sur tous les sommets %-1b;"
                   "Annuler les rotations %-1b;&Utiliser par défaut %-1b;",
                   &flags, &flags, &flags, &flags, &flags, &flags, &ep, &ee, &ef, &rf, &rae, &prf, &hs, &rs, &schema,
                   &attract, &cancelRotations, &useAsDefault))
    return false;
  // Only the values are stored here; the panels are not rebuilt.
  body.flags = flags;
  body.ep = ep, body.ee = ee, body.ef = ef, body.rf = rf, body.rae = rae, body.prf = prf, body.hs = hs, body.rs = rs;
  body.schema = schema;
  AttractAllCorners = attract;
  return true;
}

void OpenToolsHelp()
{
  std::string error;
  // This path serves the trace and the message only; the file opened is the one the search below
  // returns.
  const std::string path = ProgramFolder() + "/Tools.chm";
  TracePrintf("%s::/%s.htm>Main\n", path.c_str(), "Linear");
  // The help file is found without regard to case; a missing one, or one nothing opens, says so.
  const auto found = mdlt::FindFileNoCase(ProgramFolder(), "Tools.chm");
  if (!found) {
    myErrorMsg("Aide non disponible : %s est absent", path.c_str());
    return;
  }
  if (!mdlt::OpenWithDesktop(found->string(), &error))
    myErrorMsg("Aide non disponible : %s", error.c_str());
}

} // namespace

std::string KitchenIniFile() { return ProgramFolder() + "\\MDLT-5.INI"; }

// Starts from the built-in text, which the lookup can replace with the text stored under the key.
void KitchenMessage(const char *key, const char *builtin)
{
  std::string text = builtin;
  ResIniGetText(key, text, 292, "RUNIC");
  // Passed through "%s" so that a percent sign in the looked-up text is not taken for a format.
  myErrorMsg("%s", text.c_str());
}

namespace {

// The middle lines of the walls of a list, in plan (world x and z).
std::vector<cPlanSegment> WallsInPlan(cAtomList &list)
{
  std::vector<cPlanSegment> out;
  for (cAtom *e = list.First(); e; e = e->next) {
    auto *walls = e->TypeId() == ATOM_WALLS3D ? dynamic_cast<cAtomWalls3D *>(e) : nullptr;
    if (!walls || walls->outline.size() < 2)
      continue;
    // Two points cannot close: the closing edge would only run back over the first one.
    const bool closed = (walls->flags & 1) && walls->outline.size() > 2;
    std::vector<cVertex2D> inner;
    // The middle line pairs outline point i with inner point i, so a wall whose two lines differ
    // in length is skipped.
    if (!walls->InnerLine(inner, closed, true) || inner.size() != walls->outline.size())
      continue;
    std::vector<std::pair<double, double>> middle;
    for (size_t i = 0; i < inner.size(); ++i) {
      // The outline is 2D, so its y becomes the local z before the placement moves the point into
      // the world. Outline (0, 0) with inner (0, 10) gives (0, 0, 5) before the placement.
      cVector3D p{(walls->outline[i].x + inner[i].x) / 2, 0, (walls->outline[i].y + inner[i].y) / 2};
      Matrix3DTransformPoint(walls->placement, p);
      middle.push_back({p.x, p.z});
    }
    // A closed wall of four points gives four segments, the modulo joining the last point to the
    // first; an open one gives three.
    const size_t n = middle.size(), segments = closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
      const auto &a = middle[i], &b = middle[(i + 1) % n];
      out.push_back({a.first, a.second, b.first, b.second});
    }
  }
  return out;
}

} // namespace

float CeilingHeight(cAtomList &list, float fallback)
{
  bool found = false;
  float top = 0;
  for (cAtom *e = list.First(); e; e = e->next) {
    if (e->TypeId() != ATOM_WALLS3D)
      continue;
    cBoundBox3D box;
    e->ExtentPoints(nullptr, box);
    if (box.empty)
      continue;
    // The first box sets the top outright: starting from 0 would hide walls that lie wholly below
    // zero.
    top = found ? std::max(top, box.maxY) : box.maxY;
    found = true;
  }
  return found ? top : fallback;
}

bool KitchenParams(int code, std::string &reference, float &p, float &q, float &r, float ceilingHeight, float c)
{
  // Code 202 splits into family 2, variant 2; code 11 into family 11, variant 0.
  const int family = code % 100, variant = code / 100;
  CIni ini;
  // An INI that does not open looks like a cancel to the callers, which then stop without
  // building.
  if (!ini.Open(KitchenIniFile().c_str()))
    return false;
  ini.SetSection("KITCKEN");
  // Fills the reference only when the caller gave none, so a name passed in wins over the stored
  // one. Families 2 and 11 do the reverse: their stored reference replaces the caller's.
  auto takeReference = [&](const char *key) {
    if (reference.empty())
      reference = Key(ini, key);
  };
  bool ok = false;
  switch (family) {
  case 1:
  case 5: {
    const char *thickKey = family == 1 ? "E-Socle" : "E-CacheLum";
    const char *refKey = family == 1 ? "Ref-Socle" : "Ref-CacheLum";
    q = 0;
    // Plinth and pelmet use q alone, as the thickness; p and r keep what the caller passed.
    q = Number(ini, thickKey, 0);
    takeReference(refKey);
    ok = Form(Owner(), 0, family == 1 ? "Socle." : "Cache-lumière.", "&Réference %24S; &Epaisseur %6f",
                     &reference, &q);
    if (ok) {
      WriteReference(ini, refKey, reference);
      WriteNumber(ini, thickKey, q);
    }
    break;
  }
  case 2: {
    if (const std::string stored = Key(ini, "Ref-PTV"); !stored.empty())
      reference = stored;
    // The defaults follow the unit factor: 4, 2.5 and 0.5 with factor 1, or 40, 25 and 5 with
    // factor 10.
    p = Number(ini, "H-PTV", 4 * c);
    q = Number(ini, "R-PTV", 2.5f * c);
    // Read for every variant, but shown and written back only for variant 2, the one whose form
    // has the field.
    r = Number(ini, "CHAMF-PTV", 0.5f * c);
    if (variant == 2)
      ok = Form(Owner(), 0, "Plan de Travail.", "&Réference %24S;&Epaisseur %5f;&Débord %5f;&Chanfrein %5f;",
                       &reference, &p, &q, &r);
    else
      ok = Form(Owner(), 0, "Plan de Travail.", "&Réference %24S;&Epaisseur %5f;&Débord %5f;", &reference, &p,
                       &q);
    if (ok) {
      WriteReference(ini, "Ref-PTV", reference);
      WriteNumber(ini, "H-PTV", p);
      WriteNumber(ini, "R-PTV", q);
      if (variant == 2)
        WriteNumber(ini, "CHAMF-PTV", r);
    }
    break;
  }
  case 11: {
    r = 0;
    if (const std::string stored = Key(ini, "Ref-RacPlaf"); !stored.empty())
      reference = stored;
    r = Number(ini, "E-RacPlaf", 0);
    q = Number(ini, "R-RacPlaf", 2.5f * c);
    // The roles differ for this family: r is the thickness, q the setback, and p the ceiling
    // height, which is neither asked for nor stored.
    p = ceilingHeight;
    ok = Form(Owner(), 0, "Raccord plafond.", "&Réference %24S;&Epaisseur % 6f;Re&trait %5f;", &reference, &r,
                     &q);
    if (ok) {
      WriteReference(ini, "Ref-RacPlaf", reference);
      WriteNumber(ini, "E-RacPlaf", r);
      WriteNumber(ini, "R-RacPlaf", q);
    }
    break;
  }
  // These families ask for a reference only and leave p, q and r untouched.
  case 3:
  case 4:
  case 6:
  case 7:
  case 12: {
    const char *key = family == 3 ? "Ref-ZincPTV"
                      : family == 4 ? "Ref-OngletPTV"
                      : family == 6 ? "Ref-Corniche"
                      : family == 7 ? "Ref-Filler"
                                    : "Ref-Exportable";
    const char *title = family == 3 ? "Tube plan de travail."
                        : family == 4 ? "Onglet plan de travail."
                        : family == 6 ? "Corniche."
                        : family == 7 ? "Filler."
                                      : "Objet exportable devis.";
    takeReference(key);
    ok = Form(Owner(), 0, title, "Réference %24S", &reference);
    if (ok)
      WriteReference(ini, key, reference);
    break;
  }
  default:
    return false;
  }
  // Keys are written only after OK, so a cancelled form leaves the INI unchanged.
  if (ok)
    ini.Flush();
  return ok;
}

// ---- entries on a view ------------------------------------------------------------------------------

namespace {

void BuildLinearElement(cView3D &view, int code)
{
  std::vector<cVertex3D> points = ViewPoints(view);
  if (points.size() < 2) {
    KitchenMessage("too-few-pt", "Pas assez de points de constructions");
    return;
  }
  // The 0 asks for all points to be compared with the first.
  if (!CheckSameAltitude(points, 0)) {
    KitchenMessage("must-horz", "Les points de construction ne sont pas tous à la même altitude");
    return;
  }
  if (points.size() > 3) {
    bool same = false;
    // Both loops leave out the last point, since one that repeats the first is how an outline is
    // closed. With five points only 0 to 3 are compared. The message is a notice and the build
    // goes on.
    for (size_t i = 0; i + 1 < points.size() && !same; ++i)
      for (size_t j = i + 1; j + 1 < points.size() && !same; ++j)
        same = std::fabs(points[i].x - points[j].x) <= kTiny && std::fabs(points[i].z - points[j].z) <= kTiny;
    if (same)
      KitchenMessage("point-error", "Des points sont confondus");
  }
  const float c = Units(), d = DominantAltitude(points);
  const int family = code % 100;
  // A plinth takes its height from the altitude of its points, so points at or near 0 leave it no
  // height.
  if (family == 1 && d < 0.01f) {
    KitchenMessage("point-error", "Hauteur socle insuffisante");
    return;
  }
  // Starting values that reach KitchenParams as p, q and r. A family that does not ask for one of
  // them builds with the value set here.
  float E = 4 * c, P = 2.5f * c, F = 0.5f * c;
  std::string reference;
  // The same fallback ceiling in either unit, used when the list has no measurable wall. The test
  // matches the unit factor, which is 1 for settings below 2.
  const float ceiling = CeilingHeight(view.MainList(), ProgramSettings().units <= 1 ? 250.0f : 2500.0f);
  if (!KitchenParams(code, reference, E, P, F, ceiling, c))
    return;
  std::vector<OutlineVertex> outline = OutlineOfPoints(points);
  // The side of the profile: the room's, from the walls; without walls the user says which.
  const auto ask = [](const std::string &first, const std::string &second) {
    bool one = true, two = false;
    const std::string format = "Profil du côté &" + first + " du premier segment %1B;Profil du côté " +
                               "&" + second + " du premier segment %1B;";
    // Cancel answers 0, which makes the orientation fail and ends the command with the points
    // still in place.
    if (!Form(Owner(), 0, "Côté de pose.", format.c_str(), &one, &two))
      return 0;
    return two ? 2 : 1;
  };
  if (!OrientLinearOutline(code, outline, WallsInPlan(view.MainList()), ask))
    return;
  // Each return above leaves the points in the view for another try. From here the work rests on
  // the outline, which no longer needs them.
  view.points.Clear();
  view.Redraw();
  if (cAtom *element = BuildLinearFromOutline(code, outline, d, E, P, F, c, reference))
    view.AddAtom(element);
}

void BuildFiller(cView3D &view)
{
  std::vector<cVertex3D> points = ViewPoints(view);
  // Two points make a rectangle, five an angle profile; the count decides, not whether 007 or 107
  // was picked.
  if (points.size() != 2 && points.size() != 5) {
    myErrorMsg("%s", "Please check points count (2 or 5)");
    return;
  }
  std::string reference;
  float p = 0, q = 0, r = 0;
  // Family 7 asks for a reference only, so the three numbers and the ceiling height of 0 are
  // placeholders.
  if (!KitchenParams(7, reference, p, q, r, 0, Units()))
    return;
  // The 4 limits the check to the first four points, leaving the fifth free to lie at another
  // height.
  if (points.size() == 5 && !CheckSameAltitude(points, 4)) {
    KitchenMessage("must-horz", "Les points de construction ne sont pas tous à la même altitude");
    return;
  }
  cAtom *filler = BuildFillerFromPoints(points);
  if (!filler)
    return;
  // The builder rewrites the points it was given. They go back into the view, where a linear
  // element would have cleared them.
  SetViewPoints(view, points);
  MarkUserLibrary(*filler);
  // Replaces the low byte with the filler's family number and keeps the rest: 0x1234 becomes
  // 0x1207.
  filler->classWord = (filler->classWord & ~0xFFu) | 7u;
  NameKitchenElement(*filler, reference);
  view.AddAtom(filler);
}

void MarkExportable(cView3D &view, cAtom &element)
{
  // The element's present name fills the form; the reference stored in the INI is offered only
  // when it has none.
  std::string reference = element.Name() ? element.Name() : "";
  float p = 0, q = 0, r = 0;
  if (!KitchenParams(12, reference, p, q, r, 0, Units()))
    return;
  MarkUserLibrary(element);
  NameKitchenElement(element, reference);
  element.classWord &= ~0x20000000u;
  // The element is already in the view and nothing is added, so the change is flagged here
  // directly.
  view.SetDocModified(true);
}

} // namespace

void RunLinearEntry(cView3D &view, int result)
{
  if (result <= 0)
    return;
  // Routed by family alone, so variants such as 107 reach the same function as 007.
  switch (result % 100) {
  case 7: BuildFiller(view); return;
  case 12:
    for (cAtom *e = view.MainList().First(); e; e = e->next)
      if (e->selectionNumber != 0) {
        // Takes the first selected element in list order and stops there.
        MarkExportable(view, *e);
        return;
      }
    return;
  case 13: OpenToolsHelp(); return;
  default: BuildLinearElement(view, result); return;
  }
}

void LinearTool(cView3D &view)
{
  int selected = 0;
  for (cAtom *e = view.MainList().First(); e; e = e->next)
    if (e->selectionNumber != 0)
      ++selected;
  RegisterLinearMenuIcons();
  // The three digits that open an entry are its code: "106 Corniche rustique 1" is family 6,
  // variant 1. Renumbering an entry changes what gets built.
  const int result = PopupMenuFromList(LinearGrayMask(view.points.count, selected == 1), "LINEAR.",
                                       {"011 Raccord Plafond",
                                        "",
                                        "006 Corniche Moderne",
                                        "106 Corniche rustique 1",
                                        "206 Corniche rustique 2",
                                        "306 Corniche rustique 3",
                                        "406 Corniche rustique 4",
                                        "",
                                        "005 Cache-lumière",
                                        "",
                                        "004 Onglet Plan Travail",
                                        "003 Tube Plan Travail",
                                        "002 Plan de Travail bord droit",
                                        "102 Plan de Travail bord 1/2 cercle",
                                        "202 Plan de Travail bord chanfrein 1",
                                        "302 Plan de Travail bord 1/4 cercle",
                                        "",
                                        "007 Filler Droit (2 pts diag)",
                                        "107 Filler Angle (5 pts)",
                                        "",
                                        "001 Socle",
                                        "",
                                        "012 Exportable",
                                        "",
                                        "013 Help"});
  // The table is shared, so it is emptied before the entry runs and the icons registered above do
  // not carry over to another menu.
  MenuIconTable.clear();
  RunLinearEntry(view, result);
}

void NewCabinetBody(cView3D &view)
{
  // A body needs one point plus typed sizes, or two opposite corners; any other count ends
  // quietly.
  const int n = view.points.count;
  if (n < 1 || n > 2)
    return;
  const cVertex3D p0 = view.points.points[0];
  float W, H, D;
  if (n == 1) {
    if (!Form(view.hWnd, 40263, "Corpus", "Largeur &X %7f;Hauteur &Y %7f;Profondeur &Z %7f;", &LastCorpusWidth,
                     &LastCorpusHeight, &LastCorpusDepth))
      return;
    // Refused only when all three sizes are practically zero; a single zero size is let through.
    if (std::fabs(LastCorpusWidth) <= kTiny && std::fabs(LastCorpusHeight) <= kTiny &&
        std::fabs(LastCorpusDepth) <= kTiny)
      return;
    W = LastCorpusWidth, H = LastCorpusHeight, D = LastCorpusDepth;
  } else {
    cVector3D a{p0.x, p0.y, p0.z}, b{view.points.points[1].x, view.points.points[1].y, view.points.points[1].z};
    if (view.points.frameSet) {
      cMatrix3D toFrame = view.points.placement;
      // Without its translation the frame turns the points but does not shift them, so their
      // difference is the size along the frame's axes.
      toFrame.m[12] = toFrame.m[13] = toFrame.m[14] = 0;
      Matrix3DTransformPoint(toFrame, a);
      Matrix3DTransformPoint(toFrame, b);
    }
    // Sizes keep their sign: from (0, 0, 0) to (60, -72, 58) H is -72 and the body extends
    // downward.
    W = b.x - a.x, H = b.y - a.y, D = b.z - a.z;
    if (std::fabs(W) <= kTiny && std::fabs(H) <= kTiny && std::fabs(D) <= kTiny)
      return;
    // Kept as the starting values for the next body made from a single point.
    LastCorpusWidth = W, LastCorpusHeight = H, LastCorpusDepth = D;
  }
  auto *body = new cAtomCorpus3D;
  body->LoadDefaults();
  cMatrix3D M;
  // The sizes enter the body through this scale matrix, not through fields of its own.
  Matrix3DScale(M, W, H, D);
  if (view.points.frameSet) {
    cMatrix3D axes = view.points.axes;
    // The axes give the orientation only; the position comes from the first point, added below.
    axes.m[12] = axes.m[13] = axes.m[14] = 0;
    Matrix3DMultiply(M, axes);
  }
  // Added last, so neither the scale nor the axes act on the position.
  M.m[12] += p0.x, M.m[13] += p0.y, M.m[14] += p0.z;
  // The identity times M, without the re-orthonormalisation of a transform that changes lengths:
  // it would turn a second point below the first into a positive height.
  body->m_matrix = M;
  // The qualified name picks the base class version and bypasses any override in the body's class.
  body->cAtom::Transform3D(M); // roty
  body->BuildPanels(false);
  view.AddAtom(body);
}

// Modes other than 0 and 2 do nothing.
void KitchenToolOnView(cView3D &view, int mode)
{
  if (mode == 0)
    LinearTool(view);
  else if (mode == 2)
    NewCabinetBody(view);
}

// For callers without a view at hand: it looks up the active one, while the 3D views call
// KitchenToolOnView with themselves.
void KitchenToolCommand(int mode)
{
  cView3D *view = ActiveView3D();
  if (!view) {
    KitchenMessage("need-3d", "Une vue 3D est nécessaire");
    return;
  }
  KitchenToolOnView(*view, mode);
}

// Registers both functions as hooks: the tool for the 3D views and the parameter form for the
// corpus.
void InstallKitchenTools()
{
  SetView3DKitchenTool(KitchenToolOnView);
  SetCorpusEditor(CorpusDialog);
}
