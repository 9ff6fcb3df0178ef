#!/usr/bin/env python3
"""The cold path under Wine: what a host pays for the library at start-up, for both Windows flavours in one
run. Every case runs in a fresh process (bench/cold_path_host.cpp, built by each flavour's toolchain), in
interleaved rounds: each round runs every case once, in an order of its own. Each case's figures are the
median and quartiles of its rounds; the ratios are of medians. Nothing here asserts a time.

  cold_path.py GNU_BUILD MSVC_BUILD [ROUNDS]

GNU_BUILD and MSVC_BUILD are the build trees of the windows-gnu and windows-msvc presets, built. The cases:
  - LoadLibrary and FreeLibrary of PlatformHelpers.dll and of a trivial DLL of the same flavour, imports and
    entry point (PlatformHelpersTrivial.dll), in a console host and in a host with user32 loaded;
  - the seven exports' first calls, and the same platform work done by hand, with combase loaded by then (as
    in any application with a window) and with combase loaded on first use;
  - the process's private bytes and working set after the first calls and after the work by hand;
  - what each variant asked of the platform, counted by the stand-in: activations, contract queries,
    getters, and the modules loaded while it ran.
They run in a private prefix where ApiInformation is registered to the stand-in's class module and the
haptics class is found beside the host.
"""

import os
import random
import re
import statistics
import subprocess
import sys

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests", "wine")
FIELDS = ("microseconds", "private", "working_set", "image", "activations", "contract_queries", "getters",
          "module_loads")


def quartiles(values):
    """(first quartile, median, third quartile) of the values."""
    ordered = sorted(values)
    if len(ordered) < 2:
        return ordered[0], ordered[0], ordered[0]
    q1, q2, q3 = statistics.quantiles(ordered, n=4, method="inclusive")
    return q1, q2, q3


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Case:
    def __init__(self, flavour, label, build, arguments):
        self.flavour, self.label, self.build, self.arguments = flavour, label, build, arguments
        self.runs = []

    def run(self, environment):
        host_dir = os.path.join(self.build, "testhost")
        command = ["wine", os.path.join(host_dir, "platformhelpers-cold-path.exe"), *self.arguments]
        done = subprocess.run(command, cwd=host_dir, env=environment, capture_output=True, text=True, timeout=300)
        line = done.stdout.strip().splitlines()[-1] if done.stdout.strip() else ""
        figures = dict(re.findall(r"(\w+)=([0-9.]+)", line))
        if done.returncode != 0 or set(figures) != set(FIELDS):
            raise SystemExit(self.failure(command, host_dir, environment, done))
        self.runs.append({name: float(value) for name, value in figures.items()})

    def failure(self, command, host_dir, environment, done):
        """Why a run failed, in words: what the host printed, or, where it printed nothing (Wine did not start
        it, or it ended before its first line), what Wine's own error channels say of the same run again."""
        status = done.returncode & 0xFFFFFFFF
        said = (done.stdout + done.stderr).strip()
        text = f"{self.flavour} {self.label}: the host failed with exit status {done.returncode} ({status:#x})"
        if said:
            return f"{text}; it printed:\n{said}"
        again = subprocess.run(command, cwd=host_dir, env=dict(environment, WINEDEBUG="err+all"), capture_output=True,
                               text=True, timeout=300)
        return (f"{text} and printed nothing. The same run again, with Wine's error channels on, exited with "
                f"{again.returncode} and printed:\n{(again.stdout + again.stderr).strip() or '(nothing)'}")

    def figure(self, name):
        return quartiles([run[name] for run in self.runs])

    def median(self, name):
        return self.figure(name)[1]

    def counts(self):
        """The platform calls, if every round made the same."""
        names = ("activations", "contract_queries", "getters", "module_loads")
        seen = {tuple(int(run[name]) for name in names) for run in self.runs}
        if len(seen) == 1:
            return ", ".join(f"{name.replace('_', ' ')} {value}" for name, value in zip(names, seen.pop()))
        return "varied between rounds: " + "; ".join(sorted(str(s) for s in seen))


