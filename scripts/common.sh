# Shared by scripts/run and scripts/test: install what is missing, then configure and build.
# shellcheck shell=bash

kalvo_packages=(build-essential cmake qt6-base-dev qt6-charts-dev libqt6opengl6-dev
                libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core)

install_missing() {
    local missing=()
    for p in "${kalvo_packages[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# build <dir> [cmake options...]
build() {
    local dir=$1
    shift
    cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=Release -DKALVO_WERROR=ON "$@" >/dev/null
    cmake --build "$root/$dir" -j "$(nproc)"
}
