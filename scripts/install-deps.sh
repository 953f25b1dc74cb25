#!/bin/sh
# Installs the Debian packages the build and the tests need. Idempotent:
# asks apt only for what is missing. Works as root or through sudo.
set -eu

PKGS="build-essential cmake pkg-config libglfw3-dev libimgui-dev nlohmann-json3-dev libglm-dev \
libstb-dev liblodepng-dev python3-glad libgtk-3-dev libgtest-dev libgmock-dev libbenchmark-dev \
xvfb xauth libgl1-mesa-dri libgl-dev libegl-dev imagemagick"

missing=""
for p in $PKGS; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi

echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
