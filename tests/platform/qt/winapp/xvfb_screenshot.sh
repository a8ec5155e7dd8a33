#!/usr/bin/env bash
# winapp in a real X server: under xvfb-run, a screenshot of the whole
# screen (import -window root) must show winapp's painted client area, pixel
# for pixel, where the program says its client area is.
#
#   xvfb_screenshot.sh path/to/winapp
#
# Exits 77 (skipped) when xvfb-run, import or convert is missing.
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
    for tool in xvfb-run import convert; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "skipped: $tool is not installed"
            exit 77
        fi
    done
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkfifo "$work/ready"
    WORK="$work" APP="$1" xvfb-run -a -s "-screen 0 800x600x24" bash "$0" --inside
    exit $?
fi

# Inside the X server from here on. The check runs at Qt's scale 1 and 2:
# client coordinates are device pixels, so the picture must come out the
# same on a high-density screen, one image pixel per screen pixel. The
# second run also repaints the window once it is up (B swaps the colour).
check_at_scale() {
    local scale=$1 keys=$2 background=$3
    rm -f "$WORK/done"
    exec 3<>"$WORK/ready" # open both ways, so that neither side blocks on opening
    QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=xcb \
        WIN32UI_SCRIPT="size 300 200; $keys ready $WORK/ready; waitfile $WORK/done; close" "$APP" &
    local app=$!
    local x y width height
    if ! read -r -t 60 -u 3 x y width height; then
        echo "scale $scale: winapp never said where its window is"
        kill "$app" 2>/dev/null || true
        return 1
    fi
    echo "scale $scale: client area at $x,$y, $width x $height"

    # Client coordinates and the colour expected there: the background, the
    # four quarters of the enlarged 2 x 2 bitmap, and the background again.
    local probes=("0 0 $background" "99 100 $background" "100 50 FF0000" "149 99 FF0000" "150 50 FFFFFF"
                  "199 99 FFFFFF" "100 100 0000FF" "149 149 0000FF" "150 100 00FF00" "199 149 00FF00"
                  "200 100 $background" "299 199 $background")
    local format="" expected="" p px py color
    for p in "${probes[@]}"; do
        read -r px py color <<<"$p"
        format+="%[hex:p{$((x + px)),$((y + py))}] "
        expected+="$color "
    done

    # The window system shows the window a moment after the program drew it.
    local seen="" attempt
    for attempt in $(seq 1 50); do
        import -window root "$WORK/screen.png"
        seen=$(convert "$WORK/screen.png" -format "$format" info:)
        [ "$seen" = "$expected" ] && break
        sleep 0.1
    done
    touch "$WORK/done"
    local status=0
    wait "$app" || status=$?
    if [ "$seen" != "$expected" ]; then
        echo "scale $scale: screen shows $seen"
        echo "scale $scale: expected     $expected"
        return 1
    fi
    if [ "$status" -ne 0 ]; then
        echo "scale $scale: winapp exited with $status"
        return 1
    fi
    echo "scale $scale: the screen shows winapp's pixels"
}

check_at_scale 1 "" A00000
check_at_scale 2 "key B;" 0000A0 # B repaints the shown window blue
