#!/usr/bin/env python3
"""check_release.py CONFIG STEP

The signing of a flavour's release, as scripts/release.sh does it: the build's own step
(cmake/release_archive.py) run with a certificate in the environment, into a folder of the tests'
(release-tests/ of the build), against a throwaway authority (pki.sh). CONFIG is the JSON file
release-tests.cmake writes; STEP is one of:

  pki        makes the throwaway authority and certificates (pki.sh)
  sign       signs the release with the PKCS#12 file, its password from the environment: the build says it
             signed, prints no secret and leaves none behind (its private temporary folder is gone, the
             password is in no file it wrote); makes the copy with one byte changed that the trust check
             refuses
  verify     every PE file of the signed tree verifies to the authority (osslsigncode verify -CAfile), one
             that is not signed or has a byte changed does not; each with its signature removed is the
             unsigned release's file, and every other file but the bill of materials is the same; signed
             with the PEM certificate chain and encrypted key instead, the same; the documented command
             (scripts/compare-release.py) accepts the signed archive against the unsigned one and refuses
             one with a changed byte
  refusals   wrong password, expired certificate, certificate without the code-signing usage, missing key:
             each fails naming its cause and leaves no archive, tree or signed file behind (nor the
             archive an earlier run left); so does a signing that fails half-way (a time-stamp server
             that does not answer)
  timestamp  signs with an RFC 3161 time-stamp server of the test's own on the loopback (openssl ts
             -reply): the time stamps verify to the authority, and removing the signature still gives the
             unsigned files
Exits with 1 and names each fault.
"""

import contextlib
import glob
import http.server
import io
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import zipfile

import pefile


class Checks:
    def __init__(self):
        self.faults = []

    def expect(self, condition, what):
        print(("ok:   " if condition else "FAIL: ") + what)
        if not condition:
            self.faults.append(what)
        return condition

    def result(self):
        print(f"{len(self.faults)} faults")
        return 1 if self.faults else 0


def load(config_file):
    with open(config_file, encoding="utf-8") as source:
        config = json.load(source)
    config["pki"] = os.path.join(config["work"], "pki")
    return config


def signing_environment(**values):
    """The environment of a signing run: the variables given, and none of the builder's."""
    environment = {key: value for key, value in os.environ.items() if not key.startswith("PLATFORMHELPERS_SIGN_")}
    environment.update({f"PLATFORMHELPERS_SIGN_{key.upper()}": value for key, value in values.items()})
    return environment


def release(config, folder, environment):
    """Runs the build's release step into FOLDER: (result, archive, tree)."""
    name = config["archive_name"]
    tree, archive = os.path.join(folder, name), os.path.join(folder, name + ".zip")
    os.makedirs(folder, exist_ok=True)
    command = [config["python"], config["release_archive"], config["cmake"], config["build"], tree, archive,
               config["source"], *config["options"]]
    result = subprocess.run(command, capture_output=True, text=True, env=environment)
    return result, archive, tree


def portable_executables(tree):
    return sorted(path for path in glob.glob(os.path.join(tree, "**", "*"), recursive=True)
                  if path.lower().endswith((".dll", ".exe")))


def osslsigncode(*arguments):
    return subprocess.run(["osslsigncode", *arguments], capture_output=True, text=True)


def remove_signature(path, work):
    stripped = os.path.join(work, os.path.basename(path) + ".unsigned")
    with contextlib.suppress(FileNotFoundError):
        os.remove(stripped)
    result = osslsigncode("remove-signature", "-in", path, "-out", stripped)
    return open(stripped, "rb").read() if result.returncode == 0 else None


def change_one_byte(source, target):
    """Copies SOURCE to TARGET with one byte of its code changed (in the middle of the first executable
    section), which the signature's digest covers."""
    image = pefile.PE(source, fast_load=True)
    code = next(section for section in image.sections if section.Characteristics & 0x20000000)
    offset = code.PointerToRawData + code.SizeOfRawData // 2
    data = bytearray(open(source, "rb").read())
    data[offset] ^= 0xFF
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "wb") as output:
        output.write(data)
    return offset


def step_pki(config, checks):
    result = subprocess.run(["bash", config["pki_script"], config["pki"]], capture_output=True, text=True)
    print(result.stdout + result.stderr)
    checks.expect(result.returncode == 0, "pki.sh makes the throwaway authority and certificates")


