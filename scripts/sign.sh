#!/usr/bin/env bash
# Signs an installer (Authenticode) on Linux with osslsigncode (Debian package
# "osslsigncode"); on Windows, signtool does the same (see README, "Ship your
# own plug-in").
#
#   scripts/sign.sh --pfx FILE [--password-file FILE] [options] IN.exe OUT.exe
#   scripts/sign.sh --cert CERT.pem --key KEY.pem [options] IN.exe OUT.exe
# options:
#   --name TEXT      product name shown in the signature (default: none)
#   --url URL        the maker's web address shown in the signature
#   --timestamp URL  a time-stamping service (RFC 3161), so that the signature
#                    stays valid after the certificate expires
#
# The signature is SHA-256. OUT is written beside itself first and only moved
# into place once signed, so a failed run leaves no half-signed file.
set -euo pipefail

usage() { sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

pfx= password_file= cert= key= name= url= timestamp=
while [[ $# -gt 0 ]]; do
  case "$1" in
    --pfx) pfx=$2; shift 2 ;;
    --password-file) password_file=$2; shift 2 ;;
    --cert) cert=$2; shift 2 ;;
    --key) key=$2; shift 2 ;;
    --name) name=$2; shift 2 ;;
    --url) url=$2; shift 2 ;;
    --timestamp) timestamp=$2; shift 2 ;;
    -h|--help) usage ;;
    --*) echo "sign.sh: unknown option $1" >&2; usage ;;
    *) break ;;
  esac
done
[[ $# -eq 2 ]] || usage
in=$1 out=$2

command -v osslsigncode >/dev/null ||
  { echo "sign.sh: osslsigncode is not installed (Debian: apt-get install osslsigncode)" >&2; exit 1; }
[[ -f $in ]] || { echo "sign.sh: $in: the installer to sign is missing" >&2; exit 1; }

args=(sign -h sha256)
if [[ -n $pfx ]]; then
  [[ -f $pfx ]] || { echo "sign.sh: $pfx: the certificate file is missing" >&2; exit 1; }
  args+=(-pkcs12 "$pfx")
  [[ -n $password_file ]] && args+=(-readpass "$password_file")
elif [[ -n $cert && -n $key ]]; then
  [[ -f $cert ]] || { echo "sign.sh: $cert: the certificate is missing" >&2; exit 1; }
  [[ -f $key ]] || { echo "sign.sh: $key: the private key is missing" >&2; exit 1; }
  args+=(-certs "$cert" -key "$key")
  [[ -n $password_file ]] && args+=(-readpass "$password_file")
else
  echo "sign.sh: give --pfx, or --cert and --key" >&2
  usage
fi
[[ -n $name ]] && args+=(-n "$name")
[[ -n $url ]] && args+=(-i "$url")
[[ -n $timestamp ]] && args+=(-ts "$timestamp")

partial="$out.signing"
rm -f "$partial"
trap 'rm -f "$partial"' EXIT
osslsigncode "${args[@]}" -in "$in" -out "$partial" >/dev/null
mv -f "$partial" "$out"
trap - EXIT
echo "sign.sh: signed $out"
