#!/usr/bin/env bash
# Installs the Debian packages the tests need beside the program's own (scripts/deps.sh), when
# they are missing; scripts/test.sh runs it.
set -euo pipefail
source "$(dirname "$0")/install-missing.sh"

packages=(libgtest-dev libgmock-dev  # GoogleTest and GoogleMock
          libbenchmark-dev  # Google Benchmark, for the programs of bench/
          # The X11 tests: a real server, window manager, tray host and clients.
          xvfb openbox trayer xterm xdotool x11-utils x11-xserver-utils
          xclip x11-apps  # x11-apps: xcalc, a client that states no process
          # The screen lockers the tests lock the screen with.
          i3lock xsecurelock xscreensaver
          # The other desktops the X11 tests run on; xfwm4 and xfce4-panel get a session bus
          # of their own (dbus-daemon). dwm and JWM: window managers without a usable
          # stacking list.
          i3-wm xfwm4 xfce4-panel icewm tint2 dbus-x11 dbus-daemon dwm jwm
          picom  # a compositing manager: the capture tests check the frame against what it paints
          libglib2.0-bin  # gsettings, gio and glib-compile-schemas for the desktop-settings tests
          # The installation test: the desktop entry, the manual page and the AppStream
          # metainfo read by the desktop's own tools.
          desktop-file-utils man-db appstream
          # scripts/make-assets.py, which redraws the picture assets: cairo and Pango for
          # Debian's Python.
          python3-gi-cairo gir1.2-pango-1.0
          clang libclang-rt-14-dev)  # the fuzz targets: clang with libFuzzer
install_missing "${packages[@]}"
