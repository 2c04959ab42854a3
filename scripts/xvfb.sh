#!/usr/bin/env bash
# For a look at what only a real window shows (repaint while a command
# blocks, the cursor, popups): starts an X server without a screen, the
# simulated reader as COM5 and the program, in a scratch config home.
# Installs only the packages that are missing. Then, for example:
#   DISPLAY=:99 xdotool mousemove 342 65 click 1       # Connect
#   DISPLAY=:99 import -window root shot.png           # without the cursor
#   convert xwd:$ZYN_XVFB_DIR/fb/Xvfb_screen0 shot.png # with the cursor
# Stop exactly what it started with: scripts/xvfb.sh stop
# (each process is noted in $ZYN_XVFB_DIR/pids with its start time and whole
# command line, and only a process that still has both is ended; a new start
# stops the former run first). start fails when a part does not come up;
# stop returns when all it started has ended.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
display=${ZYN_DISPLAY:-:99}
work=${ZYN_XVFB_DIR:-/tmp/zyn-xvfb}
pids=$work/pids
build=${ZYN_BUILD_DIR:-$top/build}

# Seconds a part gets to come up, and a process to end after SIGTERM and
# again after SIGKILL.
patience=10
grace=5

# Prints "<start time> <command line in hex>" of a running process; fails
# for one that has ended (a zombie has an empty command line).
identity() {
  local stat fields cmdline
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  read -ra fields <<<"${stat##*) }"
  cmdline=$(od -An -v -tx1 "/proc/$1/cmdline" 2>/dev/null | tr -d ' \n') || return 1
  [ -n "$cmdline" ] || return 1
  echo "${fields[19]} $cmdline"
}

# Whether process $1 is still the one noted with identity $2.
running() {
  [ "$(identity "$1" 2>/dev/null)" = "$2" ]
}

# Waits up to $2 seconds for process $1 (identity $3) to end.
ended_within() {
  local pid=$1 tenths=$(($2 * 10)) id=$3
  while running "$pid" "$id"; do
    [ "$tenths" -gt 0 ] || return 1
    sleep 0.1
    tenths=$((tenths - 1))
  done
}

# Ends the processes noted in $pids, last started first: SIGTERM, then
# SIGKILL for one that is left after $grace seconds. Returns when they have
# ended; one that outlives SIGKILL stays noted and the stop fails.
stop() {
  [ -f "$pids" ] || return 0
  local pid id left=()
  while read -r pid id; do
    running "$pid" "$id" || continue
    kill -TERM "$pid" 2>/dev/null || true
    ended_within "$pid" "$grace" "$id" && continue
    echo "pid $pid did not end within ${grace}s; killing it" >&2
    kill -KILL "$pid" 2>/dev/null || true
    ended_within "$pid" "$grace" "$id" && continue
    echo "pid $pid outlived SIGKILL" >&2
    left+=("$pid $id")
  done < <(tac "$pids")
  if [ ${#left[@]} -gt 0 ]; then
    printf '%s\n' "${left[@]}" >"$pids"
    return 1
  fi
  rm -f "$pids"
}

# Ends what this start has begun, says why it failed and shows the log.
fail() {
  echo "xvfb.sh: $1" >&2
  [ -n "${2:-}" ] && [ -s "$2" ] && tail -n 5 "$2" | sed 's/^/  /' >&2
  stop || true
  exit 1
}

# Starts a command in the background with its output in $log, waits until
# it runs as that command line and notes it in $pids and in $started and
# $started_id.
launch() {
  local want tenths=$((patience * 10))
  "$@" >"$log" 2>&1 &
  started=$!
  want=$(printf '%s\0' "$@" | od -An -v -tx1 | tr -d ' \n')
  until started_id=$(identity "$started") && [ "${started_id#* }" = "$want" ]; do
    # Before its exec the process still runs this shell; after a failed exec
    # it has ended.
    if ! kill -0 "$started" 2>/dev/null || [ "$tenths" -le 0 ]; then fail "$1 did not start" "$log"; fi
    sleep 0.1
    tenths=$((tenths - 1))
  done
  echo "$started $started_id" >>"$pids"
}

# Waits up to $patience seconds for the command $2... to succeed while the
# process last launched runs; fails naming it as $1 otherwise.
await() {
  local what=$1 tenths=$((patience * 10))
  shift
  until "$@"; do
    running "$started" "$started_id" || fail "$what ended at start" "$log"
    [ "$tenths" -gt 0 ] || fail "$what did not come up within ${patience}s" "$log"
    sleep 0.1
    tenths=$((tenths - 1))
  done
}

case ${1:-start} in
  stop) stop; exit ;;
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
stop || { echo "xvfb.sh: the former run did not end" >&2; exit 1; }

# The X server holds the display once its lock file names it and it answers.
number=${display#:}
number=${number%%.*}
serves() {
  [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$number-lock")" = "$started" ] && xdpyinfo -display "$display" >/dev/null 2>&1
}
if xdpyinfo -display "$display" >/dev/null 2>&1; then
  echo "xvfb.sh: another X server holds display $display (set ZYN_DISPLAY)" >&2
  exit 1
fi
# The frame buffer as a file: unlike a screenshot, it shows the cursor.
log=$work/xvfb.log
launch Xvfb "$display" -screen 0 1024x768x24 -fbdir "$work/fb"
await "the X server" serves

export DISPLAY=$display XDG_CONFIG_HOME=$work/config
log=$work/sim.log
launch "$build/tests/sim/zynreader-sim" --com 5
await "the simulated reader" grep -q "linked as COM5" "$log"

# A copy of the program, so that firmware images put beside it in $work are listed.
cp "$build/app/zynconfig" "$work/" || fail "cannot copy the program into $work"
log=$work/app.log
launch "$work/zynconfig"
await "ZYNConfig" xdotool search --onlyvisible --pid "$started" >/dev/null
echo "ZYNConfig runs on DISPLAY=$display; simulated reader on COM5; files in $work"
