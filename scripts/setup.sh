#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine, once: the
# MinGW-w64 i686 cross compilers (and the x86-64 ones, for the 64-bit build of
# the demo plug-in and the tests' 64-bit editor), Wine with both its 32-bit
# and its 64-bit part (the tests run in a 32-bit and in a 64-bit prefix), the
# locale sources that localedef compiles for the code-page runs, Xvfb, CMake,
# GoogleTest's sources, Python 3 (artwork and resource generators),
# ImageMagick (screenshots), xdotool (keyboard input as a person types it,
# through the X server), osslsigncode and OpenSSL (signing and its test), the
# LZMA SDK's C sources (lzma-dev: the installer's decoder and the packer's
# encoder are compiled from them), NSIS and xz (the download-size benchmark),
# and a font with Japanese, Chinese and Korean letters (the installer's
# languages).
# Installs only what is missing; does nothing when everything is there already.
# Recommended packages come along, so a new machine gets the same Wine set-up
# (fonts and libraries) that the pixel and text tests were written against.
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_cmd i686-w64-mingw32-g++-posix || need+=(g++-mingw-w64-i686 binutils-mingw-w64-i686)
have_cmd x86_64-w64-mingw32-g++-posix || need+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
have_cmd wine || need+=(wine)
dpkg -s wine32:i386 >/dev/null 2>&1 || need+=(wine32:i386)
dpkg -s wine64 >/dev/null 2>&1 || need+=(wine64)
# The sources of the locales behind code pages 1252 and 932 (localedef itself
# comes with libc-bin).
{ [ -f /usr/share/i18n/locales/ja_JP ] && [ -f /usr/share/i18n/locales/en_US ] &&
    [ -f /usr/share/i18n/charmaps/UTF-8.gz ]; } || need+=(locales)
have_cmd Xvfb || need+=(xvfb)
have_cmd xauth || need+=(xauth)
have_cmd cmake || need+=(cmake)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
have_cmd python3 || need+=(python3)
have_cmd import || need+=(imagemagick)
have_cmd xdotool || need+=(xdotool)
have_cmd osslsigncode || need+=(osslsigncode)
have_cmd openssl || need+=(openssl)
[ -f /usr/include/lzma/LzmaDec.c ] || need+=(lzma-dev)
have_cmd makensis || need+=(nsis)
have_cmd xz || need+=(xz-utils)
# Latin, Japanese, Chinese and Korean letters in one small font, which the
# test beds and the build's prefix give the installer's faces for those
# languages (scripts/wine-dialog-fonts.sh).
[ -f /usr/share/fonts/truetype/wqy/wqy-microhei.ttc ] || need+=(fonts-wqy-microhei)
[ ${#need[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${need[*]}"
$sudo dpkg --add-architecture i386
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" >/dev/null
