#!/bin/sh
# pushbuild within a time bound, as the end-to-end sessions run it (tools/e2e_session.sh's PUSH): a
# studio that takes a request and never answers fails the step that sent it, with a line saying
# so in the check's log (descriptor 9, the session's own error output, whatever the step did with
# this command's output) and a mark the session's `finish` reads.
#   e2e_pushbuild.sh SECONDS MARK PUSHBUILD [ARGUMENT...]
# Plain POSIX shell (dash), no `env` lookup: every request of every check and benchmark starts it,
# and bash's start and fork cost a few milliseconds more than the request itself.
bound=$1 mark=$2 program=$3
shift 3
# In the caller's process group: tools/e2e.sh ends a check's whole group when it runs out of time.
timeout --foreground -k 5 "$bound" "$program" "$@"
rc=$?
if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
  message="FAIL: the studio did not answer pushbuild within $bound s (request: $(printf '%s\n' "${1:-}" | head -c 100 | head -n 1))"
  # printf, not echo: dash's echo would read the request's backslashes (\n, \c) as escapes.
  { printf '%s\n' "$message" >&9; } 2>/dev/null || printf '%s\n' "$message" >&2
  : >"$mark"
fi
exit "$rc"
