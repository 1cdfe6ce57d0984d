#!/usr/bin/env bash
# Runs the built player: in a window when a display answers, otherwise headless
# for a bounded number of frames (ten seconds: the intro, then the menu),
# saving a few of them as PNG. Only the player can tell whether the display
# DISPLAY names answers: it says in one line that it runs headless, and takes
# these settings only then. QUARN_FIRST_LEVEL=Sandbox starts the showcase
# instead of the intro.
set -uo pipefail
build=${1:-build}
player="$build/bundle/quarn-player"
export QUARN_HEADLESS_FRAMES=${QUARN_HEADLESS_FRAMES:-600}
export QUARN_HEADLESS_SAVE_FRAMES=${QUARN_HEADLESS_SAVE_FRAMES:-$build/frames}
# The social services' stand-in runs beside the player (unless another services
# file is named): it serves HTTPS with a test authority of its own, and the
# player reads a copy of the settings that points at it. It ends when its
# input closes, that is when this script ends (after the player: the player
# is not exec'd, since the stand-in's input would close with the exec).
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ -z "${QUARN_SERVICES:-}" ] && command -v python3 >/dev/null && command -v openssl >/dev/null; then
    standin_dir="$build/service-stand-in"
    mkdir -p "$standin_dir"
    coproc STANDIN { exec python3 "$here/ServiceStandIn/service_stand_in.py" --services "$here/../Content/Services.json" \
        --tls-dir "$standin_dir/tls" --write-services "$standin_dir/Services.json" --log "$standin_dir/requests.log"; }
    if read -r -t 30 standin_port <&"${STANDIN[0]}" && [ -n "$standin_port" ]; then
        export QUARN_SERVICES="$standin_dir/Services.json"
        export QUARN_CA_BUNDLE="${QUARN_CA_BUNDLE:-$standin_dir/tls/authority.pem}"
        echo "Social services stand-in on port $standin_port; its requests are logged in $standin_dir/requests.log"
    else
        echo "The social services stand-in did not start; social requests will fail" >&2
    fi
fi
"$player"
