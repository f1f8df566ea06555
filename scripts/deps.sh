#!/usr/bin/env bash
# Installs the Debian packages that building and running the program need, when they are
# missing. What only the tests need is scripts/test-deps.sh's (scripts/test.sh runs both);
# what scripts/run.sh's demo needs besides, scripts/demo-deps.sh's.
set -euo pipefail
source "$(dirname "$0")/install-missing.sh"

packages=(cmake g++ make pkg-config
          libjpeg62-turbo-dev libpng-dev libpixman-1-dev libfreetype-dev libfontconfig1-dev
          libutf8proc-dev
          libpango1.0-dev libcairo2-dev librsvg2-dev
          # The panels' fonts (any script, colour emoji) and the symbolic icons they show.
          fonts-liberation fonts-dejavu-core fonts-noto-color-emoji adwaita-icon-theme
          # The X11 backend: xcb and its extension libraries.
          libxcb1-dev libxcb-randr0-dev libxcb-xfixes0-dev libxcb-shm0-dev libxcb-res0-dev
          libxcb-shape0-dev libxcb-cursor-dev libxkbcommon-dev libxkbcommon-x11-dev libxcb-xkb-dev
          libxcb-composite0-dev libxcb-damage0-dev libxcb-render0-dev libxcb-render-util0-dev
          libxcb-screensaver0-dev libxcb-xinput-dev
          x11-utils)  # xdpyinfo: scripts/run.sh's check that the desktop's display answers
install_missing "${packages[@]}"
