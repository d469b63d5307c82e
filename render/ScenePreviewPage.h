// The preview of the scene dialogs: a 3D page window inside a dialog that shows another page's
// lists through its own camera. It borrows the lists only while it draws (they go back before
// anything else runs) and never owns them, so destroying it deletes no element of the document.
#pragma once

#include "ResourceCatalogue.h"
#include "SceneDialogs.h"
#include "cAtomList.h"
#include "cGraphPageLibraryPreview.h"

class cGraphPage3D_Ex1 : public cGraphPage3D_la {
public:
  const char *GetClassName() override { return "cGraphPage3D_Ex1"; }
  void Render() override
  {
    if (!source) {
      cGraphPage3D_la::Render();
      return;
    }
    cAtomList &main = source->MainList(), &aux = source->AuxList();
    MainList().AppendChain(main.TakeAll());
    AuxList().AppendChain(aux.TakeAll());
    cGraphPage3D_la::Render();
    main.AppendChain(MainList().TakeAll());
    aux.AppendChain(AuxList().TakeAll());
  }
  bool OnSetFocus(HWND losing) override
  {
    if (statusWindow)
      SetWindowText(statusWindow, mdlt::win::LoadStringResource(kPreviewKeysString).value_or("").c_str());
    if (hWnd)
      InvalidateRect(hWnd, nullptr, false);
    return cGraphPage3D_la::OnSetFocus(losing);
  }
  bool OnKillFocus(HWND gaining) override
  {
    if (statusWindow)
      SetWindowText(statusWindow, mdlt::win::LoadStringResource(kPreviewClickString).value_or("").c_str());
    return cGraphPage3D_la::OnKillFocus(gaining);
  }
  void ShowAgain()
  {
    if (hWnd)
      InvalidateRect(hWnd, nullptr, false);
  }
  cGraphPage3D *source = nullptr; // borrowed, never owned
  HWND statusWindow = nullptr;
};
