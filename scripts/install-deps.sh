#!/bin/sh
# Installs the Debian packages the build and the tests need, and unpacks the
# Debian sources the Windows cross build compiles itself (GLFW, Dear ImGui,
# lodepng) into build/deps-src/. Idempotent: asks apt only for what is
# missing. Works as root or through sudo.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)

PKGS="build-essential cmake pkg-config libglfw3-dev libimgui-dev nlohmann-json3-dev libglm-dev \
libstb-dev liblodepng-dev python3-glad libgtk-3-dev libgtest-dev libgmock-dev libbenchmark-dev \
xvfb xauth libgl1-mesa-dri libgl-dev libegl-dev imagemagick \
g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 dpkg-dev zip xdotool"

# Source packages of the Windows build, with the folder each unpacks to.
SRC_PKGS="glfw3:glfw3-3.3.8 imgui:imgui-1.86+ds lodepng:lodepng-0.0~git20220618.b4ed2cd"
SRC_DIR="$ROOT/build/deps-src"

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive

missing=""
for p in $PKGS; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    echo "install-deps: installing$missing"
    $SUDO apt-get update -qq
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -qq --no-install-recommends $missing
fi

missing_src=""
for entry in $SRC_PKGS; do
    [ -d "$SRC_DIR/${entry#*:}" ] || missing_src="$missing_src ${entry%%:*}"
done
if [ -z "$missing_src" ]; then
    exit 0
fi

# Source entries: the machine's own binary entries again with the source type,
# so the sources come from wherever this machine's packages come from.
SRC_LIST=/etc/apt/sources.list.d/orvane-deb-src.sources
if [ ! -f "$SRC_LIST" ]; then
    tmp=$(mktemp)
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && [ "$f" != "$SRC_LIST" ] || continue
        # Each stanza whose Types has "deb" but no "deb-src" is copied with
        # Types: deb-src; other stanzas are dropped.
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             {
                 if (match($0, /(^|\n)Types:[^\n]*/)) {
                     t = substr($0, RSTART, RLENGTH)
                     if (t ~ /[ \t]deb([ \t]|$)/ && t !~ /deb-src/) {
                         sub(/(^|\n)Types:[^\n]*/, (substr(t, 1, 1) == "\n" ? "\n" : "") "Types: deb-src")
                         print
                     }
                 }
             }' "$f" >>"$tmp"
    done
    if [ -f /etc/apt/sources.list ]; then
        grep -E '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list 2>/dev/null |
            sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' >"$tmp.list" || true
        if [ -s "$tmp.list" ]; then
            $SUDO cp "$tmp.list" /etc/apt/sources.list.d/orvane-deb-src.list
        fi
        rm -f "$tmp.list"
    fi
    if [ -s "$tmp" ]; then
        $SUDO cp "$tmp" "$SRC_LIST"
        $SUDO chmod 644 "$SRC_LIST"
    fi
    rm -f "$tmp"
    $SUDO apt-get update -qq
fi

mkdir -p "$SRC_DIR"
echo "install-deps: fetching sources of$missing_src"
# shellcheck disable=SC2086
(cd "$SRC_DIR" && apt-get source -qq $missing_src)
for entry in $SRC_PKGS; do
    if [ ! -d "$SRC_DIR/${entry#*:}" ]; then
        echo "install-deps: $SRC_DIR/${entry#*:} is missing after apt-get source" >&2
        exit 1
    fi
done
