#!/usr/bin/env python3
"""Authenticode signing of a release's PE files (SHA-256, through osslsigncode), and the checks that come
first. Used by cmake/release_archive.py, which signs the install tree before it writes the bill of materials
and the archive; scripts/release.sh runs the checks alone (--check) before it builds anything.

What to sign with comes from the environment, never from a command line:

  PLATFORMHELPERS_SIGN_PKCS12         a PKCS#12 file with the code-signing certificate, its chain and key; or
  PLATFORMHELPERS_SIGN_CERTS          a PEM file with the code-signing certificate and its chain, and
  PLATFORMHELPERS_SIGN_KEY            the PEM file of its private key
  PLATFORMHELPERS_SIGN_PASSWORD_FILE  a file whose first line is the password of the PKCS#12 file or the key;
  PLATFORMHELPERS_SIGN_PASSWORD       or the password itself (written to a private temporary file outside the
                                      build tree for osslsigncode and openssl to read, removed at once after)
  PLATFORMHELPERS_SIGN_TIMESTAMP      optional: the URL of an RFC 3161 time-stamp server

Neither PKCS12 nor CERTS: nothing is signed, and the release says so. Before anything is signed the
certificate that matches the key is checked, since osslsigncode signs with any certificate: it must be
within its validity period and allow code signing (extended key usage codeSigning; digitalSignature where it
states a key usage). Each refusal names its cause: a missing key, a wrong password, an expired certificate,
a certificate without the code-signing usage.

  release_signing.py --check    checks what the environment names, prints what would sign, and exits with 1
                                and the cause where signing would be refused
"""

import contextlib
import os
import re
import shutil
import ssl
import subprocess
import sys
import tempfile
import time

PKCS12 = "PLATFORMHELPERS_SIGN_PKCS12"
CERTS = "PLATFORMHELPERS_SIGN_CERTS"
KEY = "PLATFORMHELPERS_SIGN_KEY"
PASSWORD_FILE = "PLATFORMHELPERS_SIGN_PASSWORD_FILE"
PASSWORD = "PLATFORMHELPERS_SIGN_PASSWORD"
TIMESTAMP = "PLATFORMHELPERS_SIGN_TIMESTAMP"
VARIABLES = (PKCS12, CERTS, KEY, PASSWORD_FILE, PASSWORD, TIMESTAMP)


class Refused(Exception):
    """Signing refused, with the cause as the message."""


def tool(name):
    found = shutil.which(name)
    if not found:
        raise Refused(f"{name} is not installed: signing needs it (apt-get install {name})")
    return found


def run(command):
    """Runs an openssl COMMAND (whose arguments hold file names, never a secret); returns its output, or None
    where it failed."""
    result = subprocess.run(command, capture_output=True, text=True)
    return result.stdout if result.returncode == 0 else None


class Configuration:
    """The signing material the environment names: the PKCS#12 file, or the certificates and the key; the
    password file, if any; the time-stamp server, if any."""

    def __init__(self, environment):
        self.pkcs12 = environment.get(PKCS12) or None
        self.certs = environment.get(CERTS) or None
        self.key = environment.get(KEY) or None
        self.password_file = environment.get(PASSWORD_FILE) or None
        self.password = environment.get(PASSWORD)
        self.timestamp = environment.get(TIMESTAMP) or None

    def wanted(self):
        return bool(self.pkcs12 or self.certs or self.key)


@contextlib.contextmanager
def password_file(configuration):
    """The path of a file holding the password (the one named, or a private temporary one made from the
    environment's password and removed on leaving), or None where there is no password."""
    if configuration.password_file:
        if not os.path.isfile(configuration.password_file):
            raise Refused(f"wrong password: the password file {configuration.password_file} does not exist")
        yield configuration.password_file
        return
    if configuration.password is None:
        yield None
        return
    folder = tempfile.mkdtemp(prefix="platformhelpers-signing-")  # mode 0700, in TMPDIR or /tmp
    path = os.path.join(folder, "password")
    try:
        descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(descriptor, "w") as output:
            output.write(configuration.password + "\n")
        yield path
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def passin(password):
    return f"file:{password}" if password else "pass:"


def certificates_in(pem_text):
    return re.findall(r"-----BEGIN CERTIFICATE-----.*?-----END CERTIFICATE-----\n?", pem_text, re.DOTALL)


def public_key_of_certificate(openssl, certificate):
    result = subprocess.run([openssl, "x509", "-noout", "-pubkey"], input=certificate, capture_output=True,
                            text=True)
    return result.stdout if result.returncode == 0 else None


