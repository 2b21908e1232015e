#!/usr/bin/env bash
# Starts (start) or stops (stop) the one Wine server that the Windows module's test cases share,
# for the prefix named by WINEPREFIX: started once, with the prefix made the first time, it
# stays up between the cases, so that each run of a program under Wine costs a fraction of a
# second. Arguments: start|stop WINE WINESERVER.
set -euo pipefail
action=$1
wine=$2
wineserver=$3
: "${WINEPREFIX:?WINEPREFIX names the prefix}"
case "$action" in
  start)
    mkdir -p "$WINEPREFIX"
    # Fails where the server of this prefix already runs, which is as good.
    "$wineserver" -p </dev/null >/dev/null 2>&1 || true
    # Makes the prefix the first time; later only checks it.
    "$wine" wineboot -i </dev/null >/dev/null 2>&1
    "$wine" cmd /c exit 0 </dev/null >/dev/null 2>&1
    ;;
  stop)
    "$wineserver" -k || true
    ;;
  *)
    echo "usage: $0 start|stop WINE WINESERVER" >&2
    exit 2
    ;;
esac
