#!/usr/bin/env bash
# The helpers of tools/deps.sh that ./run and ./test share, on a small fake project and fake
# package tools rather than the real ones.  Arguments: the source folder and one case:
#   lock       two builds of one fresh folder at once both succeed, one after the other
#   arguments  changed cmake arguments or CI configure afresh, the same ones do not; the build's
#              warnings show, its progress does not, its errors fail it
#   read-only  ./run in a built checkout that cannot be written starts the program
#   packages   installing says in one line what and why, keeps apt's output in a log, shows
#              its end only when the install fails; ./run's install leaves out what only the
#              tests need
#   program    the project configures without the tests' packages when the tests are left out
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"
source_dir=$1
unset CI

# A project whose configure and build each fail when another of the same folder overlaps them,
# that counts its configures, records whether CI was set, and warns in every build.
fake_project() {
  local project=$scratch/project
  mkdir -p "$project"
  cat >"$project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(fake NONE)
execute_process(COMMAND mkdir "${CMAKE_BINARY_DIR}/configuring" RESULT_VARIABLE busy ERROR_QUIET)
if(busy)
  message(FATAL_ERROR "configured twice at once")
endif()
execute_process(COMMAND sleep "$ENV{FAKE_PAUSE}")
file(REMOVE_RECURSE "${CMAKE_BINARY_DIR}/configuring")
file(APPEND "${CMAKE_BINARY_DIR}/configures" "once\n")
if(DEFINED ENV{CI})
  set(SAW_CI yes CACHE INTERNAL "")
else()
  set(SAW_CI no CACHE INTERNAL "")
endif()
add_custom_target(fake ALL COMMAND sh "${CMAKE_SOURCE_DIR}/build.sh" "${CMAKE_BINARY_DIR}" "${FAIL}")
CMAKE
  cat >"$project/build.sh" <<'SH'
mkdir "$1/building" 2>/dev/null || { echo "built twice at once" >&2; exit 1; }
sleep "$FAKE_PAUSE"
rmdir "$1/building"
echo "fake.cpp:1:1: warning: a warning of the build" >&2
if [ "$2" = 1 ]; then echo "fake.cpp:2:1: error: a broken build" >&2; exit 1; fi
SH
  echo "$project"
}

# Runs a helper of tools/deps.sh in the fake project under set -euo pipefail, as ./run does.
helper() {
  bash -c 'set -euo pipefail; cd "$1"; source "$2/tools/deps.sh"; shift 2; "$@"' \
    helper "$project" "$source_dir" "$@"
}

# Runs tamblor_build; its output goes to $scratch/out and $scratch/err.
build() {
  helper tamblor_build "$@" >"$scratch/out" 2>"$scratch/err"
}

cached() { grep -q "^$1\$" "$project/build/CMakeCache.txt"; }
uncached() { ! cached "$@"; }
configures() { wc -l <"$project/build/configures"; }

case $2 in
  lock)
    project=$(fake_project)
    mkdir -p "$project/build"
    export FAKE_PAUSE=1
    pids=()
    for i in 1 2; do
      helper tamblor_build build >"$scratch/out$i" 2>&1 &
      pids+=($!)
    done
    for i in 1 2; do
      status=0
      wait "${pids[i - 1]}" || status=$?
      check "build $i at the same time succeeds: $(cat "$scratch/out$i")" [ "$status" -eq 0 ]
    done
    check "the folder was configured once" [ "$(configures)" -eq 1 ]
    ;;

  arguments)
    project=$(fake_project)
    export FAKE_PAUSE=0
    check "the first build succeeds" build build
    check "its progress does not show" [ ! -s "$scratch/out" ]
    check "its warning shows" \
      grep -q "warning: a warning of the build" "$scratch/err"
    check "the same arguments again" build build
    check "... configure nothing anew" [ "$(configures)" -eq 1 ]
    check "the build's warning shows again" \
      grep -q "warning: a warning of the build" "$scratch/err"
    check "an added argument" build build -DFOO=1
    check "... is configured" cached "FOO:UNINITIALIZED=1"
    check "the argument taken away" build build
    check "... is gone" uncached "FOO:.*"
    CI=1 check "CI set" build build
    check "... is configured" cached "SAW_CI:INTERNAL=yes"
    check "CI unset again" build build
    check "... is configured" cached "SAW_CI:INTERNAL=no"
    check "so many configures" [ "$(configures)" -eq 5 ]
    status=0
    build build -DFAIL=1 || status=$?
    check "a broken build fails" [ "$status" -ne 0 ]
    check "... and shows its error" \
      grep -q "error: a broken build" "$scratch/err"
    ;;

  read-only)
    # A checkout with ./run and its helpers, built: a configured folder and a program that
    # only says it started.
    tree=$scratch/checkout
    mkdir -p "$tree/tools" "$tree/build-run"
    cp "$source_dir/run" "$tree/"
    cp "$source_dir/tools/deps.sh" "$source_dir/tools/headless-run" "$tree/tools/"
    echo "# configured" >"$tree/build-run/CMakeCache.txt"
    printf '#!/bin/sh\necho "the program started"\n' >"$tree/build-run/tamblor"
    chmod 755 "$scratch" "$tree/build-run/tamblor"
    chmod -R a-w "$tree"
    touch "$scratch/before"
    sleep 1.1
    as_reader=()
    # Root writes anywhere: read the checkout as nobody.
    if [ "$(id -u)" -eq 0 ]; then as_reader=(setpriv --reuid=65534 --regid=65534 --clear-groups --); fi
    status=0
    "${as_reader[@]}" env DISPLAY=:99 HOME=/nonexistent "$tree/run" >"$scratch/out" 2>"$scratch/err" ||
      status=$?
    check "./run succeeds" [ "$status" -eq 0 ]
    check "./run starts the program" \
      grep -qx "the program started" "$scratch/out"
    check "nothing in the checkout changed: $(find "$tree" -newer "$scratch/before")" \
      [ -z "$(find "$tree" -newer "$scratch/before")" ]
    ;;

  packages)
    project=$scratch
    # dpkg-query knows nothing of two packages; apt-get talks a lot and fails if asked to.
    fakes=$scratch/bin
    mkdir -p "$fakes"
    cat >"$fakes/dpkg-query" <<'SH'
