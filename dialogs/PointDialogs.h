// The dialogs that move a view's cursor or edit its construction points by numbers ("Aller en
// position", "Déplacement Polaire", "Intersection", "Modifier Point de Contruction"), the
// attraction constraint, the vertical camera and the group status. The arithmetic is the pages'
// (PointCodes.h); these read the fields, keep the settings and answer the views.
#pragma once

#include "ViewPointDialogs.h"

#include <cstdint>
#include <string>

class cConstruct;
struct cVertex3D;

// Adds this family's resources to the catalogue once.
void EnsurePointResources();

// "Déplacement Polaire": true on OK with the angle (radians), the length and the axis.
bool RunPolarMoveDialog(HWND window, float referenceLength, int &axis, double &angle, double &length);
// "Aller en position": true when the cursor moved to the typed code's position.
bool RunGoToPositionDialog(HWND window, const cGoToPositionArea &area, const cVertex3D *points, int count,
                           float cursor[3]);
// "Intersection": true when the cursor moved.
bool RunIntersectionDialog(HWND window, bool is3D, const cVertex3D *points, int count, float cursor[3]);
// "Modifier Point de Contruction": edits the points in place; the view is repainted after each change.
void RunPointEditor(HWND window, cConstruct &points, bool is3D, const float insertion[3]);

// "Contrainte d'Attraction": IDOK with the new lock word and the cursor's coordinate on the chosen
// axis set to the value; 3 for "Désactiver"; IDCANCEL. `cursor` is in the user frame's coordinates.
int RunAttractionRuleDialog(HWND window, uint32_t &flags, float cursor[3]);
// The entry an attraction set keeps for the typed text: "%7.2f %s" (or feet and inches), at most
// 32 characters; empty when the text holds no finite number.
std::string AttractionEntryText(const std::string &typed);
// The lock word and value "Appliquer" takes from the combo's text for `axisBit` (1, 2 or 4).
bool AttractionApplyText(const std::string &text, uint32_t axisBit, uint32_t &flags, float &value);

// "Caméra Verticale": the radius, the force flag and the height; writes the settings on OK.
bool RunVerticalCameraDialog(HWND window, float &radius, bool &forceHeight, float &height);
// "Groupement": the group's two status bits; true on OK with `flags` holding exactly them.
bool RunGroupStatusDialog(void *parent, int32_t &flags);

// Installs the group status dialog as the groups' edit ("Modifier" on a group).
void InstallPointDialogs();
