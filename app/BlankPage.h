// The stand-in of the page kinds still to come (note pages): a plain page window that takes part
// in activation and layout, keeps an information text, answers the page window's requests, holds
// no elements and has no record of its own yet (saving a document with one fails).
#pragma once

#include "cPageWinBase.h"

class cBlankPage : public cPageWinBase {
public:
  explicit cBlankPage(int kind) : kind(kind) {}
  int GetKind() override { return kind; }
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  void OnActivatePage() override
  {
    cPageWinBase::OnActivatePage();
    active = true;
  }
  void OnDeactivatePage() override
  {
    cPageWinBase::OnDeactivatePage();
    active = false;
  }
  void RefreshView() override;
  // The record belongs to the real page of the kind: none is written or read here.
  bool WritePage(cVirtualArc &) override { return false; }
  bool ReadPage(cVirtualArc &) override { return false; }

  bool Active() const { return active; }

private:
  int kind;
  bool active = false;
};

// Installs the stand-in as the factory of the note pages (2D and 3D pages are real ones).
void InstallBlankPageFactories();