#!/bin/sh
for name; do :; done
case " $FAKE_MISSING " in *" $name "*) exit 1 ;; esac
printf 'installed'
SH
    cat >"$fakes/apt-get" <<'SH'
#!/bin/sh
for i in $(seq 300); do echo "apt-get $1: progress line $i"; done
echo "apt-get $1: warning on standard error" >&2
if [ "$1" = install ] && [ -n "$FAKE_FAIL" ]; then echo "E: Unable to locate package libfoo-dev"; exit 100; fi
exit 0
SH
    printf '#!/bin/sh\nexec "$@"\n' >"$fakes/sudo"
    chmod +x "$fakes"/*
    ensure() {
      PATH=$fakes:$PATH TMPDIR=$scratch FAKE_MISSING=$1 FAKE_FAIL=$2 \
        helper tamblor_ensure_packages "${@:3}" >"$scratch/out" 2>"$scratch/err"
    }
    check "an install succeeds" ensure "xvfb cmake" ""
    check "... prints nothing on standard output" [ ! -s "$scratch/out" ]
    check "... prints one line" [ "$(wc -l <"$scratch/err")" -eq 1 ]
    check "... naming the packages and why" \
      grep -Eq "Installing 2 .*packages that building and testing Tamblor need .*(cmake xvfb|xvfb cmake)" \
      "$scratch/err"
    log=$(sed -n 's/.*log: //p' "$scratch/err")
    check "... naming a log with everything apt said: $log" \
      grep -qs "install: progress line 300" "$log"
    check "... and what it said on standard error" grep -qs "install: warning" "$log"
    status=0
    ensure "xvfb cmake" yes || status=$?
    check "a failed install fails" [ "$status" -ne 0 ]
    check "... and shows the end of the log" \
      grep -q "E: Unable to locate package libfoo-dev" "$scratch/err"
    check "... but not all of it: $(wc -l <"$scratch/err") lines" [ "$(wc -l <"$scratch/err")" -lt 40 ]
    check "nothing missing succeeds" ensure "" yes
    check "... and says nothing" [ ! -s "$scratch/out" -a ! -s "$scratch/err" ]
    check "./run's install succeeds" ensure "xvfb libgtest-dev lintian" "" --run
    check "... naming what running needs, and only that" \
      grep -Eq "Installing 1 .*packages that building and running Tamblor need \(xvfb\)" \
      "$scratch/err"
    check "nothing that running needs missing succeeds" ensure "libgtest-dev lintian" yes --run
    check "... and says nothing" [ ! -s "$scratch/out" -a ! -s "$scratch/err" ]
    ;;

  program)
    # As on a machine with only what ./run installs: the tests' packages cannot be found.
    status=0
    cmake -S "$source_dir" -B "$scratch/build" -DBUILD_TESTING=OFF \
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
      >"$scratch/out" 2>"$scratch/err" || status=$?
    check "the program alone configures without GoogleTest and Google Benchmark" [ "$status" -eq 0 ]
    targets=$(cmake --build "$scratch/build" --target help)
    check "... with the program among its targets" grep -qx '\.\.\. tamblor' <<<"$targets"
    check "... and no test or benchmark" [ -z "$(grep -E '^\.\.\. (test_|unit_test|bench_)' <<<"$targets")" ]
    ;;

  *)
    echo "no case $2" >&2
    exit 2
    ;;
esac
finish
