// The studio's start-up wiring against every interface the lower folders let a higher one install:
// each one found in their headers must be installed by the wiring (or by the main window's start),
// have a default of its own, not be an interface at all, or stand on the list of those still
// waiting for the feature that will fill them. A new interface nobody installs fails here.
#include "CoveredOutlines.h"
#include "View3DWalls.h"
#include "WallsDialogs.h"
#include "cAtomWalls3D.h"
#include "cAtomRunic3D.h"
#include "LuaCorpus.h"
#include "CsgKernel.h"
#include "DatabaseConnection.h"
#include "Diagnostics.h"
#include "Dimension2DServices.h"
#include "Element2DServices.h"
#include "CurveElementServices.h"
#include "RotationSolidSeam.h"
#include "cAtomRota3D1.h"
#include "cAtomTube3D.h"
#include "Elements3DServices.h"
#include "SurfaceElementServices.h"
#include "ExpressionEvaluator.h"
#include "FileDialogs.h"
#include "FontChooser.h"
#include "GlBackend.h"
#include "GlConstructPainter.h"
#include "GlReport.h"
#include "LitRenderSeam.h"
#include "LitRender.h"
#include "RenderViewer.h"
#include "View3DRender.h"
#include "XmlRenderExport.h"
#include "GraphPageDialogs.h"
#include "LibraryBrowserWindows.h"
#include "LibraryStorage.h"
#include "LuaToolsUi.h"
#include "PageCommandDialogs.h"
#include "Lines2D.h"
#include "LuaAtom.h"
#include "AtomHandles.h"
#include "cLua.h"
#include "LuaPointFunctions.h"
#include "LuaView.h"
#include "MainWin.h"
#include "MainCommands.h"
#include "MaterialHost.h"
#include "MaterialServices.h"
#include "MessageBox.h"
#include "MessageLoop.h"
#include "NamedCalls2D.h"
#include "ObjectTargetDialog.h"
#include "Page3DLookup.h"
#include "Page3DMovie.h"
#include "CameraPathRecorder.h"
#include "PageInfoDialog.h"
#include "PageLibraryWindows.h"
#include "PageMainWindow.h"
#include "PageScriptHooks.h"
#include "PickHost.h"
#include "PointElementServices.h"
#include "ProfiledSlabCommand.h"
#include "QtTestFixture.h"
#include "RenderPasses.h"
#include "SceneLighting.h"
#include "SceneServices.h"
#include "ScriptHost.h"
#include "ScriptStudio.h"
#include "LuaGeo.h"
#include "SharedGlContext.h"
#include "FrameRenderDispatch.h"
#include "StudioSceneServices.h"
#include "StudioStart.h"
#include "UserMessages.h"
#include "View2DCreationDialogs.h"
#include "View2DServices.h"
#include "View3DCommandServices.h"
#include "View3DPhotonRender.h"
#include "View3DLitRender.h"
#include "View3DShapes.h"
#include "View3DElementMaker.h"
#include "View3DInput.h"
#include "ViewColourDialogs.h"
#include "ViewPointDialogs.h"
#include "WinApp.h"
#include "WinMenu.h"
#include "cAtom3D.h"
#include "cAtomArc2D.h"
#include "cAtomBmp2D.h"
#include "cAtomCorpus3D.h"
#include "cAtomCsg3D.h"
#include "cAtomFun3D.h"
#include "cAtomLabel2D.h"
#include "cAtomList.h"
#include "cAtomMesh3D.h"
#include "cAtomMulti3D.h"
#include "cAtomSpot3D.h"
#include "cAtomText3D.h"
#include "cAtomTable2D.h"
#include "cAviRecorder.h"
#include "cConstruct.h"
#include "cDB.h"
#include "cDlg.h"
#include "cExToolBar.h"
#include "MenuBitmap.h"
#include "ScriptToolbar.h"
#include "cPageWinBase.h"
#include "cGlMacro.h"
#include "cMemArc.h"
#include "cOglScene2D.h"
#include "cPageLists.h"
#include "cGlTrapLit.h"
#include "cPageSetupDlg.h"
#include "cPageWin.h"
#include "cRegistry.h"
#include "cToolbarRebar.h"
#include "cStockTexture.h"
#include "cView2D.h"
#include "AppSettings.h"
#include "ColorDialogs.h"
#include "CreationForms.h"
#include "View3DKitchen.h"
#include "CurveEmitters.h"
#include "TestEnvironment.h"
#include "SettingsStore.h"
#include "View3DGroupMaker.h"
#include "View3DExchange.h"
#include "View3DRenderServices.h"
#include "NotePage.h"
#include "PrintDialog.h"
#include "cAtomAnimator3D.h"
#include "cAtomRepeat3D.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cctype>
#include <functional>
#include <array>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Works on its own copy of the text, so the caller's string stays as it was. The filter probes in
// the table need it: a pattern such as "*.OBJ" and one written "*.obj" must both be found by the
// same lower-case search.
std::string Lower(std::string text)
{
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char holding an accented byte can be. Letters are changed byte by byte, so the
  // length stays the same.
  for (char &c : text)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whether the seam `set` holds something: it is emptied, looked at and given back.
#define HOLDS(set)                                                                                            \
  [] {                                                                                                        \
    auto held = set({});                                                                                      \
    const bool installed = bool(held);                                                                        \
    set(std::move(held));                                                                                     \
    return installed;                                                                                         \
  }

// The kind decides how an entry is checked. kWired and kAtStart carry a probe that is run, at two
// different moments; the other four are accepted on their text alone. Moving an entry from one of
// the probed kinds to another kind therefore removes a real check, not just a label.
enum class Kind {
  kWired,     // installed by WireStudioServices: `installed` must answer true after it
  kAtStart,   // installed by the application's start (the main window's creation): checked there
  kDisplay,   // installed by RunStudio when the program has a display; the test process has none
  kDefault,   // the folder serves a working default of its own until someone installs another
  kPending,   // nothing to install yet: `why` names the feature still to build
  kNotASeam,  // a name of the same shape that installs nothing (`why` says what it is)
};

// One row of the table. The makers below fill either the probe or the text, and the test insists
// that at least one of them is there, so an exempt interface cannot be listed without a reason.
struct cSeam {
  Kind kind;
  // Empty for the four unprobed kinds. Calling an empty std::function throws
  // std::bad_function_call, so the loops look at the kind before they call it.
  std::function<bool()> installed; // kWired and kAtStart
  std::string why;
};

// The makers keep kind and content in step: the two that take a probe leave the text empty, and
// the ones that take a text leave the probe empty. Building rows through them prevents a kWired
// row without a probe.
cSeam Wired(std::function<bool()> installed) { return {Kind::kWired, std::move(installed), {}}; }
cSeam AtStart(std::function<bool()> installed) { return {Kind::kAtStart, std::move(installed), {}}; }
cSeam Display(std::string why) { return {Kind::kDisplay, {}, std::move(why)}; }
cSeam Default(std::string why) { return {Kind::kDefault, {}, std::move(why)}; }
// No row of the table uses this maker at present, hence maybe_unused: an uncalled function in an
// unnamed namespace would otherwise draw a warning. It stays ready for an interface declared
// before its feature exists.
[[maybe_unused]] cSeam Pending(std::string feature) { return {Kind::kPending, {}, std::move(feature)}; }
cSeam NotASeam(std::string why) { return {Kind::kNotASeam, {}, std::move(why)}; }

// The table is built once, on the first call, and building it runs no probe: the lambdas are
// stored and called later by the test. That lets the names be compared with the headers before
// anything is wired. Many probes briefly empty the interface they look at, so they must run where
// nothing else uses it in between.
const std::map<std::string, cSeam> &Seams()
{
  // Keys are the function names exactly as the headers spell them, since they are compared as
  // strings with what the header scan finds. A name written twice would quietly leave a single
  // row, because a map keeps one entry per key.
  static const std::map<std::string, cSeam> seams = {
      // ---- platform ----
      {"SetGlBackend", Display("the window layer's contexts (without a display: EGL's)")},
      {"SetMessageBoxPresenter", Display("Qt's message boxes")},
      {"InstallQtMessageBoxPresenter", Display("Qt's message boxes")},
      {"InstallClipboard", Default("the desktop's clipboard")},
      {"SetFontChooserPresenter", Default("Qt's font dialog")},
      {"SetDiagnosticSink", Wired(HOLDS(mdlt::SetDiagnosticSink))},
      {"InstallTraceDiagnosticSink", NotASeam("installs the diagnostic sink")},
      {"InstallRouteCout", NotASeam("routes the standard streams to the trace output")},
      {"SetCurrentSwapInterval", NotASeam("an OpenGL call")},
      // ---- core ----
      {"SetConstructPainter",
       Wired([] {
         // The setter returns the painter it replaces, so installing null is the way to read the
         // current one. It is put back before its type is examined, and the cast then demands the
         // OpenGL painter: any other painter, or none, makes the probe answer false.
         cConstructPainter *painter = SetConstructPainter(nullptr);
         SetConstructPainter(painter);
         return dynamic_cast<cGlConstructPainter *>(painter) != nullptr;
       })},
      {"SetParallelCircuitDialog", Wired(HOLDS(SetParallelCircuitDialog))},
      {"SetGroupEditDialog", Wired(HOLDS(SetGroupEditDialog))},
      {"SetErrorBoxHandler", Wired(HOLDS(SetErrorBoxHandler))},
      {"SetTrapVertexHook", Wired(HOLDS(SetTrapVertexHook))},
      {"SetPickHost", Wired([] { return PickHost() != nullptr; })},
      {"SetDatabaseConnection", AtStart([] { return DatabaseConnection() != nullptr; })},
      {"SetDatabaseConnectionWait", NotASeam("the database folder's wait while its connection connects at start")},
      {"SetTextureUseHook", Wired(HOLDS(SetTextureUseHook))},
      {"SetMaterialHost", Wired([] { return MaterialHost() != nullptr; })},
      {"SetScriptHost", Wired([] { return ScriptHost() != nullptr; })},
      {"SetExtentContext", NotASeam("the extent pass's matrices")},
      {"SetPickElement", NotASeam("the element a pick reports")},
      {"SetPolylineFilter", NotASeam("a point filter's input")},
      {"SetPlaneFilter", NotASeam("a point filter's input")},
      // ---- shell ----
      {"SetMenuImageTables", Default("the main toolbar's buttons and the 2D and 3D pages' palettes")},
      {"SetActivePageToolbarImages", AtStart(HOLDS(SetActivePageToolbarImages))},
      {"SetProgramFolder", Default("the folder found from the program's own path")},
      {"SetExpressionEvaluator", Wired([] { return GetExpressionEvaluator() != nullptr; })},
      {"InstallPageFactory",
       Wired([] {
         // One setter serves several page kinds, so a single filled slot proves nothing about the
         // others. Each kind is probed in turn and the first empty one decides the answer.
         for (int kind : {kPageKind2D, kPageKind3D, 4}) {
           cPageFactory factory = InstallPageFactory(kind, {});
           // Whether the factory is there must be noted before the next line moves it back, since
           // a moved-from function can no longer be relied on to say. The early return comes after
           // the restoring call, so a failed probe still leaves the slot as it found it.
           const bool there = bool(factory);
           InstallPageFactory(kind, std::move(factory));
           if (!there)
             return false;
         }
         // Reached when all three kinds had a factory.
         return true;
       })},
      {"SetScriptButtonRunner", Wired([] { return ScriptButtonRunner() != nullptr; })},
      {"SetGlyphAdder", Default("the program's own icons")},
      {"SetToolbarStripAdder", Default("the program's own icons")},
      {"InstallRenderResultDialog", Wired([] {
         // This probe goes further than asking whether a maker is installed: it has the maker
         // build a dialog and checks that it is the result viewer. The dialog is a temporary,
         // destroyed at the end of the next statement, and the maker is then moved back for later
         // use.
         cRenderResultDialogMaker maker = InstallRenderResultDialog({});
         // The maker is tested first, because calling an empty one would fail instead of answering
         // false.
         const bool viewer = maker && dynamic_cast<cDlgRT *>(maker().get()) != nullptr;
         InstallRenderResultDialog(std::move(maker));
         return viewer;
       })},
      {"SetFileChooser", Default("Qt's file dialog")},
      {"SetTaskDialogPresenter", Default("Qt's stand-in of the task dialog")},
      {"SetFileDialogFolder", NotASeam("the folder the file dialogs open in")},
      // The import and export dialogs list the exchange library's formats (Wavefront among them)
      // beside the built-in OBJ and DXF entries; the texture dialog opens in the texture folder.
      {"SetImportFilterBuilder", Wired([] { return Lower(cDlgChooseIMPORT().GetFilter()).find("*.obj") != std::string::npos; })},
      {"SetExportFormatLister", Wired([] { return Lower(cDlgChooseEXPORT().GetFilter()).find("*.stl") != std::string::npos; })},
      {"SetTextureFolderSource", AtStart([] { return cDlgChooseTextureEx().GetInitialDir() == TextureFolder(); })},
      // ---- drawing layer ----
      {"SetOglInfoListener", NotASeam("the report dialog's tree while it is filled")},
      {"SetOglInfoFolders", Default("the program folder, else the user's data folder")},
      {"SetLineStyle2D", NotASeam("the current 2D line style")},
      {"InstallPickContextHost", NotASeam("installs the pick host")},
      {"SetContrastColor", NotASeam("an OpenGL colour")},
      {"SetSharedTessCallbacks", NotASeam("the tessellator's callbacks of a drawing mode")},
      {"SetSharedTessTexCoords", NotASeam("whether the tessellator's drawing callbacks send texture coordinates")},
      {"SetSharedTessDrawing", NotASeam("the tessellator's callbacks of a drawing mode")},
      {"SetPrimitivesPerFlush", NotASeam("how often the drawing flushes its commands (tests change it)")},
      {"SetTextureBinder", Wired([] { return TextureBinder() != nullptr; })},
      {"SetRenderProgress", Default("a progress that shows nothing and never stops")},
      {"SetMacroPolygonFactory", Wired(HOLDS(SetMacroPolygonFactory))},
      // The main window keeps its shared context to itself: font lists are built in the
      // context current when they are asked for, which shares its objects with it.
      {"SetSharedGlContext", AtStart([] { return SharedGlContext() != nullptr; })},
      {"SetDrawMode", NotASeam("the current drawing mode")},
      {"InstallGlConstructPainter", NotASeam("installs the construction-point painter")},
      {"SetAviCodecChooser", Wired(HOLDS(SetAviCodecChooser))},
      {"SetFontCacheFolder", Default("the user's cache folder")},
      {"SetPage3DLookup", Wired([] { return dynamic_cast<cStudioPage3DLookup *>(Page3DLookup()) != nullptr; })},
      {"SetDashPattern", NotASeam("the current 2D line state")},
      {"SetTextureFolder", AtStart([] { return !TextureFolder().empty(); })},
      {"InstallMaterialHost", NotASeam("installs the material host")},
      {"InstallTextureUseHook", NotASeam("installs the texture-use hook")},
      {"SetSceneServices", Wired([] { return dynamic_cast<cStudioSceneServices *>(SceneServices()) != nullptr; })},
      {"SetSceneLighting", Wired([] { return SceneLighting() != nullptr; })},
      // ---- 2D elements ----
      {"SetDimension2DDialogs", Wired([] { return Dimension2DDialogs() != nullptr; })},
      {"SetLabel2DDialog", Wired(HOLDS(SetLabel2DDialog))},
      {"SetPicture2DDialogs", Wired(HOLDS(SetPicture2DDialogs))},
      {"SetTable2DDialog", Wired(HOLDS(SetTable2DDialog))},
      {"SetArc2DDialog", Wired(HOLDS(SetArc2DDialog))},
      {"SetElement2DServices", Wired([] { return Element2DServices() != nullptr; })},
      {"SetElement2DCallRunner", Wired(HOLDS(SetElement2DCallRunner))},
      {"SetOutlineVertexSource", Default("the vertices of each kind's outline")},
      {"SetVertexId2D", NotASeam("a vertex's identifier")},
      {"SetDefaultArcDim2DStatus", NotASeam("the defaults of new angle dimensions")},
      // ---- 3D elements ----
      {"SetCsgKernel", Wired([] { return CsgKernel() != nullptr; })},
      {"SetCutEditDialog", Wired(HOLDS(SetCutEditDialog))},
      {"SetProfiledSlabDialog", Wired(HOLDS(SetProfiledSlabDialog))},
      {"SetVertexRecordId", NotASeam("a vertex's identifier")},
      {"InstallCaptureHooks", NotASeam("installs the capture hooks")},
      {"SetPolygonCutter", Wired([] { return PolygonCutter() != nullptr; })},
      {"SetPointElementDialogs", Wired([] { return PointElementDialogs() != nullptr; })},
      {"SetNamedCallRunner", Wired([] { return NamedCallRunnerHook() != nullptr; })},
      {"SetFunctionModeLineQuery", Wired(HOLDS(SetFunctionModeLineQuery))},
      {"SetPrimitiveDialogs", Wired([] { return PrimitiveDialogs() != nullptr; })},
      {"SetSurfaceDialogs", Wired([] { return SurfaceDialogs() != nullptr; })},
      {"SetSplineModeDialog", Wired(HOLDS(SetSplineModeDialog))},
      {"SetBezierSurfaceDialog", Wired(HOLDS(SetBezierSurfaceDialog))},
      {"SetTubeDialog", Wired(HOLDS(SetTubeDialog))},
      {"SetCorpusEditor", Wired(HOLDS(SetCorpusEditor))},
      {"SetCorpusScriptRunner", Wired(HOLDS(SetCorpusScriptRunner))},
      {"SetCorpusScriptBudget", Wired(HOLDS(SetCorpusScriptBudget))},
      {"SetCorpusLuaMethods", Wired(HOLDS(SetCorpusLuaMethods))},
      {"SetView3DKitchenTool", Wired(HOLDS(SetView3DKitchenTool))},
      {"SetRotationForm", Wired(HOLDS(SetRotationForm))},
      {"SetRotationSolidBuilder", Wired(HOLDS(SetRotationSolidBuilder))},
      // ---- pages ----
      {"SetProfiledSlabMaker", Wired(HOLDS(SetProfiledSlabMaker))},
      {"InstallParallelCircuitDialog", NotASeam("installs the parallel-circuit dialog")},
      {"SetView2DCreationDialogs", Wired([] { return View2DCreationDialogs() != nullptr; })},
      {"InstallSceneRenderDialogs", NotASeam("installs the renderers' scene dialogs behind the 2D view")},
      {"SetPageMainWindow", Wired([] { return PageMainWindow() != nullptr; })},
      {"SetViewPointDialogs", Wired([] { return ViewPointDialogs() != nullptr; })},
      {"SetPageLibraryWindows", Wired([] { return PageLibraryWindows() != nullptr; })},
      {"SetView2DServices", Wired([] { return View2DServices() != nullptr; })},
      {"SetPolygonCutter2D", Wired([] { return InstalledPolygonCutter2D() != nullptr; })},
      {"SetPrinterSystem", Default("Qt's printers")},
      {"SetView3DStatusSink", Wired(HOLDS(SetView3DStatusSink))},
      {"SetView3DServices", Wired([] { return View3DServices() != nullptr; })},
      {"SetView3DCommandServices", Wired([] { return View3DCommandServices() != nullptr; })},
      {"SetView3DRenderServices", Wired([] { return View3DRenderServices() != nullptr; })},
      {"SetView3DShapeServices", Wired([] { return View3DShapeServices() != nullptr; })},
      {"SetView3DExchange", Wired([] { return View3DExchange() != nullptr; })},
      {"SetView3DPhotonRender", Wired([] { return bool(InstalledView3DPhotonRender()); })},
      {"SetView3DRender", Wired([] { return View3DRender() != nullptr; })},
      {"SetView3DLitRender", Wired([] { return bool(InstalledView3DLitRender()); })},
      {"InstallFrameRenderDialog", NotASeam("installs the frame render dialog behind the pictures' dialogs")},
      {"SetFrameRenderers", Wired([] {
         // The four functions are installed together as one structure, and the probe wants all of
         // them. Filling three and leaving the last empty still counts as not installed.
         const FrameRenderers &r = InstalledFrameRenderers();
         return r.photographic && r.architectural && r.silhouette && r.outsideTracerRunning;
       })},
      {"SetStoppableTaskWait", Wired([] { return bool(InstalledStoppableTaskWait()); })},
      {"SetView3DMainToolbarSource", Wired(HOLDS(SetView3DMainToolbarSource))},
      {"SetNotePageToolbarSource", Wired(HOLDS(SetNotePageToolbarSource))},
      {"SetView2DMainToolbarSource", Wired(HOLDS(SetView2DMainToolbarSource))},
      {"SetSharedPrintContext", Wired(HOLDS(SetSharedPrintContext))},
      {"SetPrintSurfaceFactory", Default("Qt's printers and PDF engine")},
      {"InstallNotePageFactory", NotASeam("installs the note page's factory (checked with InstallPageFactory)")},
      {"InstallPage2DFactory", NotASeam("installs the plain 2D page's factory (the studio's 2D pages are views)")},
      {"SetMovieHost", Wired([] { return MovieHost() == &CameraPathMovieHost(); })},
      {"InstallMovieCodecChoice", NotASeam("installs the movie codec choice")},
      {"SetGraphPageDialogs", Wired([] { return GraphPageDialogs() != nullptr; })},
      {"SetInfoTextEditor", Wired(HOLDS(SetInfoTextEditor))},
      {"SetView2DStatusSink", Wired(HOLDS(SetView2DStatusSink))},
      {"InstallView2DFactory", NotASeam("installs the 2D view's page factory")},
      {"SetViewColourDialogMaker", Wired(HOLDS(SetViewColourDialogMaker))},
      {"InstallView3DFactory", NotASeam("installs the 3D view's page factory")},
      {"SetPageScriptHooks", Wired([] { return PageScriptHooks() != nullptr; })},
      {"SetView3DElementMaker", Wired([] { return View3DElementMaker() != nullptr; })},
      // ---- solids ----
      {"SetBooleanToolSettings", NotASeam("the boolean tool's settings")},
      {"SetMultiEditForm", Default("the multi-face element's own form")},
      {"InstallPlanarCutter", NotASeam("installs the polygon cutter")},
      {"InstallCsgKernel", NotASeam("installs the solid kernel")},
      {"InstallSceneLighting", NotASeam("installs the scene lighting")},
      {"SetMeshMergeQuestion", Default("the yes/no message box")},
      {"SetLightEditor", Wired(HOLDS(SetLightEditor))},
      {"SetText3DEditor", Wired(HOLDS(SetText3DEditor))},
      {"SetRepeatEditor", Wired(HOLDS(SetRepeatEditor))},
      {"SetAnimatorEditor", Wired(HOLDS(SetAnimatorEditor))},
      {"InstallAnimatorEditor", NotASeam("installs the object animation dialog")},
      {"SetView3DGroupMaker", Wired([] { return View3DGroupMaker() != nullptr; })},
      {"SetAnimationInList", NotASeam("the animator clock over a list")},
      {"SetAnimationTimeInList", NotASeam("the animator clock over a list")},
      {"InstallRepeaterDialogs", NotASeam("installs the repeater form and the repeater and animation-group services")},
      // ---- dialogs ----
      {"SetColourChooser", Default("Qt's colour dialog")},
      {"InstallPageCommandDialogs", NotASeam("installs the page command dialogs")},
      {"InstallCreationDialogs", NotASeam("installs the creation dialogs")},
      {"InstallDialogServices", NotASeam("installs the dialogs' services")},
      {"SetCreationForms", Default("the studio's creation forms")},
      {"InstallElementEditDialogs", NotASeam("installs the element edit dialogs")},
      {"InstallElement2DDialogs", NotASeam("installs the 2D element, table and cut dialogs")},
      {"InstallSculptureDialog", NotASeam("installs the cut element's dialog")},
      {"InstallSurfaceDialogs", NotASeam("installs the grid and poster dialogs")},
      {"InstallWallsDialogs", NotASeam("installs the walls dialogs")},
      {"InstallKitchenTools", NotASeam("installs the kitchen tools and the cabinet body's dialog")},
      {"SetWallsEditor", Wired([] { return WallsEditor() != nullptr; })},
      {"SetWallsOutlineDialog", Wired([] { return WallsOutlineDialog() != nullptr; })},
      {"SetLoadArchiveRunner", Wired(HOLDS(SetLoadArchiveRunner))},
      {"InstallPrismDialogs", NotASeam("installs the profiled slab's and the prism's dialogs")},
      {"InstallTubeRevolutionDialogs",
       NotASeam("installs the tube's and the solid of revolution's dialogs and kinds, and the Bezier surface dialog")},
      {"InstallTargetComponentsDialog", NotASeam("installs the target dialog of the material requests")},
      {"SetObjectTargetDialog", Wired(HOLDS(SetObjectTargetDialog))},
      {"InstallInfoTextDialogs", NotASeam("installs the information editor and the views' point dialogs")},
      {"InstallPointDialogs", NotASeam("installs the group status dialog")},
      {"InstallLightDialog", NotASeam("installs the light dialog and the creation of lights")},
      {"InstallText3DDialog", NotASeam("installs the 3D text dialog and the creation of 3D texts")},
      {"SetDeleteArchiveRunner", Wired(HOLDS(SetDeleteArchiveRunner))},
      {"InstallTextLabelDialogs", NotASeam("installs the label dialog and the 2D views' creation dialogs")},
      // ---- script ----
      {"InstallExpressionEvaluator", NotASeam("installs the expression evaluator")},
      {"SetUidClock", NotASeam("the clock of unique identifiers (tests replace it)")},
      {"SetShellOpener", NotASeam("the desktop opener's program name")},
      {"SetScriptViewServices", Wired(HOLDS(SetScriptViewServices))},
      {"SetGeoDxf2DWriter", Wired(HOLDS(SetGeoDxf2DWriter))},
      {"SetScriptMovieRecorderMaker", Default("the AVI recorder")},
      {"SetScriptMovieOpener", Default("the desktop's opener")},
      {"InstallViewPointSource", NotASeam("installs the construction-point source")},
      {"InstallScriptPageHooks", NotASeam("installs the page script hooks")},
      {"SetScriptStudio", Wired([] { return ScriptStudio() != nullptr; })},
      {"SetEditorLibraryPath", NotASeam("where a test finds the script dialogs' editor library")},
      {"SetVec3Word", NotASeam("a vector's fourth word")},
      {"SetMaterialServices", Wired([] { return MaterialServices() != nullptr; })},
      {"InstallStudioViewServices", NotASeam("installs the script view services")},
      {"InstallMaterialServices", NotASeam("installs the material services")},
      {"SetConstructionPointSource", Wired([] { return ConstructionPointSource() != nullptr; })},
      {"SetLuaDebugEnabled", NotASeam("the script debugger switch")},
      {"SetAtomCreator", NotASeam("one keyword of the script constructors' table")},
      {"InstallElementScriptHost", NotASeam("installs the element script host")},
      {"InstallCorpusScripting", NotASeam("installs the cabinet body's schema scripts and methods")},
      {"InstallScriptedElements", NotASeam("installs the scripted elements' factory, constructor and colour stock")},
      {"SetColorStockAccess", Wired(HOLDS(SetColorStockAccess))},
      {"SetCabinetBodyCreator", Wired(HOLDS(SetCabinetBodyCreator))},
      {"SetLoadAtomDialogRunner", Wired(HOLDS(SetLoadAtomDialogRunner))},
      // ---- data ----
      {"SetOdbcProviderFactory", Wired(HOLDS(SetOdbcProviderFactory))},
      {"SetLibraryPlaceholderMaker", Wired(HOLDS(SetLibraryPlaceholderMaker))},
      {"InstallLibraryPlaceholders", NotASeam("installs the library placeholders")},
      {"InstallLibraryPageDialogs", NotASeam("installs the library dialogs of the pages")},
      {"SetLibraryArchiveCommand", Wired(HOLDS(SetLibraryArchiveCommand))},
      {"InstallModelFormatLists", NotASeam("installs the model formats into the file dialogs")},
      // ---- render ----
      {"SetRenderFolders", Default("the program folder for the tracer, the user's data folder for its files")},
      {"SetRenderViewerHost", Wired([] { return RenderViewerHost() != nullptr; })},
      {"SetOutsideProgramStarter", Default("a detached start from an argument vector")},
      {"SetLitRenderer", Wired([] { return bool(LitRenderer()); })},
      {"InstallRenderViewer", NotASeam("installs the result viewer")},
  };
  return seams;
}

// Every namespace-scope function of the lower folders' headers named Set... or Install...: the
// shape of the interfaces a higher folder installs. The Windows vocabulary of the window layer
// (platform/gui/Win*.h: SetWindowText, SetScrollPos ...) is left out.
std::set<std::string> DeclaredSeams()
{
  // The build passes this folder's own source directory; its parent holds the sibling folders
  // named below. A wrong path yields an empty set here, which the test reports separately before
  // comparing any names.
  const fs::path root = fs::path(MDLT_FOLDER_SOURCE_DIR).parent_path();
  // The line has to begin in its first column with the return type and carry the name and its
  // opening bracket, so indented class members are passed over. After Set or Install a capital
  // must follow: "cPageFactory InstallPageFactory(" gives InstallPageFactory, while a name
  // beginning "Settings" gives nothing, its fourth letter being small.
  const std::regex declaration(R"(^[A-Za-z_][A-Za-z0-9_:<>*&, ]*\b((?:Set|Install)[A-Z][A-Za-z0-9_]*)\s*\()");
  // A set, so overloads and repeated declarations of one name count once and need one row in the
  // table.
  std::set<std::string> names;
  // Interfaces are looked for in these folders alone. A new lower folder has to be added here,
  // otherwise the interfaces it declares are not compared with the table at all.
  for (const char *folder : {"platform", "core", "shell", "OGL", "elements2d", "elements3d", "pages", "solids",
                             "dialogs", "script", "scripted", "data", "render"}) {
    // A folder that is not there is skipped, because the recursive iterator would throw on it.
    if (!fs::is_directory(root / folder))
      continue;
    // Subfolders are walked too, so a header's depth makes no difference; the order of the walk
    // does not matter either, as the names end up sorted in the set.
    for (const auto &entry : fs::recursive_directory_iterator(root / folder)) {
      const fs::path &path = entry.path();
      // The generic form has forward slashes on each platform, which the folder patterns below
      // depend on; with native separators "/tests/" would not be found in a Windows path.
      const std::string text = path.generic_string();
      // Headers that serve tests, fuzzing, benches and tools are left out: the studio's wiring has
      // no reason to install what they declare. The rfind at position 0 is a starts-with test, so
      // in platform/gui a header named Win-something is skipped while one with "Win" further on in
      // its name is read.
      if (path.extension() != ".h" || text.find("/tests/") != std::string::npos ||
          text.find("/fuzz/") != std::string::npos || text.find("/bench/") != std::string::npos ||
          text.find("/tools/") != std::string::npos || text.find("/testing/") != std::string::npos ||
          (text.find("/platform/gui/") != std::string::npos && path.filename().string().rfind("Win", 0) == 0))
        continue;
      // Headers are read as plain text, one line at a time, without preprocessing. A declaration
      // inside a conditional block therefore counts whatever the build's settings, and a
      // declaration whose return type stands on a line of its own is not matched.
      std::ifstream in(path);
      std::string line;
      // The match refers to characters inside the current line, so the name is copied into the set
      // before the next line is read over it.
      std::smatch match;
      while (std::getline(in, line))
        if (std::regex_search(line, match, declaration))
          names.insert(match[1]);
    }
  }
  return names;
}

class StudioWiring : public mdlt::testing::QtTestFixture {};

// Runs in three stages that must keep their order. First the names are compared in both
// directions, which needs no wiring. Then the studio is wired and the kWired probes are run. Last
// the real main window is started, and the kAtStart probes are run from inside its message loop,
// since what they look for is installed while that window is being made.
TEST_F(StudioWiring, EveryInterfaceOfTheLowerFoldersIsInstalledOrListedWithWhatWillFillIt)
{
  const std::set<std::string> declared = DeclaredSeams();
  // Stops here when the scan found nothing. Otherwise the loop over the declared names would pass
  // without checking one, and the loop over the table would report each row as stale, hiding the
  // real cause.
  ASSERT_TRUE(declared.count("SetSceneServices")) << "the headers were not found from " << MDLT_FOLDER_SOURCE_DIR;
  for (const std::string &name : declared)
    EXPECT_TRUE(Seams().count(name)) << name << ": a new interface; install it in WireStudioServices and list it";
  // The reverse direction: a row whose function was renamed or removed must go too, so that the
  // table does not keep vouching for something that is gone.
  for (const auto &[name, seam] : Seams()) {
    EXPECT_TRUE(declared.count(name)) << name << " is listed but no header declares it any more";
    EXPECT_TRUE(seam.installed || !seam.why.empty()) << name << ": say why it is not checked";
  }

  // Comes after the name checks and before any probe. It is also what the main window started
  // further down relies on, which is why the probes have to give back what they take out.
  WireStudioServices();
  // Failures are expectations rather than assertions, so one run names each empty interface
  // instead of stopping at the first.
  for (const auto &[name, seam] : Seams())
    if (seam.kind == Kind::kWired) {
      EXPECT_TRUE(seam.installed()) << name << " is left empty by the studio's wiring";
    }
  // The commands whose dialogs are built have their targets.
  for (int id : {32792, 40032, 40033, 40038, 40130, 40337, 40182})
    EXPECT_TRUE(HasMainCommandTarget(id)) << "command " << id << " stays greyed";

  // What the application's start installs: probed while its main window runs.
  std::map<std::string, bool> atStart;
  // Filled in by the callback while the window runs, and judged after it has closed. The flags all
  // begin as false, so a callback that did not run, or that skipped a branch, shows up as a
  // failure.
  struct {
    bool page3DFound = false, page2DRefused = false, pickNoted = false;
    bool openGlInfoEnabled = false, helpItemsThere = false;
    bool noToolbarNoImages = false, toolbarImagesOfTheActivePage = false;
  } seen;
  {
    cWinApp app;
    // Queued before WinMain is called and run by its message loop, when the main window exists.
    // Capturing by reference is sound because WinMain returns within this block, while app, seen
    // and atStart are still alive.
    mdlt::win::RunLater([&] {
      // The results are stored and not checked on the spot: once the window is closed, what the
      // start installed may be gone, so this is the moment to ask.
      for (const auto &[name, seam] : Seams())
        if (seam.kind == Kind::kAtStart)
          atStart[name] = seam.installed();
      // Used without a null test: at this point the start has already made the main window.
      cMainWin *main = app.Main();
      // Frames and scenes find the 3D page by its tab (its main list), never the 2D page.
      auto *page3D = dynamic_cast<cPageLists *>(main->FindPageByName("Page3D"));
      cPage3DLookup *lookup = Page3DLookup();
      // Compares addresses, not contents: the lookup must hand out the page's own main list, not a
      // copy or the list of another page. A missing lookup or page leaves the flag false instead
      // of crashing.
      seen.page3DFound = lookup && page3D && lookup->Find3DPageElements("Page3D") == &page3D->MainList();
      // Two ways of finding nothing are tried: the name of a page that exists but is of the wrong
      // kind, and an empty name. Both have to give null.
      seen.page2DRefused = lookup && !lookup->Find3DPageElements("Page2D") && !lookup->Find3DPageElements("");
      if (lookup) {
        const float point[3] = {1, 2, 3};
        // The point goes in through the installed interface and is read back from the studio's own
        // lookup object. If the two were different objects the values would not arrive. Small
        // whole numbers are exact as floats, so a plain comparison is enough.
        lookup->NoteLastPicked3DPoint(point);
        seen.pickNoted = StudioPage3DLookup().LastPicked3DPoint() == std::array<float, 3>{1, 2, 3};
      }
      // "OpenGL Info..." waits for its dialog: grey on the active 3D page, which enables it.
      HMENU help = GetSubMenu(GetMenu(main->hWnd), 8);
      // GetMenuState answers UINT(-1) for a command the menu does not have, which is how presence
      // is told apart from state. The menu handle is tested first because the index 8 may name no
      // popup.
      seen.helpItemsThere = help && GetMenuState(help, 40182, MF_BYCOMMAND) != UINT(-1);
      // Sent, not posted, so the items have been updated when the call returns. It stands for the
      // user opening the menu: the low word is the popup's position, 8, and the high word 0 says
      // it is not the window's system menu.
      SendMessage(main->hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(help), MAKELPARAM(8, 0));
      // Must follow the message above, which is when items are greyed or enabled. For a missing
      // item the state has all its bits set, the grey bit among them, so this flag stays false in
      // that case as well.
      seen.openGlInfoEnabled = (GetMenuState(help, 40182, MF_BYCOMMAND) & MF_GRAYED) == 0;
      // Menu icon programs draw from the active page's first toolbar: none without a script
      // toolbar, its strip once the application script gives one.
      {
        // Emptying the interface is the way to get hold of its function. It is given back as a
        // copy and not moved, because the same function is called several times below.
        ActivePageToolbarImages images = SetActivePageToolbarImages(nullptr);
        SetActivePageToolbarImages(images);
        auto *active = dynamic_cast<cPageWinBase *>(main->GetActivePage());
        // Without the function or an active page of the right class, both toolbar flags keep their
        // false value and both expectations at the end fail.
        if (images && active) {
          // With no toolbar the image function has to answer null. If the page already has one,
          // there is nothing to show here and the flag is set true, so the check does not depend
          // on the page starting without a toolbar.
          seen.noToolbarNoImages = active->toolbars[0].bar.hWnd || images() == nullptr;
          struct : cPageScriptHooks {
            void RunOnKey(int) override {}
            void RunOnEstimate() override {}
            bool ReadToolBar(ScriptSectionTable &sections) override
            {
              // The outer key names the section and each inner map is one button, its properties
              // given as text. Returning true reports that sections were supplied.
              sections = {{"1", {{"id_img", "5"}, {"text", "Cinq"}, {"source", "tool.lua"}, {"context", "23"}}}};
              return true;
            }
          } toolbarHooks;
          cPageScriptHooks *hooks = SetPageScriptHooks(&toolbarHooks);
          ForgetScriptToolbarTemplate();
          active->BuildScriptToolbar();
          // The test for a non-null answer matters: without it, a function giving null and a bar
          // without images would compare equal and pass.
          seen.toolbarImagesOfTheActivePage =
              active->toolbars[0].bar.hWnd && images() && images() == active->toolbars[0].bar.ImageList();
          SetPageScriptHooks(hooks);
          ForgetScriptToolbarTemplate();
        }
      }
      // Posted, so this callback finishes before the window handles its closing. It is also what
      // ends the loop: without it WinMain would not return and the test would hang.
      PostMessage(main->hWnd, WM_CLOSE, 0, 0);
    });
    // Blocks until the message posted above closes the window; the zero it returns is the proof of
    // an orderly end.
    EXPECT_EQ(WinMain(app, SW_SHOWNORMAL), 0);
  }
  // Reading a name that the callback did not record inserts false, so a start that ended before
  // the probes ran fails for each kAtStart row.
  for (const auto &[name, seam] : Seams())
    if (seam.kind == Kind::kAtStart) {
      EXPECT_TRUE(atStart[name]) << name << " is left empty by the studio's start";
    }
  EXPECT_TRUE(seen.page3DFound);
  EXPECT_TRUE(seen.page2DRefused);
  EXPECT_TRUE(seen.pickNoted);
  // An assertion, unlike its neighbours: whether the item is enabled has no meaning when the menu
  // does not contain it.
  ASSERT_TRUE(seen.helpItemsThere);
  EXPECT_TRUE(seen.openGlInfoEnabled); // the report dialog is installed and a page is open
  EXPECT_TRUE(seen.noToolbarNoImages);
  EXPECT_TRUE(seen.toolbarImagesOfTheActivePage);
}

// A vector scene holding a recorded picture was refused on load (nothing could hold the picture),
// so a project with one opened as damaged: it reads back with its picture.
TEST_F(StudioWiring, AVectorSceneWithARecordedPictureReadsBack)
{
  WireStudioServices();
  auto picture = std::make_unique<cGlMacro>();
  // The first corner is deliberately the origin. A picture that dropped or overlooked an all-zero
  // vertex would come back with two vertices instead of three.
  const float corners[3][3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
  // The recording calls go in a fixed order: begin, vertices, close, finalise. Each answers
  // whether it succeeded and is asserted, so a fault in making the picture is not mistaken for one
  // in saving or loading it.
  ASSERT_TRUE(picture->BeginRecord(kMacroTriangles, 0x0000FF));
  for (const auto &corner : corners)
    ASSERT_TRUE(picture->AddVertex(corner, 0));
  ASSERT_TRUE(picture->CloseRecord());
  ASSERT_TRUE(picture->Finalise());
  cOglScene2D scene;
  // The scene takes ownership and the local pointer is empty from here on, so the written picture
  // is later fetched back from the scene.
  scene.SetMacro(std::move(picture));
  cMemArc arc;
  ASSERT_TRUE(scene.Save(arc));
  // The same archive is written and then read, so its position has to return to the start;
  // otherwise reading would begin behind the record.
  arc.Seek(0, 0);
  int32_t type = 0; // the record starts with the kind, as the element stream reads it
  // Save writes the kind in front, but Load expects it to have been consumed already. This read
  // checks the value and also moves the archive to where Load must begin.
  ASSERT_TRUE(arc.ReadValue(type));
  EXPECT_EQ(type, ATOM_2DSCENE3D);
  cOglScene2D read;
  ASSERT_TRUE(read.Load(arc));
  // A scene that loads without its picture would pass the line above, so its presence is asserted
  // separately.
  ASSERT_NE(read.Macro(), nullptr);
  // Scenes hold their picture through a more general type; the casts reach the recorded cells and
  // check that the loaded one is again a cGlMacro.
  auto *written = dynamic_cast<cGlMacro *>(scene.Macro()), *back = dynamic_cast<cGlMacro *>(read.Macro());
  ASSERT_TRUE(written && back);
  EXPECT_EQ(back->VertexCount(), 3) << "the corners, the first of them the origin";
  // The loaded cells are compared with the written ones rather than with constants, so the test
  // does not depend on how a picture is laid out internally.
  EXPECT_EQ(back->Cells(), written->Cells());
}

// Values the wiring hands down rather than interfaces: the feet-and-inches display reaches the
// dimensions, and the 2D page's print scale the line widths.
TEST_F(StudioWiring, TheFeetAndInchesSettingReachesTheDimensions)
{
  WireStudioServices();
  // The settings go to a file in a temporary folder, which keeps the test away from the settings
  // of whoever runs it. The registry receives a bare pointer, so the store must stay alive until
  // it is detached at the end.
  auto store = std::make_unique<mdlt::cSettingsStore>(mdlt::testing::MakeTempDir("wiring-settings") / "settings.reg");
  Registry.UseStore(store.get());
  // Kept because it is a global that other tests in this process read.
  const bool was = Dimension2DFeetInches;
  // Both values are tried, since a loader that always gave the same answer would pass with one of
  // them.
  for (bool on : {true, false}) {
    RegWriteBool("TUNE_FOOTINCH_METRIC", on);
    // Set to the opposite first, so the right value can only come from loading. With on = true the
    // dimensions start at false and have to become true; without this line a loader that did
    // nothing could pass by luck.
    Dimension2DFeetInches = !on;
    LoadAllSettings();
    // An expectation and not an assertion: a failure must still reach the lines below that restore
    // the globals and detach the store.
    EXPECT_EQ(Dimension2DFeetInches, on);
  }
  Dimension2DFeetInches = was;
  FeetInchMode = false;
  // Has to happen before the function ends, because the store is destroyed there and the registry
  // would keep a pointer to it.
  Registry.UseStore(nullptr);
}

// The scripted drawing kinds come from the element stream's factory and from Atom in scripts.
TEST_F(StudioWiring, TheScriptedDrawingKindsAreMadeByTheStreamAndByScripts)
{
  // The classes for these two kinds are supplied by the wiring, for the stream and for scripts
  // alike, so both halves of the test depend on this call.
  WireStudioServices();
  for (int32_t type : {int32_t(ATOM_LUA3D), int32_t(ATOM_LGROUP3D)}) {
    // The caller owns what the factory returns, so each element is deleted at the end of its pass.
    std::unique_ptr<cAtom> made(CreateAtom(type));
    ASSERT_TRUE(made) << type;
    EXPECT_EQ(made->TypeId(), type);
  }
  {
    // In a block of its own so that the interpreter is closed before the leftover elements are
    // deleted; until then the script's values may still refer to them.
    cLua lua;
    ASSERT_TRUE(lua.Open(0xFFFF));
    // The checks are made by the script itself: a nil from Atom, or a failing getSize, raises a
    // Lua error, and the chunk then does not succeed. The second call also shows that the scripted
    // group answers a method.
    EXPECT_TRUE(lua.DoString("assert(Atom('LUA3D', 'defs/shapes', 'Shape')) assert(Atom('LGROUP3D'):getSize())"));
  }
  // Elements made by the script were not given to any list, so they are cleared away here instead
  // of staying behind for the next test.
  DeleteUnheldRegisteredAtoms();
}

// Reading a record makes its element from the type id alone: once the studio is wired, every kind
// of the keyword table but PARAM3D has its class, which answers that id; no other id makes one.
TEST_F(StudioWiring, EveryKindOfTheTypeTableIsMadeFromItsTypeId)
{
  WireStudioServices();
  // The range begins below zero and runs on through ids the keyword table does not know, so
  // refusals are tested along with the known kinds. A kind numbered above 1030 would need a higher
  // limit to be covered.
  for (int32_t id = -2; id <= 1030; ++id) {
    std::unique_ptr<cAtom> made(CreateAtom(id));
    // The branch for ids that must be refused. ATOM_PARAM3D is named because it is in the keyword
    // table and yet has no class; it is expected to give null just like an unknown number.
    if (!IsKnownAtomType(id) || id == ATOM_PARAM3D) {
      EXPECT_EQ(made, nullptr) << id;
      continue;
    }
    // Asserted because the lines below use the element. The message gives number and name, which a
    // bare failure inside such a long loop would not.
    ASSERT_TRUE(made) << id << " " << AtomTypeName(id);
    EXPECT_EQ(made->TypeId(), id) << AtomTypeName(id);
    // The group is tested first, so it answers 3 whatever its number. For the rest 49 is the
    // boundary: id 48 must answer 2 and id 49 must answer 1. A new kind has to be numbered on the
    // side that fits its code.
    EXPECT_EQ(made->KindCode(), id == ATOM_GROUP ? 3 : id < 49 ? 2 : 1) << AtomTypeName(id);
    if (id != ATOM_LGROUP3D) { // the scripted group is its module's business
      // Being a list is expected of the group and the animation kind and denied for the others, so
      // a new container kind has to be added to this condition.
      EXPECT_EQ(made->IsList(), id == ATOM_GROUP || id == ATOM_ANIM3D) << AtomTypeName(id);
    }
  }
  DeleteUnheldRegisteredAtoms();
}

} // namespace