def has_signature(path):
    image = pefile.PE(path, fast_load=True)
    return bool(image.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]].Size)


def step_sign(config, checks):
    pki = config["pki"]
    # What the other steps compare with: the build's own release, unsigned (a signed scripts/release.sh run
    # leaves the builds' archives signed until the next build).
    held = [os.path.relpath(path, config["unsigned_tree"]) for path in portable_executables(config["unsigned_tree"])
            if has_signature(path)]
    checks.expect(not held, f"the build's own release is unsigned (else build again first): {held or 'it is'}")
    password = open(os.path.join(pki, "password.txt"), encoding="utf-8").read().strip()
    private_tmp = os.path.join(config["work"], "tmp")
    shutil.rmtree(private_tmp, ignore_errors=True)
    os.makedirs(private_tmp)
    environment = signing_environment(pkcs12=os.path.join(pki, "signer.p12"), password=password)
    environment["TMPDIR"] = private_tmp
    signed = os.path.join(config["work"], "signed")
    shutil.rmtree(signed, ignore_errors=True)
    result, archive, tree = release(config, signed, environment)
    output = result.stdout + result.stderr
    print(output.strip())
    checks.expect(result.returncode == 0 and os.path.isfile(archive), f"the release step signs and writes {archive}")
    modules = portable_executables(tree)
    checks.expect("signed " + str(len(modules)) + " files with CN=Throwaway Code Signing" in output,
                  f"it says it signed the {len(modules)} PE files, and with which certificate")
    checks.expect(password not in output, "it prints no password")
    checks.expect(not os.listdir(private_tmp), "its private temporary folder for the password is gone")
    written = [path for path in glob.glob(os.path.join(signed, "**", "*"), recursive=True) if os.path.isfile(path)]
    written.append(os.path.join(config["build"], "CMakeCache.txt"))
    holding = [path for path in written if password.encode() in open(path, "rb").read()]
    checks.expect(not holding, f"no file it wrote (nor the build's cache) holds the password: {holding or 'none'}")
    library = os.path.join(tree, "bin", "PlatformHelpers.dll")
    offset = change_one_byte(library, os.path.join(config["work"], "changed", "PlatformHelpers.dll"))
    print(f"release-tests/changed/PlatformHelpers.dll: the signed DLL with the byte at {offset:#x} changed")


