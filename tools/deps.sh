# Sourced by ./run, ./test and the tools: installs the Debian packages the build and the tests
# need.  The run group is what ./run needs to build the program alone and start it, also on a
# private display with openbox, the default desktop, and save a screenshot; the test group is
# what the tests, the benchmarks and the package add.  Each further desktop cell of
# tools/with-display has a group of its own.

TAMBLOR_RUN_PACKAGES=(
  cmake g++ make pkg-config
  libfltk1.3-dev libx11-dev libx11-xcb-dev libxcb1-dev libxcb-shm0-dev libfontconfig-dev fonts-dejavu-core fonts-dejavu-extra
  xvfb xauth openbox xdotool x11-utils x11-apps imagemagick
  util-linux
)
TAMBLOR_TEST_PACKAGES=(
  libgtest-dev libbenchmark-dev clang-format
  x11-xserver-utils wmctrl libxcomposite-dev libxdamage-dev
  dpkg-dev file lintian desktop-file-utils appstream man-db fonts-noto-core strace
  libsystemd-dev libpipewire-0.3-dev libwayland-dev wayland-protocols
)

# The packages of each desktop cell beyond the base group.
declare -gA TAMBLOR_DESKTOP_PACKAGES=(
  [none]="" [openbox]=""
  [openbox-xcompmgr]="xcompmgr" [openbox-picom]="picom"
  [xfwm4]="xfwm4 dbus" [xfwm4-compositor]="xfwm4 dbus"
  [icewm]="icewm"
  [mutter]="mutter dbus" [kwin]="kwin-x11 dbus"
  [fluxbox]="fluxbox"
  # grim for what the compositor shows.
  [sway]="sway xwayland grim"
  # mutter shows its screen through a screen cast over PipeWire.
  [gnome-wayland]="mutter xwayland dbus pipewire-bin"
  [plasma-wayland]="kwin-wayland xwayland dbus"
  [matchbox]="matchbox-window-manager"
)
TAMBLOR_DESKTOPS=(none openbox openbox-xcompmgr openbox-picom xfwm4 xfwm4-compositor icewm mutter
  kwin fluxbox sway gnome-wayland plasma-wayland matchbox)

# tamblor_missing_packages [--run | CELL...]: the run group alone (--run), or both groups and
# the groups of the cells, less what is installed.
tamblor_missing_packages() {
  local package cell
  local wanted=("${TAMBLOR_RUN_PACKAGES[@]}")
  if [ "${1:-}" = --run ]; then
    shift
  else
    wanted+=("${TAMBLOR_TEST_PACKAGES[@]}")
  fi
  for cell in "$@"; do
    # shellcheck disable=SC2206  # a list of names
    wanted+=(${TAMBLOR_DESKTOP_PACKAGES[$cell]})
  done
  for package in $(printf '%s\n' "${wanted[@]}" | sort -u); do
    # While another apt run configures a package or its triggers, its files are there all the same.
    dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null |
      grep -qE '^(installed|half-configured|triggers-pending|triggers-awaited)$' || printf '%s\n' "$package"
  done
}

# tamblor_ensure_packages [--run | CELL... | --desktops]: installs what is missing of the run
# group alone (--run), or of both groups and the groups of the cells given (of every cell with
# --desktops).
tamblor_ensure_packages() {
  local missing cell purpose=testing
  if [ "${1:-}" = --desktops ]; then set -- "${TAMBLOR_DESKTOPS[@]}"; fi
  if [ "${1:-}" = --run ]; then
    purpose=running
  else
    for cell in "$@"; do
      [ -n "${TAMBLOR_DESKTOP_PACKAGES[$cell]+set}" ] || { echo "no desktop cell $cell" >&2; return 1; }
    done
  fi
  mapfile -t missing < <(tamblor_missing_packages "$@")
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
  # Quietly: one line says what and why, apt's output goes to a log file whose end shows only
  # when the install fails.
  local log
  log=$(mktemp "${TMPDIR:-/tmp}/tamblor-packages.XXXXXX.log") || return 1
  echo "Installing ${#missing[@]} Debian packages that building and $purpose Tamblor need" \
    "(${missing[*]}); log: $log" >&2
  if ! {
    # A fresh machine has no package lists yet; stale ones name versions that are gone.
    if ! compgen -G '/var/lib/apt/lists/*_Packages' >/dev/null; then
      "${apt[@]}" update
    fi &&
      DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y "${missing[@]}" ||
      { "${apt[@]}" update && DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y "${missing[@]}"; }
  } </dev/null >"$log" 2>&1; then
    echo "Installing the packages failed; the end of $log:" >&2
    tail -n 25 "$log" >&2
    return 1
  fi
}

# Configures DIR (extra cmake arguments follow) and builds it, one build at a time per folder.
# A folder configured with other arguments, or with CI set otherwise (CMakeLists.txt reads it),
# is configured afresh.  A line on standard error says first what it builds and about how long
# that takes the first time; warnings and errors of the build show there, and so does, on a
# terminal, its progress in one line.  A built folder that cannot be written to, as in a read-only
# checkout, is used as it is.
tamblor_build() {
  local dir=$1
  shift
  if [ -f "$dir/CMakeCache.txt" ] && [ ! -w "$dir" ]; then
    echo "$dir is read-only: using what was built there" >&2
    return 0
  fi
  mkdir -p "$dir" || return 1
  tamblor_announce_build "$dir" "$@"
  local wanted
  wanted="$(printf '%q ' "$@")CI=${CI+defined}"
  (
    flock 9 || exit 1
    local configured=
    if [ -f "$dir/CMakeCache.txt" ] && [ -f "$dir/.tamblor-configured" ]; then
      configured=$(cat "$dir/.tamblor-configured")
    fi
    if [ "$configured" != "$wanted" ]; then
      rm -f "$dir/.tamblor-configured"
      cmake --fresh -S . -B "$dir" "$@" >/dev/null || exit 1
      printf '%s\n' "$wanted" >"$dir/.tamblor-configured"
    fi
    cmake --build "$dir" -j "$(nproc)" -- --quiet | tamblor_show_progress
    exit "${PIPESTATUS[0]}"
  ) 9>"$dir/.tamblor-lock"
}

# What a build of DIR with these cmake arguments makes, and how long its first build took on two
# processors (a fresh folder, the packages installed; the README gives the figures).
tamblor_announce_build() {
  local dir=$1 what="the program, its tests and benchmarks" time="a minute"
  shift
  case " $* " in *" -DBUILD_TESTING=OFF "*) what="the program alone" time="15 seconds" ;; esac
  echo "Building $what in $dir/; the first time takes about $time on two processors" >&2
}

# make's "[ 42%] Building ..." lines as one line on a terminal that each overwrites; elsewhere
# nothing, as a log would only fill with them.
tamblor_show_progress() {
  local line shown=
  while IFS= read -r line; do
    [ -t 2 ] || continue
    case $line in "["*"%]"*) printf '\r\033[K%s' "${line:0:$((${COLUMNS:-80} - 1))}" >&2 && shown=1 ;; esac
  done
  [ -z "$shown" ] || printf '\r\033[K' >&2
}
