// Help topics opened with the desktop's opener.
#include "HelpTopics.h"

#include "MessageBoxes.h"

#include "ChildProcess.h"
#include "Paths.h"
#include "ProgramFolder.h"

#include <cstdio>

std::string UiLanguage = "FR";
bool UseLocalHelpFile = true;
// A reserved name: the real site is a setting of the installation.
std::string HelpSiteAddress = "https://help.modelith.example";

namespace {

bool IsFrench()
{
  // Exactly two letters are accepted, in either case: "fr" counts, while "FRA" or "fr-FR" does
  // not.
  return UiLanguage.size() == 2 && (UiLanguage[0] == 'F' || UiLanguage[0] == 'f') &&
         (UiLanguage[1] == 'R' || UiLanguage[1] == 'r');
}

// The folded letter of a Latin-1 code point, or 0 when it is not one of the accented vowels.
char FoldAccent(char32_t cp)
{
  switch (cp) {
  case U'À':
  case U'Â':
  case U'à':
  case U'â':
    return 'a';
  case U'Ç':
  case U'ç':
    return 'c';
  case U'È':
  case U'É':
  case U'Ê':
  case U'Ë':
  case U'è':
  case U'é':
  case U'ê':
  case U'ë':
    return 'e';
  case U'Î':
  case U'î':
    return 'i';
  case U'Ô':
  case U'ô':
    return 'o';
  case U'Ù':
  case U'Û':
  case U'ù':
  case U'û':
    return 'u';
  default:
    // 0 tells NormalizeHelpTopic to keep the character as it is.
    return 0;
  }
}

std::string PercentEncode(std::string_view text)
{
  std::string out;
  // The bytes are taken as unsigned so that those above 0x7F print as two hex digits: "é" in UTF-8
  // becomes %C3%A9.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

} // namespace

std::string NormalizeHelpTopic(std::string_view topic)
{
  if (UseLocalHelpFile && !IsFrench())
    return std::string(topic);
  std::string out;
  for (size_t i = 0; i < topic.size(); ++i) {
    auto b = static_cast<unsigned char>(topic[i]);
    // In UTF-8 the lead byte C3 covers U+00C0 to U+00FF. For "é" (C3 A9), A9 & 3F is 29, and C0 +
    // 29 gives E9, which folds to 'e'; the extra ++i skips the second byte. A letter without a
    // folding, or a C3 at the very end, is copied byte by byte.
    if ((b == 0xC3) && i + 1 < topic.size()) {
      char32_t cp = 0xC0 + (static_cast<unsigned char>(topic[i + 1]) & 0x3F);
      if (char folded = FoldAccent(cp)) {
        out += folded;
        ++i;
        continue;
      }
    }
    out += (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : static_cast<char>(b);
  }
  return out;
}

std::string HelpTopicAddress(std::string_view topic)
{
  std::string name = NormalizeHelpTopic(topic);
  // The check runs on the normalized name, the one that would be joined to the path. A refused
  // name still gets a site address, with its '/' encoded as %2F.
  bool plainName = name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos;
  if (UseLocalHelpFile && plainName && !name.empty()) {
    if (auto page = mdlt::FindFileNoCase(ProgramFolder(), "help/" + name + ".htm"))
      return page->string();
  }
  return HelpSiteAddress + "/help/menu/" + PercentEncode(name) + ".htm";
}

bool ShowHelpTopic(std::string_view topic, const std::string &opener)
{
  return mdlt::OpenWithDesktop(HelpTopicAddress(topic), nullptr, opener);
}

bool ShowHelpTopicOrSay(std::string_view topic, const std::string &opener)
{
  if (ShowHelpTopic(topic, opener))
    return true;
  // The address is worked out again from the same topic, so the box names the page or file that
  // was tried.
  myErrorMsg("Aide non disponible : %s", HelpTopicAddress(topic).c_str());
  return false;
}
