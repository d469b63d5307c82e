#include "StudioStart.h"
#include "SceneRenderDialogs.h"
#include "SafeFiles.h"

#include "Create2D.h"
#include "Create3D.h"
#include "CreationDialogs.h"
#include "CreationForms.h"
#include "PlanarCut2D.h"
#include "View2DServices.h"
#include "View3DInput.h"
#include "View3DCommandServices.h"
#include "NotePage.h"
#include "PrintDialog.h"
#include "View3DShapes.h"
#include "ElementEditDialogs.h"
#include "ScriptedElements.h"
#include "cAtomCorpus3D.h"
#include "cAtomLuaGroup3D.h"
#include "cAtomRunic3D.h"
#include "Utf8Text.h"
#include "Element2DDialogs.h"
#include "SculptureDialog.h"
#include "SurfaceDialogs.h"
#include "WallsDialogs.h"
#include "KitchenTools.h"
#include "cAtomWalls3D.h"
#include "LibraryStorage.h"
#include "LibraryDialogs.h"
#include "PrismDialogs.h"
#include "ColorByNameDialog.h"
#include "InfoTextDialogs.h"
#include "PointDialogs.h"
#include "ObjectImpact.h"
#include "LightDialog.h"
#include "TargetComponentsDialog.h"
#include "TextLabelDialogs.h"
#include "Text3DDialog.h"
#include "RevolutionForms.h"
#include "MainCommands.h"
#include "MainWinPages.h"
#include "SharedLibrary.h"
#include "ModelFormats.h"
#include "ExchangeCommands.h"
#include "StudioView3DRender.h"
#include "View3DExchange.h"
#include "View3DPhotonRender.h"
#include "PhotonLink.h"
#include "LitRender.h"
#include "LitRenderSeam.h"
#include "GlBackend.h"
#include "StoppableTaskDlg.h"
#include "View3DLitRender.h"
#include "View3DRenderServices.h"
#include "ProgramFolder.h"
#include "cView3D.h"
#include "Paths.h"
#include "MessageBox.h"
#include "PageDialogs.h"
#include "ParallelCircuit.h"
#include "cView2D.h"
#include "DrawModes.h"
#include "ColorDialogs.h"
#include "DialogServices.h"
#include "Elements2D.h"
#include "Elements3D.h"
#include "FileDialogs.h"
#include "LibraryPlaceholders.h"
#include "DatabaseConnection.h"
#include "cDB_odbc.h"
#include "HttpGet.h"
#include "LuaAtom.h"
#include "LuaPlugins.h"
#include "LuaCorpus.h"
#include "LuaView.h"
#include "DocumentType.h"
#include "MainWin.h"
#include "ScriptStudio.h"
#include "StudioViewServices.h"
#include "StudioSceneServices.h"
#include "StudioCommands.h"
#include "StudioRender.h"
#include "FrameRenderDialog.h"
#include "GlConstructPainter.h"
#include "MessageBoxes.h"
#include "OglMaterialServices.h"
#include "PickContext.h"
#include "ProjectFile.h"
#include "QtMessageBox.h"
#include "RouteCout.h"
#include "ScriptEvaluator.h"
#include "ScriptPageHooks.h"
#include "SolidsServices.h"
#include "RepeaterForm.h"
#include "AnimatorEditor.h"
#include "CameraPathRecorder.h"
#include "Page3DMovie.h"
#include "cAtomBool3D.h"
#include "cView3D.h"
#include "cAtomLinkView3D.h"
#include "UserMessages.h"
#include "TraceOutput.h"
#include "WinApp.h"
#include "WinGl.h"
#include "GuiApplication.h"
#include "StudioIcons.h"
#include "cMyToolBar.h"
#include "cStockTexture.h"
#include "CurveElementServices.h"
#include "ElementEditDialogs.h"
#include "cAtomList.h"
#include "cAtomPolygBezier3D.h"
#include "cAtomSplineLine3D.h"
#include "cAtomSurfBezier3D.h"
#include "cAtomSurfSpline3D.h"
#include "LibraryBrowserWindows.h"
#include "LuaToolsUi.h"
#include "LuaGeo.h"
#include "DxfObjWriters.h"
#include "PageCommandDialogs.h"

#include <QApplication>
#include <QIcon>

