// The stand-in page of every kind until the pages exist: a plain window that takes part in
// activation and layout, holds no elements and writes an empty record.
#pragma once

#include "cPageWin.h"

class cBlankPage : public cPageWin {
public:
  explicit cBlankPage(int kind) : kind(kind) {}
  int GetKind() override { return kind; }
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  void LayoutToolbars(cMoveWindow &, const RECT &) override {}
  void OnActivatePage() override { active = true; }
  void OnDeactivatePage() override { active = false; }
  void UpdateMenuState(HMENU, int) override {}
  void CollectColors() override {}
  void UpdateToolbarState() override {}
  void RefreshView() override;
  bool WritePage(cVirtualArc &) override { return false; }
  bool ReadPage(cVirtualArc &) override { return false; }
  bool AddAtom(cAtom *) override { return false; }
  void BuildScriptToolbar() override {}

  bool Active() const { return active; }

private:
  int kind;
  bool active = false;
};

// Installs the stand-in as the factory of the note pages (2D and 3D pages are real ones).
void InstallBlankPageFactories();
