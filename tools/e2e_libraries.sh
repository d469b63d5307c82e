# Steps of the libraries' end-to-end scripts, sourced after e2e_session.sh:
#   find_dialog TITLE       the id of the visible window titled TITLE (a regular expression)
#   dialog_shown TITLE, gone TITLE
#   take TITLE              waits for the dialog TITLE and gives it the focus; its id in D (the one
#                           the wait found: a second search can come back empty while a window
#                           closes)
#   choose_file KEY FILE    KEY opens a file dialog from the focused dialog; FILE is typed into it
#                           and taken with Return
#   confirm_yes             answers the question "Confirmer" (Yes preselected) with Return
#   library_update FILE [SHOT]
#                           in the focused "Bibliothèques 3D": "Mise à &Jour.." (alt+j) with FILE
#                           typed into the file dialog, the update dialog (its screenshot SHOT
#                           against its reference when given) run with Return, confirmed once
#                           (No is preselected), its "Nota" closed
#   library_import FILE KEYS [NAME]
#                           in the focused "Bibliothèques 3D": "&Importer.." (alt+i) with FILE
#                           typed into the file dialog; in "Import Bibliothèque" KEYS pick a table
#                           in its list (it holds the focus; picking one makes it the destination),
#                           NAME (when given) replaces the destination under "&Renommer", and
#                           "&Importer" (Return) ends the form; what the import asks is left to
#                           the caller
find_dialog() { "${X[@]}" search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
dialog_shown() { [ -n "$(find_dialog "$1")" ]; }
gone() { ! dialog_shown "$1"; }
take() {
  D=
  found() { D=$(find_dialog "$1"); [ -n "$D" ]; }
  poll found "$1" || { fail "no dialog \"$1\""; return 1; }
  focus_window "$D"
}
choose_file() {
  local before
  before=$(window_list)
  "${X[@]}" key "$1"
  poll opened_window "$before" || { fail "no file dialog after $1"; return 1; }
  type_to "$OPENED" "$2" && return_closes "$OPENED"
}
library_update() {
  choose_file alt+j "$1" || return 1
  take "Mise à Jour" || return 1
  [ -n "${2:-}" ] && SHOT_WINDOW=$D shot_ref "$2"
  "${X[@]}" key Return
  take "Confirmer" && "${X[@]}" key shift+Tab space
  take "Nota" && "${X[@]}" key Return
  poll gone "Mise à Jour" || fail "the update dialog stayed open"
}
library_import() {
  choose_file alt+i "$1" || return 1
  take "Import Bibliothèque" || return 1
  "${X[@]}" key $2
  if [ -n "${3:-}" ]; then
    "${X[@]}" key alt+r ctrl+a
    "${X[@]}" type --delay 15 "$3"
  fi
  "${X[@]}" key Return
  poll gone "Import Bibliothèque" || fail "the import form stayed open"
}
confirm_yes() {
  take "Confirmer" || return 1
  "${X[@]}" key Return
  poll gone "Confirmer" || fail "the question stayed open"
}
