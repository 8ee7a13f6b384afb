# Sourced by test.sh and run.sh: installs the Debian packages the build and the
# tests need, and only when one of them is missing.
ZUMOVA_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libglib2.0-dev libgtk-3-dev libx11-dev
  libwebkit2gtk-4.1-dev libjavascriptcoregtk-4.1-dev
  libasio-dev libjsoncpp-dev rapidjson-dev libcurl4-openssl-dev zlib1g-dev libdeflate-dev libisal-dev
  libcpp-httplib-dev libpulse-dev
  xvfb xauth
  unzip libarchive-tools  # references of the extraction benchmark
  zip  # archives made by a common tool in the extractor tests
  clang-format-14  # the layout check of the sources (scripts/check_format.sh calls this version)
)

zumova_ensure_packages() {
  local missing=()
  local p
  for p in "${ZUMOVA_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}
