#!/usr/bin/env bash
# Signs the example maker's installer with a throwaway self-signed certificate
# made here, checks the signature (and that a changed byte breaks it), then
# runs the signed installer end to end.
#   sign_test.sh <sign.sh> <installer.exe> <maker_e2e_test.exe> <emulator>
set -euo pipefail
sign=$1 installer=$2 e2e=$3 emulator=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "sign_test: $*" >&2; exit 1; }

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Corvane Studio test signing" -addext "extendedKeyUsage=codeSigning" 2>/dev/null ||
  fail "openssl could not make the test certificate"

"$sign" --cert "$work/cert.pem" --key "$work/key.pem" --name "Lumetric Haze" \
  --url https://corvane-studio.example "$installer" "$work/signed.exe" || fail "sign.sh failed"
[[ ! -e $work/signed.exe.signing ]] || fail "sign.sh left its partial file"
cmp -s "$installer" "$work/signed.exe" && fail "the signed file is the unsigned one"

osslsigncode verify -CAfile "$work/cert.pem" -in "$work/signed.exe" >"$work/verify.txt" 2>&1 ||
  { cat "$work/verify.txt" >&2; fail "the signature does not verify"; }
grep -q "Signature verification: ok" "$work/verify.txt" || fail "osslsigncode did not report a good signature"
grep -q "CN=Corvane Studio test signing" "$work/verify.txt" || fail "the signature is not by the test certificate"

# A byte changed in the program's code must break the signature.
cp "$work/signed.exe" "$work/tampered.exe"
byte=$(od -An -tu1 -j 4096 -N 1 "$work/tampered.exe" | tr -d ' ')
printf "$(printf '\\%03o' $(( 255 - byte )))" | dd of="$work/tampered.exe" bs=1 seek=4096 conv=notrunc 2>/dev/null
if osslsigncode verify -CAfile "$work/cert.pem" -in "$work/tampered.exe" >/dev/null 2>&1; then
  fail "a changed installer still verifies"
fi

# The signed installer still runs and installs.
TARN_INSTALLER_UNDER_TEST=$(winepath -w "$work/signed.exe" 2>/dev/null) \
  "$emulator" "$e2e" --gtest_filter='MakerEndToEnd.Shows*:MakerEndToEnd.Version*' ||
  fail "the signed installer's end-to-end run failed"
echo "sign_test: signed, verified, tampering detected, signed installer installs"
