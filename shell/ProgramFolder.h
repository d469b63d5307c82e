// The program folder: where the resource INI, help, textures, database and companion programs are looked up.
#pragma once

#include <string>

// The folder without a trailing '/'. Until InitProgramFolder or SetProgramFolder runs it is the
// platform's program data folder.
const std::string &ProgramFolder();

// Sets the program folder (start-up, or a test); a trailing '/' is dropped, except for "/".
void SetProgramFolder(const std::string &folder);

// Called once at start-up: the program folder becomes the platform's program data folder, and
// the current folder moves there, so relative program file names (".\splash.bmp") find their
// files. A failing change of folder is ignored.
void InitProgramFolder();