def signing_certificate(configuration, password):
    """The PEM text of the certificate that belongs to the key, after checking that the key is there and the
    password opens it."""
    openssl = tool("openssl")
    if configuration.pkcs12:
        if not os.path.isfile(configuration.pkcs12):
            raise Refused(f"missing key: the PKCS#12 file {configuration.pkcs12} does not exist")
        base = [openssl, "pkcs12", "-in", configuration.pkcs12, "-passin", passin(password)]
        keys = run(base + ["-nocerts", "-nodes"])
        if keys is None:
            keys = run(base + ["-legacy", "-nocerts", "-nodes"])  # older PKCS#12 algorithms
            base.append("-legacy")
        if keys is None:
            which = "no password was given" if password is None else "the password does not open it"
            raise Refused(f"wrong password: {which} (the PKCS#12 file {configuration.pkcs12})")
        if "PRIVATE KEY-----" not in keys:
            raise Refused(f"missing key: the PKCS#12 file {configuration.pkcs12} holds no private key")
        leaf = certificates_in(run(base + ["-clcerts", "-nokeys"]) or "")
        if not leaf:
            raise Refused(f"the PKCS#12 file {configuration.pkcs12} holds no certificate for its key")
        return leaf[0]
    if not configuration.certs:
        raise Refused(f"no certificate: {KEY} is set, but neither {CERTS} nor {PKCS12}")
    if not os.path.isfile(configuration.certs):
        raise Refused(f"the certificate file {configuration.certs} does not exist")
    if not configuration.key:
        raise Refused(f"missing key: {CERTS} is set, but no {KEY}")
    if not os.path.isfile(configuration.key):
        raise Refused(f"missing key: the key file {configuration.key} does not exist")
    public = run([openssl, "pkey", "-in", configuration.key, "-passin", passin(password), "-pubout"])
    if public is None:
        text = open(configuration.key, encoding="latin-1").read()
        if "PRIVATE KEY-----" not in text:
            raise Refused(f"missing key: {configuration.key} holds no private key")
        which = "no password was given" if password is None else "the password does not open it"
        raise Refused(f"wrong password: {which} (the key {configuration.key})")
    chain = certificates_in(open(configuration.certs, encoding="latin-1").read())
    if not chain:
        raise Refused(f"the certificate file {configuration.certs} holds no PEM certificate")
    for certificate in chain:
        if public_key_of_certificate(openssl, certificate) == public:
            return certificate
    raise Refused(f"missing key: {configuration.key} is not the key of any certificate in {configuration.certs}")


def describe(openssl, certificate, *options):
    result = subprocess.run([openssl, "x509", "-noout", *options], input=certificate, capture_output=True,
                            text=True)
    return result.stdout if result.returncode == 0 else ""


def check_certificate(certificate, now=None):
    """Refuses a certificate outside its validity period or without the code-signing usage; returns its
    subject."""
    openssl = tool("openssl")
    now = time.time() if now is None else now
    subject = describe(openssl, certificate, "-subject", "-nameopt", "RFC2253").strip().removeprefix("subject=")
    dates = dict(line.split("=", 1) for line in describe(openssl, certificate, "-startdate", "-enddate").splitlines()
                 if "=" in line)
    not_before = ssl.cert_time_to_seconds(dates["notBefore"].strip())
    not_after = ssl.cert_time_to_seconds(dates["notAfter"].strip())
    if not_after < now:
        raise Refused(f"expired certificate: {subject} expired on {dates['notAfter'].strip()}")
    if not_before > now:
        raise Refused(f"certificate not yet valid: {subject} is valid from {dates['notBefore'].strip()}")
    extended = describe(openssl, certificate, "-ext", "extendedKeyUsage")
    if "Code Signing" not in extended:
        usages = ", ".join(line.strip() for line in extended.splitlines()[1:]) or "none"
        raise Refused(f"certificate without the code-signing usage: {subject} (extended key usage: {usages})")
    usage = describe(openssl, certificate, "-ext", "keyUsage")
    if usage.strip() and "Digital Signature" not in usage:
        usages = ", ".join(line.strip() for line in usage.splitlines()[1:])
        raise Refused(f"certificate without the code-signing usage: {subject} allows no digital signature "
                      f"(key usage: {usages})")
    return subject


def check(configuration, password):
    """Everything that can be refused before a file is signed; returns the signing certificate's subject."""
    tool("osslsigncode")
    return check_certificate(signing_certificate(configuration, password))


def sign(configuration, password, paths):
    """Signs each file in place (Authenticode, SHA-256, time-stamped where a server is named)."""
    osslsigncode = tool("osslsigncode")
    if configuration.pkcs12:
        material = ["-pkcs12", configuration.pkcs12]
    else:
        material = ["-certs", configuration.certs, "-key", configuration.key]
    if password:
        material += ["-readpass", password]
    if configuration.timestamp:
        material += ["-ts", configuration.timestamp]
    for path in paths:
        signed = path + ".signed"
        result = subprocess.run([osslsigncode, "sign", *material, "-h", "sha256", "-in", path, "-out", signed],
                                capture_output=True, text=True)
        if result.returncode != 0:
            with contextlib.suppress(FileNotFoundError):
                os.remove(signed)
            reason = " ".join((result.stderr or result.stdout).split())[:400]
            where = f" with the time-stamp server {configuration.timestamp}" if configuration.timestamp else ""
            raise Refused(f"osslsigncode could not sign {os.path.basename(path)}{where}: {reason}")
        os.replace(signed, path)


def main(arguments):
    if arguments != ["--check"]:
        raise SystemExit(__doc__)
    configuration = Configuration(os.environ)
    if not configuration.wanted():
        print(f"unsigned: no certificate given ({PKCS12}, or {CERTS} and {KEY})")
        return 0
    try:
        with password_file(configuration) as password:
            subject = check(configuration, password)
    except Refused as refusal:
        print(f"signing refused: {refusal}", file=sys.stderr)
        return 1
    stamp = f", time-stamped by {configuration.timestamp}" if configuration.timestamp else ""
    print(f"signing with {subject} (Authenticode, SHA-256{stamp})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
