#!/usr/bin/env bash
# pki.sh FOLDER
# Makes FOLDER afresh with a throwaway certificate authority and what the release tests sign with, all RSA
# (two RSA signatures of one file with one key are the same bytes; ECDSA ones are not):
#   root.crt, root.key            the authority (basicConstraints critical CA:TRUE)
#   signer.crt, signer.key        a code-signing certificate it issued (extendedKeyUsage codeSigning,
#                                 keyUsage digitalSignature), valid for two days, and its key (unencrypted)
#   signer-chain.pem              the certificate, then the authority's
#   signer-encrypted.key          the same key, encrypted with the password in password.txt
#   signer.p12                    certificate, chain and key as PKCS#12, with the password in password.txt
#   password.txt, wrong-password.txt
#   expired.p12                   the same key with a certificate that expired yesterday
#   no-code-signing.p12           the same key with a certificate for TLS servers only (serverAuth)
#   no-key.p12                    the certificate and its chain without the key
#   tsa.crt, tsa.key, tsa.cnf     a time-stamping authority the root issued (extendedKeyUsage critical
#                                 timeStamping), and the configuration of `openssl ts -reply` for it
# The password is a test's, not a secret. faketime dates the expired certificate.
set -euo pipefail
folder=$1
rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
quiet() { "$@" >/dev/null 2>&1 || { echo "pki.sh: failed: $*" >&2; "$@"; exit 1; }; }

printf 'throwaway-password-%s\n' "$$" > password.txt
printf 'not-the-password\n' > wrong-password.txt

quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.crt -days 3 -sha256 \
  -subj "/O=PlatformHelpers tests/CN=Throwaway Root CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
quiet openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out signer.key
quiet openssl req -new -key signer.key -out signer.csr -subj "/O=PlatformHelpers tests/CN=Throwaway Code Signing"

issue() { # NAME EXTENSIONS [DAYS [FAKETIME]]: a certificate for signer.key, issued by the root
  local name=$1 extensions=$2 days=${3:-2} shift_by=${4:-}
  printf '%b' "$extensions" > "$name.ext"
  local issue_command=(openssl x509 -req -in signer.csr -CA root.crt -CAkey root.key -set_serial "0x$(openssl rand -hex 8)"
                       -sha256 -days "$days" -extfile "$name.ext" -out "$name.crt")
  if [ -n "$shift_by" ]; then quiet faketime -f "$shift_by" "${issue_command[@]}"; else quiet "${issue_command[@]}"; fi
}
issue signer 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n'
issue expired 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' 1 -2d
issue no-code-signing 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n'
cat signer.crt root.crt > signer-chain.pem

quiet openssl pkey -in signer.key -aes256 -passout file:password.txt -out signer-encrypted.key
for name in signer expired no-code-signing; do
  quiet openssl pkcs12 -export -inkey signer.key -in "$name.crt" -certfile root.crt -passout file:password.txt \
    -name "$name" -out "$name.p12"
done
quiet openssl pkcs12 -export -nokeys -in signer.crt -certfile root.crt -passout file:password.txt -out no-key.p12

# The time-stamping authority, and what `openssl ts -reply` needs to answer as it.
quiet openssl req -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.csr -subj "/O=PlatformHelpers tests/CN=Throwaway TSA"
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n' > tsa.ext
quiet openssl x509 -req -in tsa.csr -CA root.crt -CAkey root.key -set_serial "0x$(openssl rand -hex 8)" -sha256 \
  -days 2 -extfile tsa.ext -out tsa.crt
echo 01 > tsa.serial
cat > tsa.cnf <<EOF
[ tsa ]
default_tsa = throwaway
[ throwaway ]
serial = $PWD/tsa.serial
signer_cert = $PWD/tsa.crt
certs = $PWD/root.crt
signer_key = $PWD/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.55555.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
EOF
rm -f ./*.csr ./*.ext root.srl
echo "pki.sh: a throwaway authority, code-signing certificates and a time-stamping authority in $PWD"
