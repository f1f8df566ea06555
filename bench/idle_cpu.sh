#!/usr/bin/env bash
# The running program's idle cost on a static 1920 x 1080 X screen; see program_cpu.sh.
#
#   bench/idle_cpu.sh [SECONDS [PROGRAM]]
exec "$(dirname "$0")/program_cpu.sh" idle "$@"
