#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when they are missing.
# Usage: tools/deps.sh run|test|bench
set -euo pipefail
want=(cmake g++ make pkg-config libsdl2-dev libsdl2-ttf-dev libfontconfig-dev libpng-dev libx11-dev libncurses-dev fonts-dejavu-core)
if [ "${1:-run}" = test ]; then
  want+=(libgtest-dev xvfb xdotool xclip strace x11-apps x11-utils imagemagick clang libclang-rt-14-dev python3 procps tmux)
  # the window among window managers and on Wayland: a bus launcher to prove it is never run,
  # a window manager, a compositor with a headless mode, xrdb to set the screen's resources
  want+=(dbus-x11 openbox weston x11-xserver-utils)
  # the Debian package and its checks: dpkg-shlibdeps, the metadata validators, man, lintian
  want+=(dpkg-dev file appstream desktop-file-utils man-db groff-base lintian)
fi
if [ "${1:-run}" = bench ]; then
  # the benchmarks' peers and helpers (bench/): an indexed finder with its database builder
  want+=(bc plocate ripgrep fd-find linux-perf time)
fi
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
