#!/usr/bin/env bash
# Gives the Wine prefix in $WINEPREFIX the faces Windows draws Japanese,
# Simplified Chinese and Korean dialog texts in, as a Windows machine that
# speaks those languages has them. Wine ships none of them, and without them
# it draws those scripts in whatever font it finds first for the script
# (Debian's Droid Sans Fallback, which lacks Latin letters and Hangul). Each
# face is mapped to WenQuanYi Micro Hei (fonts-wqy-microhei, which
# scripts/setup.sh installs): one small font with Latin, Japanese, Chinese
# and Korean letters. The installer's tests and the packer's checks of texts
# in those languages measure and draw in it.
set -euo pipefail
for face in "MS UI Gothic" "SimSun" "Gulim"; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1
done