def step_verify(config, checks):
    pki, work = config["pki"], tempfile.mkdtemp(prefix="check-release-")
    root = os.path.join(pki, "root.crt")
    name = config["archive_name"]
    signed_tree = os.path.join(config["work"], "signed", name)
    signed_archive = signed_tree + ".zip"
    unsigned_tree, unsigned_archive = config["unsigned_tree"], config["unsigned_archive"]
    try:
        modules = portable_executables(signed_tree)
        checks.expect(len(modules) >= 2, f"the signed tree has our PE files: {len(modules)}")
        for module in modules:
            relative = os.path.relpath(module, signed_tree)
            verified = osslsigncode("verify", "-CAfile", root, "-in", module)
            checks.expect(verified.returncode == 0 and "Signature verification: ok" in verified.stdout,
                          f"{relative}: signed, Authenticode SHA-256, verifies to the throwaway authority")
            checks.expect("Message digest algorithm  : SHA256" in verified.stdout, f"{relative}: a SHA-256 digest")
            unsigned_module = os.path.join(unsigned_tree, relative)
            refused = osslsigncode("verify", "-CAfile", root, "-in", unsigned_module)
            checks.expect(refused.returncode != 0, f"{relative} of the unsigned release does not pass as signed")
            checks.expect(remove_signature(module, work) == open(unsigned_module, "rb").read(),
                          f"{relative}: with its signature removed, the unsigned release's file byte for byte")
        changed = os.path.join(config["work"], "changed", "PlatformHelpers.dll")
        refused = osslsigncode("verify", "-CAfile", root, "-in", changed)
        checks.expect(refused.returncode != 0, "the signed DLL with one byte changed does not verify")
        others = [path for path in glob.glob(os.path.join(unsigned_tree, "**", "*"), recursive=True)
                  if os.path.isfile(path) and not path.lower().endswith((".dll", ".exe"))
                  and os.path.basename(path) != "bom.cdx.json"]
        differing = [os.path.relpath(path, unsigned_tree) for path in others
                     if open(path, "rb").read() != open(os.path.join(signed_tree, os.path.relpath(path, unsigned_tree)),
                                                        "rb").read()]
        checks.expect(not differing, f"the {len(others)} other files but the bill of materials are the unsigned ones: "
                                     f"{differing or 'all'}")

        # The certificate chain and the key as PEM files, the key encrypted, its password in a file.
        pem = os.path.join(config["work"], "signed-pem")
        shutil.rmtree(pem, ignore_errors=True)
        environment = signing_environment(certs=os.path.join(pki, "signer-chain.pem"),
                                          key=os.path.join(pki, "signer-encrypted.key"),
                                          password_file=os.path.join(pki, "password.txt"))
        result, archive, tree = release(config, pem, environment)
        checks.expect(result.returncode == 0, "signed with the PEM chain and the encrypted key, password from a file")
        for module in portable_executables(tree):
            relative = os.path.relpath(module, tree)
            verified = osslsigncode("verify", "-CAfile", root, "-in", module)
            checks.expect(verified.returncode == 0 and remove_signature(module, work) ==
                          open(os.path.join(unsigned_tree, relative), "rb").read(),
                          f"{relative} (PEM): verifies, and without its signature is the unsigned file")

        # The documented check of a downloaded signed archive against one's own unsigned rebuild.
        compare = [config["python"], config["compare"]]
        accepted = subprocess.run(compare + [signed_archive, unsigned_archive, "--ca", root], capture_output=True, text=True)
        print(accepted.stdout.strip())
        checks.expect(accepted.returncode == 0, "compare-release.py accepts the signed archive against the unsigned one")
        tampered = os.path.join(work, os.path.basename(signed_archive))
        with zipfile.ZipFile(signed_archive) as source, zipfile.ZipFile(tampered, "w") as target:
            for info in source.infolist():
                content = source.read(info)
                if info.filename.endswith("/bin/PlatformHelpers.dll"):
                    library = os.path.join(work, "library.dll")
                    with open(library, "wb") as output:
                        output.write(content)
                    change_one_byte(library, library)
                    content = open(library, "rb").read()
                target.writestr(info, content)
        refused = subprocess.run(compare + [tampered, unsigned_archive], capture_output=True, text=True)
        checks.expect(refused.returncode != 0 and "bin/PlatformHelpers.dll: with its signature removed, not the unsigned"
                      in refused.stdout, "compare-release.py refuses a signed archive whose DLL has one byte changed, "
                                         "naming it")
    finally:
        shutil.rmtree(work, ignore_errors=True)


CLOSED_PORT = "a loopback port nothing listens on"


def closed_port_url():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return f"http://127.0.0.1:{probe.getsockname()[1]}/"


REFUSALS = (
    # (case, what to sign with, what the message must say)
    ("wrong password", {"pkcs12": "signer.p12", "password_file": "wrong-password.txt"}, "wrong password"),
    ("no password", {"certs": "signer-chain.pem", "key": "signer-encrypted.key"}, "wrong password: no password"),
    ("expired certificate", {"pkcs12": "expired.p12", "password_file": "password.txt"}, "expired certificate"),
    ("certificate without the code-signing usage", {"pkcs12": "no-code-signing.p12", "password_file": "password.txt"},
     "certificate without the code-signing usage"),
    ("missing key file", {"certs": "signer-chain.pem", "key": "no-such.key"}, "missing key"),
    ("PKCS#12 file without the key", {"pkcs12": "no-key.p12", "password_file": "password.txt"}, "missing key"),
    ("certificates without a key", {"certs": "signer-chain.pem"}, "missing key"),
    # A failure after the tree is installed, while its files are being signed: nothing half-signed stays.
    ("time-stamp server not answering", {"pkcs12": "signer.p12", "password_file": "password.txt",
                                         "timestamp": CLOSED_PORT}, "could not sign"),
)


def step_refusals(config, checks):
    pki = config["pki"]
    for case, material, message in REFUSALS:
        folder = os.path.join(config["work"], "refused")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        name = config["archive_name"]
        # What an earlier run left, which must not stay as if it were this run's archive.
        shutil.copyfile(config["unsigned_archive"], os.path.join(folder, name + ".zip"))
        result, archive, tree = release(config, folder, signing_environment(
            **{key: closed_port_url() if value == CLOSED_PORT else os.path.join(pki, value)
               for key, value in material.items()}))
        output = (result.stdout + result.stderr).strip()
        left = sorted(os.listdir(folder))
        checks.expect(result.returncode != 0 and message in output and not left,
                      f"{case}: refused ({output.splitlines()[-1] if output else 'no message'}); left: {left or 'nothing'}")


