#!/bin/sh
# Draws the two pictures that the program carries, from their SVG sources, at their fixed sizes.
set -eu
ui="$(cd "$(dirname "$0")/../web/ui" && pwd)"
rsvg-convert --width 192 --height 192 --format png --output "$ui/emblem.png" "$ui/emblem.svg"
rsvg-convert --width 256 --height 256 --format png --output "$ui/logo.png" "$ui/logo.svg"