namespace {

// The main window as the tools library sees it, found at each call (before the window exists and
// after it is gone it answers "no main window").
class cMainWinScriptStudio : public cScriptStudio {
public:
  HWND MainWindow() override
  {
    cMainWin *main = Main();
    return main ? main->hWnd : nullptr;
  }
  std::string ProjectFileName() override
  {
    cMainWin *main = Main();
    return main ? main->DocumentName() : std::string();
  }
  UINT UniqueMessage() override { return ::UniqueMessage(); }

private:
  static cMainWin *Main() { return WinApp() ? WinApp()->Main() : nullptr; }
};

// The lit render waits behind the shared stoppable task dialog: its title is the worker's
// progress, the worker's end notice closes it with 1, the user with 2. The busy flag drops before
// the notice, so a worker that ends before the dialog has a window still ends it as finished.
class cStoppableLitRenderWait : public cLitRenderWait {
public:
  bool Run(const std::atomic<bool> &ended) override
  {
    if (ended)
      return true;
    return RunStoppableTaskDialog(&busy);
  }
  void SetTitle(const std::string &title) override { StoppableTaskPrintf("%s", title.c_str()); }
  void EndNotice() override
  {
    busy = 0;
    NotifyStoppableTaskEnd();
  }

private:
  std::atomic<uint8_t> busy{1};
};

// The studio's lit render of a camera into a view window behind the stoppable task dialog.
bool RunStudioLitRender(const cVIEW_PARAM3D &camera, cAtomList &mainList, cAtomList &auxList, HWND view,
                        std::function<bool()> makeCurrent, bool saveResult)
{
  std::unique_ptr<cLitRenderWait> wait;
  if (const StoppableTaskWaitFactory &factory = InstalledStoppableTaskWait())
    wait = factory(); // none: the frames render without a dialog
  LitRenderHooks hooks;
  hooks.wait = wait.get();
  hooks.showError = [](const std::string &text) { myErrorMsg("%s", text.c_str()); };
  hooks.makeCurrent = std::move(makeCurrent);
  hooks.invalidate = [view] {
    if (view)
      InvalidateRect(view, nullptr, false);
  };
  hooks.iniPath = RtIniPath();
  if (saveResult)
    hooks.imagePath = (mdlt::UserDataDir() / "rndr.jpg").string();
  return RunOsprayRender(camera, mainList, auxList, hooks);
}

// Old documents' CORPUS50 elements become cabinet bodies: the block's flags, thicknesses and
// schema, its placement (scaled from the old units), panels built with messages off.
cAtom *CabinetBodyFromLegacy(const cCabinetBodySetup &setup)
{
  auto *body = new cAtomCorpus3D();
  body->flags = int32_t(setup.flags);
  body->ep = setup.parameters[0];
  body->ee = setup.parameters[1];
  body->ef = setup.parameters[2];
  body->rf = setup.parameters[3];
  body->m_matrix = setup.placement;
  body->schema = mdlt::Utf8FirstCharacters(setup.parameterText, cAtomCorpus3D::kMaxSchema);
  body->BuildPanels(false);
  return body;
}

} // namespace

