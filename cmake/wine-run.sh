#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARGS...]
# Runs a Windows program of the cross build under wine64 with the build's own
# Wine prefix, so no user's ~/.wine is touched, and without Wine's debug
# chatter. The first use of a prefix creates it; parallel first uses wait for
# each other. A program that crashes ends with its exception code, as on
# Windows without a debugger: the prefix has no crash debugger, so no winedbg
# waits on the display with a crash dialog.
set -eu
prefix=$1
shift
WINE64=${ORVANE_WINE64:-}
if [ -z "$WINE64" ]; then
    if command -v wine64 >/dev/null 2>&1; then
        WINE64=$(command -v wine64)
    else
        WINE64=/usr/lib/wine/wine64
    fi
fi
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# No Mono or Gecko download prompt when the prefix is created.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
if [ ! -f "$prefix/.orvane-prefix-ready" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ ! -f "$prefix/.orvane-prefix-ready" ]; then
            "$WINE64" wineboot --init >/dev/null 2>&1 || true
            # Without a Debugger value Wine falls back to winedbg; one that
            # cannot start lets the crash end the process at once.
            "$WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
                /v Debugger /t REG_SZ /d 'orvane-no-crash-debugger.exe' /f >/dev/null 2>&1 || true
            "$WINE64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 \
                /f >/dev/null 2>&1 || true
            wineserver_bin=$(dirname "$WINE64")/wineserver
            [ -x "$wineserver_bin" ] && "$wineserver_bin" -w 2>/dev/null || true
            touch "$prefix/.orvane-prefix-ready"
        fi
    ) 9>"$prefix.lock"
fi
exec "$WINE64" "$@"
