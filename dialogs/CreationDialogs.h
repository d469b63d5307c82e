// The resource dialogs of the creation forms, and the installation of this folder's creation
// services where the studio wires its services.
#pragma once

#include "CreationForms.h"
#include "cDlg.h"

// "Arc de Cercle" (resource 199): radius, angle, sector and full circle of a disc.
class cDlgArc3D : public cDlg {
public:
  explicit cDlgArc3D(cDiscValues &values) : values(values), edited(values) {}
  const char *GetClassName() override { return "cDlgArc3D"; }
  int GetHelpId() override { return 40160; }
  bool OnInitDialog(HWND focus) override;
  bool OnCommand(int id, int code, HWND control) override;
  void OnOK() override;
  // Runs the dialog; true on OK with the values written back.
  bool Run(void *owner);

protected:
  virtual int ResourceId() const { return 199; }
  // The disc's checks of OnOK: false (after a beep) when the dialog must stay.
  bool ReadDisc();

  cDiscValues &values;
  cDiscValues edited; // what OK writes back

private:
  bool settingAngle = false;
};

// "Arc de Cone" (resource 200): the disc's fields with the base and top radii, height and faces.
class cDlgCone3D : public cDlgArc3D {
public:
  explicit cDlgCone3D(cConeValues &values) : cDlgArc3D(values), cone(values), coneEdited(values) {}
  const char *GetClassName() override { return "cDlgCone3D"; }
  int GetHelpId() override { return 40161; }
  bool OnInitDialog(HWND focus) override;
  bool OnCommand(int id, int code, HWND control) override;
  void OnOK() override;
  bool Run(void *owner);

protected:
  int ResourceId() const override { return 200; }

private:
  cConeValues &cone;
  cConeValues coneEdited;
  bool topTyped = false;
};

// The studio's forms: the generated forms, the input box and the resource dialogs above.
cCreationForms &StudioCreationForms();

// Installs the box, disc and cone edit dialogs and the 2D arc dialog. The studio calls it once at
// start-up.
void InstallCreationDialogs();