namespace {
// What the 2D views reach above the pages: the element dialogs' 2D factory and axis orientation,
// the colour chooser.
class cStudioView2DServices : public cView2DServices {
public:
  cAtom *CreateAtom2DFromPoints(cConstruct2D &points, HWND window, int32_t typeId, int32_t kind,
                                const cView2DCreationInput &input) override
  {
    return ::CreateAtom2DFromPoints(points, window, typeId, kind, {input.text, input.flags, input.font});
  }
  bool ChooseUserColor(HWND window, uint32_t &colour) override { return ::ChooseUserColor(window, colour); }
  int RunCutDialog(HWND window) override { return ::RunCutDialog(window); }
  bool OrientAxes(cConstruct2D &points, HWND) override { return OrientAxes2D(points); }
};

// The 3D views' frame from points (the dialogs), the impact on the selected elements and the
// attraction constraint form.
class cStudioView3DServices : public cView3DServices {
public:
  bool OrientAxes(cConstruct3D &points, HWND) override { return OrientAxes3D(points); }
  bool ImpactOnObject(cAtomList &list, const float *from, const float *direction, float *cursor) override
  {
    return ImpactOnSelected(list, from, direction, cursor);
  }
  int AskAttractionRule(HWND window, uint32_t &flags, float *cursor) override
  {
    return RunAttractionRuleDialog(window, flags, cursor);
  }
};
// What the 3D views' commands reach above the pages: the page-link dialog.
class cStudioView3DCommandServices : public cView3DCommandServices {
public:
  bool LinkViewDialog(HWND owner, cAtomList &auxList, const std::string &activePage,
                      const std::vector<std::pair<std::string, bool>> &tabs) override
  {
    std::vector<cPageTab> pages;
    for (const auto &[name, is3D] : tabs)
      pages.push_back({name, is3D});
    return RunLinkViewDialog(owner, auxList, activePage, pages, SceneOfPage3D);
  }
  bool ColourByName(HWND owner, cAtomList &mainList) override
  {
    return RunColorByNameDialog(owner, mainList, EditMaterialModal, ScriptedGroupMembers);
  }
  // The children of a scripted group, which the colour-by-name walk visits like a group's.
  static cAtomList *ScriptedGroupMembers(cAtom &element)
  {
    auto *group = dynamic_cast<cAtomLuaGroup3D *>(&element);
    return group ? &group->mainList : nullptr;
  }
  // "Colorisation" run modally on one material.
  static bool EditMaterialModal(HWND owner, cColor3D &material)
  {
    cColorModalDlg3D dialog;
    dialog.material = material;
    if (!dialog.Run(owner))
      return false;
    material = dialog.material;
    return true;
  }
};
// What the 3D views' shape and material commands reach above the pages: the cut dialog, the
// outside boolean tool and the modal material dialog.
class cStudioView3DShapeServices : public cView3DShapeServices {
public:
  int RunCutDialog(HWND owner) override { return ::RunCutDialog(owner); }
  cAtom *BooleanOf(cAtom &a, cAtom &b, char operation) override
  {
    auto *meshA = dynamic_cast<cAtomMesh3D *>(&a), *meshB = dynamic_cast<cAtomMesh3D *>(&b);
    return meshA && meshB ? cAtomBool3D::BooleanWith(*meshA, *meshB, operation) : nullptr;
  }
  bool EditMaterial(HWND owner, cColor3D &material) override
  {
    return cStudioView3DCommandServices::EditMaterialModal(owner, material);
  }
};
} // namespace

