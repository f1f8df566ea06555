#!/usr/bin/env bash
# Installs the Debian packages scripts/run.sh's demo needs beside the program's own
# (scripts/deps.sh), when they are missing: a private X server with Openbox, a tray host and
# clients, synthetic pointer motion, and the screenshots (xwd, then ImageMagick's convert).
set -euo pipefail
source "$(dirname "$0")/install-missing.sh"
install_missing xvfb openbox trayer xterm xdotool x11-utils x11-apps imagemagick