class TimeStampServer(http.server.BaseHTTPRequestHandler):
    """An RFC 3161 time-stamp server on the loopback: each request answered by `openssl ts -reply` as the
    throwaway time-stamping authority."""
    configuration = None
    answered = 0

    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with tempfile.TemporaryDirectory() as folder:
            request, reply = os.path.join(folder, "request.tsq"), os.path.join(folder, "reply.tsr")
            with open(request, "wb") as output:
                output.write(query)
            result = subprocess.run(["openssl", "ts", "-reply", "-config", self.configuration, "-queryfile", request,
                                     "-out", reply], capture_output=True)
            answer = open(reply, "rb").read() if result.returncode == 0 else b""
        TimeStampServer.answered += 1
        self.send_response(200 if answer else 500)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, *arguments):
        pass


def step_timestamp(config, checks):
    pki, work = config["pki"], tempfile.mkdtemp(prefix="check-release-")
    TimeStampServer.configuration = os.path.join(pki, "tsa.cnf")
    server = http.server.HTTPServer(("127.0.0.1", 0), TimeStampServer)
    server.timeout = 30
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        url = f"http://127.0.0.1:{server.server_address[1]}/"
        folder = os.path.join(config["work"], "timestamped")
        shutil.rmtree(folder, ignore_errors=True)
        result, archive, tree = release(config, folder, signing_environment(
            pkcs12=os.path.join(pki, "signer.p12"), password_file=os.path.join(pki, "password.txt"), timestamp=url))
        print((result.stdout + result.stderr).strip())
        modules = portable_executables(tree)
        checks.expect(result.returncode == 0 and f"time-stamped by {url}" in result.stdout,
                      f"the release step signs with time stamps from {url}")
        checks.expect(TimeStampServer.answered == len(modules),
                      f"the server stamped each of the {len(modules)} files: {TimeStampServer.answered}")
        root = os.path.join(pki, "root.crt")
        for module in modules:
            relative = os.path.relpath(module, tree)
            verified = osslsigncode("verify", "-CAfile", root, "-TSA-CAfile", root, "-in", module)
            # osslsigncode verify exits with 0 even where the time stamp does not verify: its line must say ok.
            checks.expect(verified.returncode == 0 and "Signature verification: ok" in verified.stdout
                          and "Timestamp Server Signature verification: ok" in verified.stdout,
                          f"{relative}: signed and time-stamped, both verify to the throwaway authority")
            checks.expect(remove_signature(module, work) == open(os.path.join(config["unsigned_tree"], relative), "rb").read(),
                          f"{relative}: with its signature and time stamp removed, the unsigned file")
    finally:
        server.shutdown()
        server.server_close()
        shutil.rmtree(work, ignore_errors=True)


def step_time(config, checks):
    """The archive's one time, as every file of it names it: a zip entry holds its time to two seconds, so a
    source date of an odd second is named by the even one before it, in the entries and the bill alike."""
    sys.path.insert(0, os.path.dirname(config["release_archive"]))
    import release_archive  # noqa: E402 (the release step's own module)
    for epoch in (1767580000, 1767580001):
        os.environ["SOURCE_DATE_EPOCH"] = str(epoch)
        when = release_archive.stamp(config["source"])
        entry = zipfile.ZipInfo("x", date_time=when)
        written = io.BytesIO()
        with zipfile.ZipFile(written, "w") as archive:
            archive.writestr(entry, b"")
        stored = zipfile.ZipFile(io.BytesIO(written.getvalue())).infolist()[0].date_time
        checks.expect(stored == tuple(when), f"source date {epoch}: the archive's time {when} is what an entry "
                                             f"stores ({stored})")


STEPS = {"pki": step_pki, "sign": step_sign, "verify": step_verify, "refusals": step_refusals,
         "timestamp": step_timestamp, "time": step_time}


def main(config_file, step):
    checks = Checks()
    STEPS[step](load(config_file), checks)
    return checks.result()


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in STEPS:
        raise SystemExit(__doc__)
    sys.exit(main(*sys.argv[1:]))
