// The OpenGL driver report: its line sink (a dialog's tree, or the file "OPENGL.TXT") and the report
// of the current context (vendor, renderer, version, extensions, limits, pixel formats).
#pragma once

#include <filesystem>
#include <string_view>

// The driver-information dialog shows the report as a tree: it installs a listener while it is
// open. Level-0 texts are headings (new root items), the others lines under the last heading.
class cOglInfoListener {
public:
  virtual ~cOglInfoListener() = default;
  virtual void Heading(std::string_view text) = 0;
  virtual void Line(std::string_view text) = 0;
};
// Installs the listener (null: none) and answers the previous one.
cOglInfoListener *SetOglInfoListener(cOglInfoListener *listener);

// One report text, formatted into at most 127 characters. With a listener it goes there;
// otherwise to "OPENGL.TXT", created on first use (replacing an older one) with two title lines,
// headings written as "%s\n" and lines as "    %s\n". Answers the characters written (with a
// listener: 1), or 0 when the file cannot be created.
int OglInfoPrintf(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Where "OPENGL.TXT" goes: the user's data folder, beside the rendered pictures (the program
// folder is never written); tests set a folder and a second one tried when the first fails. Empty
// paths restore the user's data folder alone.
std::filesystem::path OglInfoFolder();
void SetOglInfoFolders(const std::filesystem::path &preferred, const std::filesystem::path &fallback);
// Closes "OPENGL.TXT" when open and answers where it was written (empty when it was not): the
// dialog's "Report..." button then opens it. The next text starts a new file.
std::filesystem::path CloseOglInfoFile();

// Writes the report of the current context, labelled `contextName` ("2D", "3D", "2D RENDERING").
void ReportOpenGlInfo(const char *contextName);
// The pixel-format block of the report: the format of what is current.
void ReportPixelFormat();
