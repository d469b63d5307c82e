// Shows a generated dialog as a person would see it and saves a picture of it.
// Run under a display (Xvfb :95 & then DISPLAY=:95 dialog_demo out.png [scheme]); without one
// Qt's offscreen platform draws it. The scheme (1 Blue ... 5 Dark gray) paints the dialog in
// that colour scheme, as the settings loader does.
#include "DialogInput.h"
#include "GuiApplication.h"
#include "cDlg.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
  mdlt::cGuiApplication app(argc, argv);
  const std::string out = argc > 1 ? argv[1] : "dialog_demo.png";
  ColorScheme = argc > 2 ? std::atoi(argv[2]) : 0;
  ApplyColorScheme();
  if (ColorScheme >= 1 && ColorScheme <= 5)
    ReplaceDialogBrush(SchemeDialogColor);
  float width = 120.5f, height = 80.0f;
  int copies = 3, options = 2;
  bool highResolution = true, left = true, right = false;
  std::string name = "Affiche du salon";
  bool saved = false;
  RunLater([&] {
    for (HWND h : GetTopLevelWindows())
      if (GetClassNameString(h) == "#32770" && IsWindowVisible(h)) {
        saved = SaveWindowImage(h, out);
        SendMessage(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      }
  });
  const bool ok = DialogInput(nullptr, 1 /* help id: the caption's help button */, "Paramètres de l'affiche",
                              "&Largeur %8f+; &Hauteur %8f; &Copies %4d; Options %0E; &Haute résolution %-1b; "
                              "&Cadre %1m; À &gauche %1B; À &droite %1B; &Nom %20s;",
                              &width, &height, &copies, &highResolution, &options, &left, &right, &name);
  std::printf("dialog %s, picture %s: %s\n", ok ? "confirmed" : "cancelled", saved ? "saved" : "NOT saved", out.c_str());
  std::printf("width %.2f height %.2f copies %d high %d options %d left %d right %d name \"%s\"\n", width, height,
              copies, highResolution, options, left, right, name.c_str());
  return saved && ok ? 0 : 1;
}
