#!/usr/bin/env bash
# For a look at what only a real window shows (repaint while a command
# blocks, the cursor, popups): starts an X server without a screen, the
# simulated reader as COM5 and the program, in a scratch config home.
# Installs only the packages that are missing. Then, for example:
#   DISPLAY=:99 xdotool mousemove 342 65 click 1       # Connect
#   DISPLAY=:99 import -window root shot.png           # without the cursor
#   convert xwd:$ZYN_XVFB_DIR/fb/Xvfb_screen0 shot.png # with the cursor
# Stop exactly what it started with: scripts/xvfb.sh stop
# (the pids are kept in $ZYN_XVFB_DIR/pids; a new start stops them first).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
display=${ZYN_DISPLAY:-:99}
work=${ZYN_XVFB_DIR:-/tmp/zyn-xvfb}
pids=$work/pids

# Ends the processes listed in $pids, last started first, each only while it
# still runs the program it was started as.
stop() {
  [ -f "$pids" ] || return 0
  local pid name
  while read -r pid name; do
    if [ -r "/proc/$pid/cmdline" ] && [ "$(tr '\0' '\n' <"/proc/$pid/cmdline" | head -n 1)" = "$name" ]; then
      kill "$pid" 2>/dev/null || true
    fi
  done < <(tac "$pids")
  rm -f "$pids"
}

# Starts a program in the background and notes its pid.
start() {
  "$@" &
  echo "$! $1" >>"$pids"
}

case ${1:-start} in
  stop) stop; exit 0 ;;
  start) ;;
  *) echo "usage: $0 [start|stop]" >&2; exit 2 ;;
esac

packages=(xvfb xdotool imagemagick x11-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
"$top/scripts/setup.sh" build >/dev/null

mkdir -p "$work/fb" "$work/config"
stop
# The frame buffer as a file: unlike a screenshot, it shows the cursor.
start Xvfb "$display" -screen 0 1024x768x24 -fbdir "$work/fb" >"$work/xvfb.log" 2>&1
sleep 1
export DISPLAY=$display XDG_CONFIG_HOME=$work/config
start "${ZYN_BUILD_DIR:-$top/build}/tests/sim/zynreader-sim" --com 5 >"$work/sim.log" 2>&1
sleep 0.5
# A copy of the program, so that firmware images put beside it in $work are listed.
cp "${ZYN_BUILD_DIR:-$top/build}/app/zynconfig" "$work/"
start "$work/zynconfig" >"$work/app.log" 2>&1
echo "ZYNConfig runs on DISPLAY=$display; simulated reader on COM5; files in $work"
