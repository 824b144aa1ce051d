#!/bin/sh
# Stands in for ssh in the split-capture test: "ssh [options] HOST [--] COMMAND"
# runs COMMAND here, as a login would, in the other machine's home folder
# (MOXA_FAKE_REMOTE_HOME), so its files are apart from the caller's, and with
# the login shell a login sets (parallel's jobs run through $SHELL).
host=""
while [ $# -gt 0 ]; do
  case "$1" in
    --) shift; break ;;
    -o|-l|-p|-S|-i|-F) shift 2 ;;
    -*) shift ;;
    *) if [ -z "$host" ]; then host=$1; shift; else break; fi ;;
  esac
done
[ -n "$host" ] || { echo "fake ssh: no host" >&2; exit 255; }
echo "$host" >> "${MOXA_FAKE_REMOTE_HOME:?}/hosts"
cd "$MOXA_FAKE_REMOTE_HOME" && SHELL=/bin/sh exec sh -c "$*"
