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
# Wine refuses a relative prefix: make it absolute (its folder may not exist
# yet).
case $prefix in
    /*) ;;
    *) mkdir -p "$(dirname "$prefix")"
       prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix") ;;
esac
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
# No Mono or Gecko download prompt when the prefix is created. No XInput:
# GLFW loads it for joysticks and frees it in glfwTerminate, and Wine's
# XInput keeps a thread of its own running in the freed library, which then
# faults (an access violation at exit, now and then). GLFW goes on without
# it; the tool uses no joystick.
export WINEDLLOVERRIDES="mscoree,mshtml=;xinput1_1,xinput1_2,xinput1_3,xinput1_4,xinput9_1_0="
export WINEARCH=win64
wineserver_bin=$(dirname "$WINE64")/wineserver
if [ ! -f "$prefix/.orvane-prefix-ready" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ ! -f "$prefix/.orvane-prefix-ready" ]; then
            # Wine's own messages are kept and shown when the prefix could
            # not be made, so the reason is seen.
            boot_log=$(mktemp)
            "$WINE64" wineboot --init >"$boot_log" 2>&1 || true
            # The registry files appear only once the Wine server has
            # written them, at its exit: wait for it before looking.
            [ -x "$wineserver_bin" ] && "$wineserver_bin" -w 2>/dev/null || true
            if [ ! -f "$prefix/system.reg" ]; then
                echo "wine-run.sh: no Wine prefix could be made at $prefix:" >&2
                cat "$boot_log" >&2
                rm -f "$boot_log"
                exit 1
            fi
            rm -f "$boot_log"
            # Without a Debugger value Wine falls back to winedbg; one that
            # cannot start lets the crash end the process at once.
            "$WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
                /v Debugger /t REG_SZ /d 'orvane-no-crash-debugger.exe' /f >/dev/null 2>&1 || true
            "$WINE64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 \
                /f >/dev/null 2>&1 || true
            [ -x "$wineserver_bin" ] && "$wineserver_bin" -w 2>/dev/null || true
            touch "$prefix/.orvane-prefix-ready"
        fi
    ) 9>"$prefix.lock"
fi
# Wine's server and the services it starts (explorer's desktop among them)
# outlive the program that started them and keep its standard handles: a
# test that started them kept the pipe its output is read through open for
# as long as any other program used the prefix, and so ran into its time-out
# long after it had ended. A program of no output of ours starts them here
# when they are not running; the server stays its usual few seconds after
# the last program, so the one started next finds them. (A longer stay
# would hand the next run, under another display, a desktop on this one.)
"$WINE64" cmd /c exit </dev/null >/dev/null 2>&1 || true
exec "$WINE64" "$@"
