# Shared by scripts/run and scripts/test: install what is missing, then configure and build.
# shellcheck shell=bash

# fonts-liberation2: Liberation Sans has Arial's metrics, which the windows are laid out for.
kalvo_packages=(build-essential cmake pkg-config qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libcups2-dev
                libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev libexpected-dev libfast-float-dev libssl-dev
                fonts-dejavu-core
                python3-dev pybind11-dev python3-numpy python3-pytest
                fonts-liberation2)

install_missing() {
    local missing=()
    for p in "${kalvo_packages[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "These Debian packages are missing: ${missing[*]}" >&2
            echo "Install them as root (apt-get install ${missing[*]}), or install sudo, then run this again." >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    echo "Installing ${#missing[@]} missing packages (the first time this takes a few minutes): ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    # -q keeps one line per package fetched and set up, so the wait shows its progress.
    local extras=()
    [ "${KALVO_NO_RECOMMENDS:-0}" = 1 ] && extras=(--no-install-recommends)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${extras[@]}" "${missing[@]}"
}

# build <dir> [cmake options...] [-- targets...]
build() {
    local dir=$1
    shift
    local options=() targets=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    targets=("$@")
    cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
    if [ ${#targets[@]} -gt 0 ]; then
        cmake --build "$root/$dir" -j "$(nproc)" --target "${targets[@]}"
    else
        cmake --build "$root/$dir" -j "$(nproc)"
    fi
}
