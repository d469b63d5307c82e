#include "DialogServices.h"

#include "ColorDialogs.h"
#include "ElementEditDialogs.h"
#include "PageCommandDialogs.h"
#include "ViewColourDialogs.h"

#include <type_traits>

void InstallView3DElementMaker(); // View3DMakers.cpp

namespace {

// A view's colour dialog: the dialog object lives as long as the view keeps this.
template <class Dialog> class cViewDialog : public cViewColourDialog {
public:
  explicit cViewDialog(HWND view) { dialog.Create(view); }
  HWND Window() const override { return dialog.hWnd; }
  void SetMaterial(const cColor3D &material) override
  {
    if constexpr (std::is_same_v<Dialog, cColorDlg3D>) {
      dialog.material = material;
      if (dialog.hWnd)
        dialog.Refresh();
    }
  }

private:
  Dialog dialog;
};

} // namespace

void InstallDialogServices()
{
  InstallElementEditDialogs();
  InstallPageCommandDialogs();
  SetViewColourDialogMaker([](HWND view, bool threeD) -> std::unique_ptr<cViewColourDialog> {
    if (threeD)
      return std::make_unique<cViewDialog<cColorDlg3D>>(view);
    // A new 2D view starts with the stored 2D defaults.
    LoadCurrent2DStyle();
    return std::make_unique<cViewDialog<cColorDlg2D>>(view);
  });
  InstallView3DElementMaker();
}
