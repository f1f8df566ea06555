#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
set -euo pipefail

packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libjpeg62-turbo-dev libpng-dev libpixman-1-dev libfreetype-dev libfontconfig1-dev
          libutf8proc-dev
          libpango1.0-dev libcairo2-dev librsvg2-dev
          fonts-liberation fonts-dejavu-core fonts-noto-color-emoji adwaita-icon-theme
          # The X11 backend: xcb and its extension libraries.
          libxcb1-dev libxcb-randr0-dev libxcb-xfixes0-dev libxcb-ewmh-dev libxcb-icccm4-dev
          libxcb-xtest0-dev libxcb-shm0-dev libxcb-res0-dev
          libxcb-shape0-dev libxcb-cursor-dev libxkbcommon-dev libxkbcommon-x11-dev libxcb-xkb-dev
          libxcb-composite0-dev libxcb-damage0-dev libxcb-render0-dev libxcb-render-util0-dev
          libxcb-screensaver0-dev libxcb-xinput-dev
          # The X11 tests: a real server, window manager, tray host and clients.
          xvfb openbox trayer xterm xdotool x11-utils x11-xserver-utils
          xclip
          # The screen lockers the tests lock the screen with.
          i3lock xsecurelock xscreensaver
          # The other desktops the X11 tests run on; xfwm4 and xfce4-panel get a session bus
          # of their own (dbus-daemon).
          i3-wm xfwm4 xfce4-panel icewm tint2 dbus-x11 dbus-daemon
          # scripts/run.sh's demo: screenshots of the private X server.
          x11-apps imagemagick
          libglib2.0-bin  # gsettings, gio and glib-compile-schemas for the desktop-settings tests
          # scripts/make-assets.py: cairo and Pango for Debian's Python.
          python3-gi-cairo gir1.2-pango-1.0
          clang libclang-rt-14-dev)  # the fuzz targets: clang with libFuzzer
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