def main(gnu_build, msvc_build, rounds="41"):
    rounds = int(rounds)
    builds = {"GNU": os.path.abspath(gnu_build), "MSVC": os.path.abspath(msvc_build)}
    cases = {}
    for flavour, build in builds.items():
        host_dir = os.path.join(build, "testhost")
        for dll in ("PlatformHelpers.dll", "PlatformHelpersTrivial.dll"):
            for host, extra in (("console", []), ("user32", ["user32"])):
                cases[(flavour, "load", dll, host)] = Case(
                    flavour, f"load {dll}, {host} host", build, ["load", windows_path(os.path.join(host_dir, dll)), *extra])
        for mode in ("first-calls", "by-hand"):
            for combase, extra in (("combase loaded", ["combase"]), ("combase on first use", [])):
                cases[(flavour, mode, combase)] = Case(flavour, f"{mode}, {combase}", build, [mode, *extra])

    prefix = os.path.join(builds["GNU"], "wine", "cold-path")
    environment = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
    standin = os.path.join(builds["GNU"], "testhost", "StandinClasses.dll")
    subprocess.run([os.path.join(SCRIPTS, "prepare-prefix.sh"), prefix, standin], check=True, env=environment,
                   capture_output=True)
    try:
        order = list(cases.values())
        generator = random.Random(20261224)
        for round_number in range(rounds):
            generator.shuffle(order)
            for case in order:
                case.run(environment)
            print(f"round {round_number + 1} of {rounds}", file=sys.stderr, flush=True)
    finally:
        subprocess.run([os.path.join(SCRIPTS, "stop-prefix.sh"), prefix], env=environment, capture_output=True)

    print(f"The cold path under Wine: every case in a fresh process, {rounds} interleaved rounds; "
          "median [first quartile, third quartile]\n")
    print(f"{'case':58} {'time (us)':>26} {'private (MB)':>22} {'working set (MB)':>22}")
    for case in cases.values():
        t, p, w = case.figure("microseconds"), case.figure("private"), case.figure("working_set")
        megabytes = lambda q: f"{q[1] / 2**20:6.2f} [{q[0] / 2**20:6.2f}, {q[2] / 2**20:6.2f}]"
        print(f"{case.flavour + ' ' + case.label:58} {t[1]:9.1f} [{t[0]:7.1f}, {t[2]:7.1f}] {megabytes(p)} "
              f"{megabytes(w)}")

    print("\nWhat each variant asked of the platform (the stand-in's counts, and the modules loaded meanwhile)")
    for flavour in builds:
        for mode in ("first-calls", "by-hand"):
            for combase in ("combase loaded", "combase on first use"):
                case = cases[(flavour, mode, combase)]
                print(f"  {flavour} {case.label:38} {case.counts()}")

    print(f"\n{'ratio of medians':84} {'measured':>8}  goal")
    ratio = lambda label, value, goal="": print(f"{label:84} {value:8.2f}  {goal}")
    for host in ("console", "user32"):
        gnu = cases[("GNU", "load", "PlatformHelpers.dll", host)].median("microseconds")
        msvc = cases[("MSVC", "load", "PlatformHelpers.dll", host)].median("microseconds")
        ratio(f"LoadLibrary, {host} host: GNU DLL / MSVC DLL", gnu / msvc, "<= 1.2")
        for flavour in builds:
            dll = cases[(flavour, "load", "PlatformHelpers.dll", host)].median("microseconds")
            trivial = cases[(flavour, "load", "PlatformHelpersTrivial.dll", host)].median("microseconds")
            ratio(f"LoadLibrary, {host} host: {flavour} DLL / {flavour} trivial DLL", dll / trivial)
    for flavour in builds:
        for combase in ("combase loaded", "combase on first use"):
            first = cases[(flavour, "first-calls", combase)]
            hand = cases[(flavour, "by-hand", combase)]
            ratio(f"{flavour}, {combase}: the seven first calls / the same work by hand",
                  first.median("microseconds") / hand.median("microseconds"), "<= 1.05")
            image = first.median("image")
            for name, label in (("private", "private bytes"), ("working_set", "working set")):
                ratio(f"{flavour}, {combase}: {label} after them / (by hand + the DLL's image)",
                      first.median(name) / (hand.median(name) + image), "<= 1.1")


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
