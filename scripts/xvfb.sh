#!/usr/bin/env bash
# For a look at what only a real window shows (repaint while a command
# blocks, the cursor, popups): starts an X server without a screen, the
# simulated reader as COM5 and the program, in a scratch config home.
# Installs only the packages that are missing. Then, for example:
#   DISPLAY=:99 xdotool mousemove 342 65 click 1       # Connect
#   DISPLAY=:99 import -window root shot.png           # without the cursor
#   convert xwd:$ZYN_XVFB_DIR/fb/Xvfb_screen0 shot.png # with the cursor
# Stop it with: pkill -f 'Xvfb :99'; pkill zynconfig; pkill zynreader-sim
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
display=${ZYN_DISPLAY:-:99}
work=${ZYN_XVFB_DIR:-/tmp/zyn-xvfb}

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
# The frame buffer as a file: unlike a screenshot, it shows the cursor.
Xvfb "$display" -screen 0 1024x768x24 -fbdir "$work/fb" >"$work/xvfb.log" 2>&1 &
sleep 1
export DISPLAY=$display XDG_CONFIG_HOME=$work/config
"${ZYN_BUILD_DIR:-$top/build}/tests/sim/zynreader-sim" --com 5 >"$work/sim.log" 2>&1 &
sleep 0.5
# A copy of the program, so that firmware images put beside it in $work are listed.
cp "${ZYN_BUILD_DIR:-$top/build}/app/zynconfig" "$work/"
"$work/zynconfig" >"$work/app.log" 2>&1 &
echo "ZYNConfig runs on DISPLAY=$display; simulated reader on COM5; files in $work"
