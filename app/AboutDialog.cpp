/*
 * Fills and serves the about box: Run opens it modally, and OnInitDialog writes the credits, the
 * version and the web link into its controls. Later work arrives as messages: OnMessage paints the
 * two owner-drawn pictures through DrawPicture, DefProc colours the credits field, and OnNotify
 * opens the page when the link is used. The handlers recognise their controls by number and leave
 * other messages to cDlg.
 */
#include "AboutDialog.h"

#include "SettingsDialog.h"
#include "StudioIcons.h"
#include "UpdateCheck.h"
#include "WinCommCtrl.h"
#include "WinLink.h"
#include "WinGdi.h"
#include "WinPaint.h"
#include "WinQt.h"
#include "cRegistry.h"

#include <QIcon>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace {

// A picture drawn into an owner-drawn static: the banner or the program icon.
void DrawPicture(const DRAWITEMSTRUCT &draw, bool banner)
{
  const int width = draw.rcItem.right - draw.rcItem.left, height = draw.rcItem.bottom - draw.rcItem.top;
  // A control without area would give a null QImage, on which no painter can work.
  if (width <= 0 || height <= 0)
    return;
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(0xF0, 0xF0, 0xF0));
  {
    // The inner block ends the painter before the image is converted, so all drawing is finished
    // by then.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (banner) {
      QLinearGradient gradient(0, 0, width, height);
      gradient.setColorAt(0, QColor(0x1F, 0x3A, 0x5F));
      gradient.setColorAt(1, QColor(0x4A, 0x90, 0xC8));
      p.fillRect(image.rect(), gradient);
      // The icon keeps 4 pixels free above and below. At a height of 60 it is 52 wide from x = 6,
      // and the text starts at 68, 10 pixels after it.
      const int side = height - 8;
      ProgramIcon().paint(&p, QRect(6, 4, side, side));
      QFont font("DejaVu Sans");
      font.setBold(true);
      font.setPixelSize(std::max(10, height / 2));
      p.setFont(font);
      p.setPen(Qt::white);
      p.drawText(QRect(side + 16, 0, width - side - 20, height), Qt::AlignVCenter | Qt::AlignLeft, "Modelith-3D");
    } else {
      ProgramIcon().paint(&p, image.rect());
    }
  }
  if (HBITMAP bitmap = mdlt::win::CreateBitmapFromQImage(image)) {
    HDC memory = CreateCompatibleDC(draw.hDC);
    HBITMAP old = SelectObject(memory, bitmap);
    BitBlt(draw.hDC, draw.rcItem.left, draw.rcItem.top, width, height, memory, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
  }
}

} // namespace

std::string AboutCredits()
{
  const char *const paragraphs[] = {
      "Modelith-3D\r\nVersion 90.01\r\n2D drafting and 3D modelling studio\r\nModelith developers",
      "Qt 6 - Copyright (C) The Qt Company Ltd and other contributors. Used under the GNU Lesser General "
      "Public License version 3.",
      "Lua 5.4 - Copyright (C) 1994-2023 Lua.org, PUC-Rio. MIT license.",
      "SQLite - public domain.",
      "CGAL, the Computational Geometry Algorithms Library - Copyright (C) the CGAL project. GNU Lesser General "
      "Public License / GNU General Public License version 3.",
      "Embree - Copyright (C) 2009-2021 Intel Corporation. Apache License 2.0.",
      "Open Asset Import Library (assimp) - Copyright (C) 2006-2021 assimp team. BSD 3-clause license.",
      "libcurl - Copyright (C) Daniel Stenberg and many contributors. curl license (MIT/X derivate).",
      "libjpeg-turbo - This software is based in part on the work of the Independent JPEG Group. IJG and "
      "BSD licenses.",
      "FreeType - Portions of this software are copyright (C) The FreeType Project (www.freetype.org). All "
      "rights reserved. FreeType License.",
      "Fontconfig - Copyright (C) Keith Packard and others. MIT license.",
      "Mesa, GLU and libepoxy - Copyright (C) the Mesa and libepoxy authors. MIT license.",
      "unixODBC - Copyright (C) the unixODBC project. GNU Lesser General Public License.",
      "QScintilla - Copyright (C) Riverbank Computing Limited. GNU General Public License version 3.",
      "Clipper (polyclipping) - Copyright (C) Angus Johnson. Boost Software License 1.0.",
  };
  std::string text;
  for (const char *paragraph : paragraphs) {
    // The text is empty only before the first paragraph, so separators stand between paragraphs
    // and not at either end.
    if (!text.empty())
      text += "\r\n__\r\n";
    text += paragraph;
  }
  return text;
}

std::string MakerPage()
{
  std::string page;
  if (!RegReadStdString("MAKER_PAGE", page) || page.empty())
    page = "https://modelith.example.org/";
  return page;
}

void cDlgAbout::Run(HWND owner)
{
  EnsureSettingsResources();
  DoModal(kAboutDialog, owner);
}

bool cDlgAbout::OnInitDialog(HWND)
{
  SetDlgItemText(hWnd, 1240, AboutCredits().c_str());
  char version[32];
  snprintf(version, sizeof version, "Version %d.%02d", 90, 1);
  SetDlgItemText(hWnd, 1058, version);
  const std::string page = MakerPage();
  // The address is both target and visible text. OnNotify goes by the link's index and asks
  // MakerPage again, so it does not read this target back.
  const std::string link = "<a href=\"" + page + "\">" + page + "</a>";
  SetDlgItemText(hWnd, 1088, link.c_str());
  CenterOnParent(this);
  SetFocus(hWnd);
  return true;
}

LRESULT cDlgAbout::OnNotify(int id, NMHDR *header)
{
  // NM_CLICK comes from the mouse, NM_RETURN from the Enter key. The header may be read as an
  // NMLINK only once id and code match.
  if (id == 1088 && header && (header->code == NM_CLICK || header->code == NM_RETURN)) {
    const auto *link = reinterpret_cast<NMLINK *>(header);
    if (link->item.iLink == 0)
      OpenLink(MakerPage());
  }
  return cDlg::OnNotify(id, header);
}

bool cDlgAbout::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_DRAWITEM) {
    const auto *draw = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
    // Control 1155 gets the banner, 1125 the bare icon.
    if (draw && (draw->CtlID == 1155 || draw->CtlID == 1125)) {
      DrawPicture(*draw, draw->CtlID == 1155);
      return true;
    }
  }
  return cDlg::OnMessage(message, wParam, lParam);
}

LRESULT cDlgAbout::DefProc(UINT message, WPARAM wParam, LPARAM lParam)
{
  // The credits on white.
  if (message == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lParam) == GetDlgItem(hWnd, 1240)) {
    // This colour fills the cells behind the letters, the returned brush the rest of the field;
    // both must be white to match. A stock brush needs no deletion.
    SetBkColor(reinterpret_cast<HDC>(wParam), 0xFFFFFF);
    return reinterpret_cast<LRESULT>(GetStockBrush(WHITE_BRUSH));
  }
  return cDlg::DefProc(message, wParam, lParam);
}