void WireStudioServices()
{
  static bool wired = false;
  if (wired)
    return;
  wired = true;
  // 1. Trace first, so that everything after it can report: platform diagnostics and the standard
  //    streams go to the trace output (and from there to the trace console).
  InstallTraceDiagnosticSink();
  InstallRouteCout();
  // 2. The element kinds, before any record is read or any element made.
  RegisterElements2D();
  RegisterElements3D();
  RegisterSolidsElements();
  //    The 3D polygon's booleans and the cut element's solid differences; the lights, ground and
  //    sky the pages set up and draw.
  InstallPlanarCutter();
  InstallCsgKernel();
  InstallSceneLighting();
  //    Link views (LINKVIEW3D), which include another 3D page's scene.
  RegisterLinkView3D();
  //    Objects of an empty library entry (3D: the box; 2D: a text of the object's name).
  InstallLibraryPlaceholders([](const std::string &name) -> cAtom * { return NewNameText2D(name); });
  //    The database providers of the settings: DB_PROVIDER 1 is a MySQL or MariaDB server through
  //    the ODBC data source "Modelith5" (the connection opens in the application's start-up).
  SetOdbcProviderFactory(MakeOdbcProvider);
  //    The object-library browser: the pages' modeless browser and pane, the scripts' modal one.
  //    (Kept for the whole run: its windows end with their pages.)
  SetPageLibraryWindows(new cLibraryBrowserWindows);
  SetLoadAtomDialogRunner(RunLoadAtomDialog);
  SetDeleteArchiveRunner(RunDeleteArchiveDialog);
  //    The element core's error boxes (damaged records, library links) are the program's own.
  SetErrorBoxHandler([](std::string_view text, std::string_view) { myErrorMsg("%s", std::string(text).c_str()); });
  // 3. The drawing modes, then the hosts the elements reach through them: picking, materials
  //    (with the texture-use hook).
  RegisterOglDrawModes();
  InstallPickContextHost();
  InstallMaterialServices();
  //    Construction points (the points placed by clicks, help lines) drawn with OpenGL.
  InstallGlConstructPainter();
  //    The texture dialogs open in the drawing layer's texture folder.
  SetTextureFolderSource([] { return TextureFolder(); });
  //    The model formats of the import and export dialogs, as the exchange library lists them.
  InstallModelFormatLists();
  //    The scripts' geo.ExportPolylineDXF2D writes through the exchange library's 2D DXF writer.
  SetGeoDxf2DWriter(ExportDxf2D);
  // The 3D views' import and export commands: the readers and writers of the data folder.
  SetView3DExchange(&ModelExchangeCommands());
  //    The photo-realistic render (40327, View():render()): the scene goes to mdlt_rt, the photon
  //    renderer beside the studio's own program.
  SetView3DPhotonRender([](const cVIEW_PARAM3D &camera, cAtomList &mainList, cAtomList &auxList) {
    PhotonLinkHooks hooks;
    hooks.askStop = [](const std::string &text) {
      const std::string question = ResourceText(40078).value_or(text); // translated when a translation has it
      return mdlt::ShowMessageBox(question, "Modelith", mdlt::MB_YESNO | mdlt::MB_ICONQUESTION | mdlt::MB_DEFBUTTON2) ==
             mdlt::IDYES;
    };
    hooks.showError = [](const std::string &text) { myErrorMsg("%s", text.c_str()); };
    hooks.programPath = CompanionProgram("mdlt_rt").string();
    return SendSceneToPhotonRenderer(camera, mainList, auxList, hooks);
  });
  SetView3DRender(&StudioView3DRender());
  //    The lit render (40169) and the panorama's (40329): the engine in-process, frames into the
  //    view behind the stoppable task dialog; a fixed-size panorama leaves "rndr.jpg" in the user's
  //    data folder. The panorama's view context is the one current when its command starts; its
  //    screen test saves nothing.
  SetStoppableTaskWait([] { return std::unique_ptr<cLitRenderWait>(new cStoppableLitRenderWait()); });
  SetLitRenderer([](HWND view, const cVIEW_PARAM3D &camera, cAtomList &mainList, cAtomList &auxList, bool finalRender) {
    const mdlt::GlBinding context = mdlt::GlBackend().Current();
    return RunStudioLitRender(camera, mainList, auxList, view, [context] { return mdlt::GlBackend().Restore(context); },
                              finalRender);
  });
  SetView3DLitRender([](cView3D &view) {
    return RunStudioLitRender(view.camera, view.MainList(), view.AuxList(), view.hWnd, [&view] { return view.MakeCurrent(); },
                              true);
  });
  // 4. The formula evaluator of numeric fields.
  InstallExpressionEvaluator();
  // 5. Every script library is registered before the first script state opens (the main state
  //    opens in the main window's creation): the script folder's own list holds them all today.
  //    The element host: element classes reach scripts through it (their methods, named
  //    commands and hooks), and the element references of every state are checked by it.
  InstallElementScriptHost();
  InstallCorpusScripting();
  InstallScriptedElements();
  SetCabinetBodyCreator(CabinetBodyFromLegacy);
  // 6. The pages: the 2D view, the 3D view, and the stand-in of the kinds whose pages are still to
  //    come; what pages reach above themselves: the main window (found at each call, so this may
  //    come before it exists) and the application script's key hook (after the script libraries).
  InstallNotePageFactory();
  InstallView2DFactory();
  InstallView3DFactory();
  //    The views' parallel-circuit dialog and the 2D view's status texts on the tab bar's
  //    indicators.
  InstallParallelCircuitDialog();
  //    The 2D views' element factory, colour chooser and frame from points (the dialogs), and the
  //    planar polygon cutter (the solids). The cut options are still to come: their command traces
  //    and does nothing. (The views' colour dialogs come with the dialog services below.)
  //    The 2D views' new text, the label dialog and the 2D symbol of a 3D page (the print dialog
  //    traces and does nothing); the views' points report (their other point dialogs trace); the
  //    information texts of elements and pages.
  static cStudioView2DServices view2DServices;
  SetView2DServices(&view2DServices);
  SetPolygonCutter2D(CutPolygons2D);
  InstallTextLabelDialogs();
  //    The hidden-line drawing of a 3D selection (the renderers' dialog behind 40322), over the
  //    creation dialogs just installed.
  InstallSceneRenderDialogs();
  InstallInfoTextDialogs();
  //    The 3D views' page links, and the main toolbar they update.
  static cStudioView3DCommandServices view3DCommandServices;
  SetView3DCommandServices(&view3DCommandServices);
  //    Their cut, booleans and the ground's and sky's material dialog.
  static cStudioView3DShapeServices view3DShapeServices;
  SetView3DShapeServices(&view3DShapeServices);
  const MainToolbarSource mainToolbar = []() -> cMyToolBar * {
    cWinApp *app = WinApp();
    return app && app->Main() ? &app->Main()->MainToolbar() : nullptr;
  };
  SetView3DMainToolbarSource(mainToolbar);
  //    The 2D pages' printing draws its bands in the main window's shared hidden context when the
  //    generic method is off.
  SetSharedPrintContext([](int width, int height) {
    cWinApp *app = WinApp();
    return app && app->Main() && app->Main()->SharedGlMakeCurrent(width, height);
  });
  SetNotePageToolbarSource(mainToolbar);
  SetView2DMainToolbarSource(mainToolbar);
  SetView2DStatusSink([](int control, const std::string &text) {
    if (cWinApp *app = WinApp(); app && app->Main() && app->Main()->Tabs().hWnd)
      app->Main()->Tabs().SetItemTextf(control, "%s", text.c_str());
  });
  //    The 3D views' frame from points and their status texts on the same indicators.
  static cStudioView3DServices view3DServices;
  SetView3DServices(&view3DServices);
  SetView3DStatusSink([](int control, const std::string &text) {
    if (cWinApp *app = WinApp(); app && app->Main() && app->Main()->Tabs().hWnd)
      app->Main()->Tabs().SetItemTextf(control, "%s", text.c_str());
  });
  InstallMainWinPages();
  //    The 3D pages as the 2D frames (picks through them) and the 3D scenes of 2D pages (their
  //    pages, recorded pictures, the shared context and the busy flag) find them: after the main
  //    window's pages, which they look up by name.
  InstallStudioSceneServices();
  //    The new-page and rename commands open the pages' dialogs over this main window.
  InstallMainCommandTarget(40033, [](cMainWin &main) {
    cMainWinPages view([&main] { return &main; });
    return RunNewPageDialog(view);
  });
  InstallMainCommandTarget(40032, [](cMainWin &main) {
    cMainWinPages view([&main] { return &main; });
    return RunRenamePageDialog(view);
  });
  //    Settings, about box, keypad and update check.
  InstallStudioCommands();
  //    The photographic render and panorama of the 3D views, the result viewer, the OpenGL report.
  InstallStudioRender();
  InstallScriptPageHooks();
  // 7. What scripts reach of the main window, and the construction points that number fields
  //    read through x, y and z: the active page's, through its page requests. The View object's
  //    camera, place operation and border flag of the 2D and 3D views.
  static cMainWinScriptStudio scriptStudio;
  SetScriptStudio(&scriptStudio);
  InstallViewPointSource();
  InstallStudioViewServices();
  InstallProjectFileAtomKind();
  // 8. The dialogs: the edit dialogs of the 3D elements, the rectangle and regular-polygon dialogs
  //    of polygon creation and the colour dialogs the views keep beside them; the box, disc, cone
  //    and 2D arc dialogs.
  InstallDialogServices();
  //    The library dialogs behind the pages' save, libraries and manager commands (after the page
  //    command dialogs, which they keep for the pages' other dialogs).
  InstallLibraryPageDialogs();
  InstallCreationDialogs();
  //    The 2D elements' edit dialogs (dimensions, polylines, pictures, tables; the polygon's circle
  //    question) and the cut element's "Sculpture".
  InstallElement2DDialogs();
  InstallFrameRenderDialog(); // a 3D-view frame's edit opens "Rendu Bitmap"
  InstallSculptureDialog();
  //    The walls: their dialogs behind the element and the view's "M&urs...", the factory's walls
  //    from the points, and "&Habillage..." choosing its model in the library browser.
  InstallWallsDialogs();
  InstallKitchenTools();
  PendingKinds().walls = [](int32_t n, const cVertex3D *points) -> cAtom * {
    return cAtomWalls3D::CreateFromPoints(n, points);
  };
  SetLoadArchiveRunner([](HWND, bool is3D) -> cAtom * { return RunLoadAtomDialog(is3D); });
  //    The boolean primitives of the creation factory: the solids folder's builders (the form
  //    always asks for the standard detail).
  cPendingKinds &pending = PendingKinds();
  pending.boolPrimitive = [](int32_t kind) -> cAtom * { return cAtomBool3D::CreatePrimitive(kind, 0); };
  pending.boolSphere = [](int32_t rings, int32_t segments, float radius) -> cAtom * {
    return cAtomBool3D::CreateSphere(rings, segments, radius);
  };
  pending.boolTorus = [](int32_t rings, int32_t segments, float ring, float tube) -> cAtom * {
    return cAtomBool3D::CreateTorus(rings, segments, ring, tube);
  };
  pending.prismMesh = [](int32_t n, const cVertex3D *points) -> cAtom * {
    return cAtomMesh3D::CreatePrismMesh(n, points);
  };
  pending.pyramidMesh = [](int32_t n, const cVertex3D *points) -> cAtom * {
    return cAtomMesh3D::CreatePyramidMesh(n, points);
  };
  //    The light dialog: the lights' edit and new lights from points.
  InstallLightDialog();
  //    Grids from rows of points or swept, posters, and their dialogs ("Maille", "Imposter").
  pending.gridRows = [](int32_t n, const cVertex3D *points) -> cAtom * {
    return cAtomGrid3D::CreateFromRows(n, points);
  };
  pending.gridSweep = [](int32_t n, const cVertex3D *points) -> cAtom * {
    return cAtomGrid3D::CreateSweep(n, points, 0);
  };
  pending.poster = [](const cVertex3D &at, float size) -> cAtom * { return new cAtomPoster3D(at, size); };
  InstallSurfaceDialogs();
  //    The 3D text dialog: the 3D texts' edit and new texts from the 3D view.
  InstallText3DDialog();
  //    The Bezier and spline elements: their builders in the creation factory and the spline's
  //    mode dialog (the Bezier surface's dialog comes with the tubes' dialogs).
  pending.bezierSurface = [](int32_t n, const cVertex3D *points) -> cAtom * {
    return cAtomSurfBezier3D::CreateFromRows(n, points);
  };
  pending.bezierLine = [](int32_t n, const cVertex3D *points) -> cAtom * {
    return cAtomPolygBezier3D::Create(n, points);
  };
  pending.splineLine = [](bool closed, int32_t order, int32_t n, const cVertex3D *points) -> cAtom * {
    return cAtomSplineLine3D::Create(closed, order, n, points);
  };
  pending.splineSurface = [](void *selection) -> cAtom * {
    return selection ? cAtomSurfSpline3D::CreateFromSelection(*static_cast<cAtomList *>(selection)) : nullptr;
  };
  SetSplineModeDialog([](int mode, void *parentWindow) {
    return RunSplineDialog(static_cast<HWND>(parentWindow), mode);
  });
  //    The profiled slab: its factory kind, its edit dialog and 40261's dialog; the prism dialog.
  pending.profiledSlab = [](int32_t n, const cVertex3D *points) -> cAtom * {
    return cAtomFun3D::CreateFromPoints(n, points);
  };
  InstallPrismDialogs();
  //    Tubes and solids of revolution: their dialogs behind the elements, the factory's tube and
  //    revolution kinds, the views' revolution of a selected outline; the Bezier surface dialog.
  InstallTubeRevolutionDialogs();
  //    The target dialog of the 3D views' material requests.
  InstallTargetComponentsDialog();
  //    Repeaters and animation groups: the repeater form behind the repeat's edit and the 3D
  //    view's commands (the animation group's dialog comes with the camera paths).
  InstallRepeaterDialogs();
  InstallAnimatorEditor();
  SetMovieHost(&CameraPathMovieHost());
  InstallMovieCodecChoice();
}

int RunStudio(const std::vector<std::string> &arguments)
{
  // libcurl's global set-up, once, before any other thread runs (the downloads of scripts and of
  // the update check).
  HttpGlobalInit();
  WireStudioServices();
  std::vector<std::string> argvText = {"modelith"};
  argvText.insert(argvText.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  for (std::string &text : argvText)
    argv.push_back(text.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(argvText.size());
  mdlt::cGuiApplication gui(argc, argv.data());
  QApplication::setWindowIcon(ProgramIcon());
  mdlt::win::InstallQtMessageBoxPresenter();
  // With a display every OpenGL context comes from Qt (windows' surfaces, shared objects);
  // without one the EGL back end serves.
  if (!gui.Offscreen())
    mdlt::win::InstallWindowGlBackend();
  // Saves that a killed studio left half written are removed before anything is saved again.
  RemoveAbandonedSaveFiles();
  int code = 0;
  {
    cWinApp app;
    app.SetCommandLine(arguments);
    code = WinMain(app, SW_SHOWNORMAL);
  }
  // The script states are closed: the plug-ins' object lets go of them and the plug-ins unload.
  FreeLuaPluginVM();
  return code;
}
