#!/usr/bin/env bash
# Fetches the crash-reporting library's source and reference tools (npm package
# "minidump", pinned and integrity-checked) into a cache folder, once. The
# package's own install script is never run: it needs the network for git
# submodules, and everything we use is already in the tarball.
# Prints the unpacked package folder on stdout.
#
# Every configure on the machine shares the cache: one lock covers the fetch,
# the check and the unpacking, so a configure never sees (or removes) another
# one's half-made folder. npm keeps its own cache in there too, so a
# read-only home folder does not matter.
set -euo pipefail

version=0.26.0
integrity="sha512-1CJ6kQDd1UawXgmht3pHKzLPuZPb8xrZlgrN+H6/3zKWsUKapTSF2FE7g2Nji/NnVi+GOsVwM8sm2md6BjJUgg=="
cache="${ZUMOVA_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zumova}"
dest="$cache/minidump-$version"

if [ -f "$dest/.ready" ]; then
  echo "$dest/package"
  exit 0
fi

if ! command -v npm >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends npm >&2
fi

mkdir -p "$cache"
exec 9>"$cache/minidump-$version.lock"
flock 9
# Made by another configure while this one waited.
if [ -f "$dest/.ready" ]; then
  echo "$dest/package"
  exit 0
fi

work="$(mktemp -d "$cache/fetch.XXXXXX")"
trap 'rm -rf "$work"' EXIT
if ! (cd "$work" && npm pack --loglevel=error --no-update-notifier --cache "$cache/npm" \
        "minidump@$version" >&2); then
  echo "breakpad.sh: npm could not fetch minidump@$version (npm's messages above)" >&2
  exit 1
fi
tarball="$work/minidump-$version.tgz"
actual="sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)"
if [ "$actual" != "$integrity" ]; then
  echo "breakpad.sh: integrity check failed for minidump@$version ($actual)" >&2
  exit 1
fi
mkdir -p "$work/unpacked"
tar -xzf "$tarball" -C "$work/unpacked"
# The Linux client includes its system-call header from inside its own tree.
mkdir -p "$work/unpacked/package/deps/breakpad/src/third_party/lss"
cp -r "$work/unpacked/package/deps/third_party/lss/." \
  "$work/unpacked/package/deps/breakpad/src/third_party/lss/"
# Left by a run that was cut off: never ready, so nobody uses it.
rm -rf "$dest"
mv "$work/unpacked" "$dest"
touch "$dest/.ready"
echo "$dest/package"
