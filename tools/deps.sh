# Sourced by ./run and ./test: installs the Debian packages the build and the tests need.

TAMBLOR_PACKAGES=(
  cmake g++ make pkg-config
  libfltk1.3-dev libx11-dev libx11-xcb-dev libxcb1-dev libfontconfig-dev fonts-dejavu-core fonts-dejavu-extra
  libgtest-dev libbenchmark-dev
  xvfb openbox xdotool x11-utils x11-apps imagemagick
)

tamblor_missing_packages() {
  local package
  for package in "${TAMBLOR_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      printf '%s\n' "$package"
  done
}

tamblor_ensure_packages() {
  local missing
  mapfile -t missing < <(tamblor_missing_packages)
  [ ${#missing[@]} -eq 0 ] && return 0
  local apt=(apt-get)
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      apt=(sudo apt-get)
    else
      echo "Missing packages. Install them as root with:" >&2
      echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
      return 1
    fi
  fi
  echo "Installing ${missing[*]} ..." >&2
  # A fresh machine has no package lists yet.
  if ! compgen -G '/var/lib/apt/lists/*_Packages' >/dev/null; then
    "${apt[@]}" update -qq >&2 || return 1
  fi
  DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq "${missing[@]}" >&2 ||
    { "${apt[@]}" update -qq >&2 &&
      DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq "${missing[@]}" >&2; }
}

# Configures DIR once (extra cmake arguments follow), then builds it incrementally.
tamblor_build() {
  local dir=$1
  shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" "$@" >/dev/null || return 1
  fi
  cmake --build "$dir" -j "$(nproc)" -- --quiet >/dev/null 2>"$dir/build.log" ||
    { cat "$dir/build.log" >&2; return 1; }
}
