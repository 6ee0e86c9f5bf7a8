# shellcheck shell=bash
# What the scripts beside this file share.

project=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${JOBS:-$(nproc)}

die() {
    echo "${0##*/}: $*" >&2
    exit 1
}

# Installs those of the named Debian packages that this machine lacks.
need_packages() {
    local package missing=() as_root=()
    for package; do
        [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    ((EUID == 0)) || as_root=(sudo)
    echo "Installing ${missing[*]}" >&2
    "${as_root[@]}" apt-get update -qq >&2
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# build PRESET [TARGET...]
build() {
    local preset=$1 folder=build
    shift
    [[ $preset == release ]] || folder=build-$preset
    need_packages g++ cmake ninja-build pkgconf ccache bubblewrap tar xz-utils \
        libsqlite3-dev libjsoncpp-dev libcurl4-openssl-dev libsodium-dev libssl-dev zlib1g-dev libboost-dev \
        libunistring-dev libcli11-dev libcpp-httplib-dev libgtest-dev libgmock-dev
    mkdir -p "$project/$folder"
    (
        cd "$project" || exit
        flock 9 # Scripts that run side by side share the build folder.
        # A preset that changed is applied again: a folder's cache keeps the settings it was first given.
        if [[ ! -f $folder/build.ninja || ! $folder/.preset -nt CMakePresets.json ]]; then
            cmake --preset "$preset" --log-level=WARNING || exit
            touch "$folder/.preset"
        fi
        cmake --build --preset "$preset" --parallel "$jobs" --target all "$@"
    ) 9>"$project/$folder/.lock"
}
