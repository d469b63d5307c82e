// A second program for the clipboard tests across processes, with a concrete graphic page:
//   clip_peer copy <file>   copies three elements (the second a group) with the page's copy
//                           command, writes the block it expects to <file>, prints "ready" and
//                           keeps the clipboard until its standard input closes;
//   clip_peer paste         pastes with the page's paste command and prints "count N",
//                           "list <the main list>" and "block <hex of the pasted selection as a
//                           block with the reference the page was given>";
//   clip_peer image         puts the window image of a page cleared to red on the clipboard,
//                           prints "ready" and keeps the clipboard until its input closes.
// Error boxes are printed as "box <text>" lines instead of being shown.
#include "ElementClipboard.h"
#include "Elements2D.h"
#include "Elements3D.h"
#include "ListFixtures.h"
#include "TestGraphPage.h"
#include "UserMessages.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <unistd.h>

namespace {

class cPeerPage : public cTestGraphPage {
public:
  void GetCursor(cCursorRecord &cursor) override { cursor = {4, 5, 6, 1}; }
  void MoveSelectionTo(const cCursorRecord &r) override { reference = r; }
  cCursorRecord reference;
};

std::string Hex(const std::vector<uint8_t> &bytes)
{
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes)
    out += digits[b >> 4], out += digits[b & 15];
  return out;
}

// Runs the event loop (serving the clipboard) until standard input closes.
int ServeUntilInputCloses(QApplication &app)
{
  std::cout << "ready" << std::endl;
  QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    char buffer[64];
    if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
      app.quit();
  });
  return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
  QApplication app(argc, argv);
  RegisterElements3D();
  RegisterElements2D();
  SetErrorBoxHandler([](std::string_view text, std::string_view) { std::cout << "box " << text << std::endl; });
  const std::string mode = argc > 1 ? argv[1] : "";
  cPeerPage page;
  if (mode == "copy" && argc > 2) {
    pagetest::Fill(page.MainList(), "X A* (B C)* D*");
    if (!page.OnCommand(40041, 0, nullptr))
      return 2;
    std::vector<uint8_t> block;
    if (!clip::WriteClipboardBlock({4, 5, 6, 1}, page.MainList(), block))
      return 3;
    std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char *>(block.data()), std::streamsize(block.size()));
    return ServeUntilInputCloses(app);
  }
  if (mode == "paste") {
    pagetest::Fill(page.MainList(), "P*");
    page.OnCommand(40042, 0, nullptr);
    std::vector<uint8_t> block;
    const int32_t count = page.MainList().SelectedCount();
    clip::WriteClipboardBlock({page.reference.x, page.reference.y, page.reference.z, page.reference.flag},
                              page.MainList(), block);
    std::cout << "count " << (page.MainList().First()->selectionNumber ? 0 : count) << "\n";
    std::cout << "list " << pagetest::Describe(page.MainList()) << "\n";
    std::cout << "block " << Hex(block) << std::endl;
    return 0;
  }
  if (mode == "image") {
    std::string error;
    if (!page.Open(error, 120)) {
      std::cout << "error " << error << std::endl;
      return 4;
    }
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    if (!page.OnCommand(40131, 0, nullptr))
      return 5;
    RECT client{};
    GetClientRect(page.hWnd, &client);
    std::cout << "size " << client.right << "x" << client.bottom << std::endl;
    return ServeUntilInputCloses(app);
  }
  std::cerr << "usage: clip_peer copy <file> | paste | image\n";
  return 1;
}
