#!/bin/sh
# wine_run_test.sh WINE_RUN: cmake/wine-run.sh with a fake wine64 in a
# folder of its own. A relative prefix reaches Wine as an absolute one; a new
# prefix whose registry the Wine server writes only at its exit is made; and
# when the prefix cannot be made Wine's own message is shown and the script
# fails (instead of a bare "touch: cannot touch ..."); the Wine server, which
# outlives the program, holds none of the caller's output handles.
set -eu
wine_run=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat >fake-wine64 <<'FAKE'
#!/bin/sh
case "$1" in
    wineboot)
        if [ -n "${FAKE_WINE_REFUSE:-}" ]; then
            echo "wine: '$WINEPREFIX' is not an absolute path" >&2
            exit 1
        fi
        # Like Wine, the registry reaches the disk only when the server
        # writes it out, at its exit.
        mkdir -p "$WINEPREFIX" ;;
    reg) ;;
    *)
        # Like Wine, a program finding no server starts one, which inherits
        # the program's handles.
        [ -f "$WINEPREFIX/server-stderr" ] || "$(dirname "$0")/wineserver" -p0
        echo "prefix=$WINEPREFIX" ;;
esac
FAKE
cat >wineserver <<'FAKE'
#!/bin/sh
case "$1" in
    -w) [ -d "$WINEPREFIX" ] && touch "$WINEPREFIX/system.reg" ;;
    # A server lives on after the program: where its standard error goes.
    -p*) [ -d "$WINEPREFIX" ] && [ ! -f "$WINEPREFIX/server-stderr" ] &&
             readlink /proc/$$/fd/2 >"$WINEPREFIX/server-stderr" ;;
esac
exit 0
FAKE
chmod +x fake-wine64 wineserver
export ORVANE_WINE64="$work/fake-wine64"

out=$("$wine_run" sub/pfx prog.exe)
[ "$out" = "prefix=$work/sub/pfx" ] || { echo "FAIL: relative prefix reached Wine as: $out" >&2; exit 1; }
[ -f sub/pfx/.orvane-prefix-ready ] || { echo "FAIL: prefix not marked ready" >&2; exit 1; }
held=$(cat sub/pfx/server-stderr)
[ "$held" = /dev/null ] || { echo "FAIL: the Wine server holds the caller's standard error: $held" >&2; exit 1; }

if FAKE_WINE_REFUSE=1 "$wine_run" other/pfx prog.exe >out.txt 2>err.txt; then
    echo "FAIL: a prefix Wine refused ran the program" >&2
    exit 1
fi
grep -q "is not an absolute path" err.txt || { echo "FAIL: Wine's message was hidden:" >&2; cat err.txt >&2; exit 1; }
grep -q "no Wine prefix could be made" err.txt || { echo "FAIL: no reason given:" >&2; cat err.txt >&2; exit 1; }
echo "wine-run.sh: relative prefix made absolute, Wine's errors shown, the server on no handle of the caller's"
