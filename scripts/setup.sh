#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine, once: the
# MinGW-w64 i686 cross compilers, Wine with its 32-bit part, Xvfb, CMake,
# GoogleTest's sources, Python 3 (artwork and resource generators),
# ImageMagick (screenshots), and osslsigncode and OpenSSL (signing and its
# test). Does nothing when everything is there already.
# Recommended packages come along, so a new machine gets the same Wine set-up
# (fonts and libraries) that the pixel and text tests were written against.
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_cmd i686-w64-mingw32-g++-posix || need+=(g++-mingw-w64-i686 binutils-mingw-w64-i686)
have_cmd wine || need+=(wine)
dpkg -s wine32:i386 >/dev/null 2>&1 || need+=(wine32:i386)
have_cmd Xvfb || need+=(xvfb)
have_cmd xauth || need+=(xauth)
have_cmd cmake || need+=(cmake)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
have_cmd python3 || need+=(python3)
have_cmd import || need+=(imagemagick)
have_cmd osslsigncode || need+=(osslsigncode)
have_cmd openssl || need+=(openssl)
[ ${#need[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${need[*]}"
$sudo dpkg --add-architecture i386
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" >/dev/null
