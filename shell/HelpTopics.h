// Help topics: local help pages in the program folder, or the help site, opened with the desktop's opener.
#pragma once

#include <string>
#include <string_view>

// The language code of the user interface (at most 4 characters), "FR" until the resource INI
// says otherwise.
extern std::string UiLanguage;
// Help from the local help pages (true, at start) or from the help site; the program settings
// fill it from "USE_LOCAL_HELP_FILE".
extern bool UseLocalHelpFile;
// The help site's base address, without a trailing '/'.
extern std::string HelpSiteAddress;

// The topic as help pages are named: when web help is chosen or the language is "FR", À Â à â
// become a, Ç ç c, È É Ê Ë è é ê ë e, Î î i, Ô ô o, Ù Û ù û u, and A to Z lower case; other
// characters stay. Otherwise the topic is kept as given.
std::string NormalizeHelpTopic(std::string_view topic);

// What ShowHelpTopic opens: with local help, the page "<program folder>/help/<topic>.htm"
// (found without regard to case) when it exists; otherwise the help site's page
// "<site>/help/menu/<topic>.htm", the topic percent-encoded. A topic naming a folder ('/', '\'
// or "..") never reaches a local file.
std::string HelpTopicAddress(std::string_view topic);

// Opens the topic's page with `opener` (the desktop's, normally); the result is not looked at,
// as the Windows program did not look at it either, but a failure to start the opener is
// answered false.
bool ShowHelpTopic(std::string_view topic, const std::string &opener = "xdg-open");

// ShowHelpTopic for a help command the user gave: when the page cannot be shown, one box says
// which. Answers whether it was shown.
bool ShowHelpTopicOrSay(std::string_view topic, const std::string &opener = "xdg-open");
