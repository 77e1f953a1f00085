#!/bin/sh
# Builds the program and photographs it for the README: a fresh profile, a simulated colour camera,
# its live window opened from the Camera pane. Writes docs/screenshot.png (or the path given).
set -eu
cd "$(dirname "$0")/.."
out="${1:-docs/screenshot.png}"
./scripts/install-deps.sh xdotool imagemagick
./scripts/build.sh

work=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A display of its own, so the shot never lands on (or hands its start to) a running program.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in 1 2 3 4 5 6 7 8 9 10; do [ -s "$work/display" ] && break; sleep 0.5; done
DISPLAY=":$(cat "$work/display")"
export DISPLAY
mkdir -m 700 "$work/runtime" "$work/home"
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" VONDRA_SIMULATE=usb
openbox >/dev/null 2>&1 &
wm=$!
build/bin/lumavist >"$work/program.log" 2>&1 &
app=$!
xdotool search --sync --onlyvisible --name '^Lumavist$' >/dev/null
# The first camera of the Camera pane's list, where a fresh profile lays it out. On a busy machine the
# list may fill late: the click is repeated only when no live picture (the simulated colour bars) came.
for _ in 1 2 3; do
  sleep 4
  xdotool mousemove 63 181 click 1
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    sleep 2
    import -window root "$work/shot.png"
    # the yellow bar of the test picture, left of the middle of the image area
    case "$(convert "$work/shot.png" -format '%[pixel:p{580,300}]' info:)" in
      srgb\(2[0-9][0-9],2[0-9][0-9],[0-9]\)|srgb\(2[0-9][0-9],2[0-9][0-9],[0-9][0-9]\)|yellow) cp "$work/shot.png" "$out"; echo "wrote $out"; exit 0 ;;
    esac
  done
done
echo "the live window did not show; the program's output is below" >&2
cat "$work/program.log" >&2
exit 1
