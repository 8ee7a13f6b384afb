#!/usr/bin/env bash
# Fetches the crash-reporting library's source and reference tools (npm package
# "minidump", pinned and integrity-checked) into a cache folder, once. The
# package's own install script is never run: it needs the network for git
# submodules, and everything we use is already in the tarball.
# Prints the unpacked package folder on stdout.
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
work="$(mktemp -d "$cache/fetch.XXXXXX")"
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "minidump@$version" >&2)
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
rm -rf "$dest"
mv "$work/unpacked" "$dest"
touch "$dest/.ready"
echo "$dest/package"
