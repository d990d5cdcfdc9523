#!/usr/bin/env python3
"""lowmode-check on badly scaled pencils: penalty springs, tiny rotational
inertia, mixed units, entries near the overflow threshold and free-free
chains. Each case's exit status and mode number must be what the true
eigenpairs make of lowmode's listing (pencils/cases.tsv, written by
pencils/generate.py from extended-precision eigenpairs).

    python3 tests/check/pencils_test.py LOWMODE_CHECK

Prints, per family, the cases and how many the check agrees on, then each
disagreement; exits 1 when there is one.
"""

import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pencils")
MODE_LINE = re.compile(r"  - modes? (\d+)(?:-\d+)? of ")


def verdict_of(check, answers, scratch):
    """Exit status, the mode number of the first Checks line (None without
    one) and the verdict line."""
    try:
        run = subprocess.run(["setsid", "-w", check, answers], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, cwd=scratch, timeout=120)
    except subprocess.TimeoutExpired:
        return None, None, "timed out"
    out = run.stdout.decode("utf-8", "replace").splitlines()
    mode = None
    if "Checks" in out:
        first = out[out.index("Checks") + 1] if out.index("Checks") + 1 < len(out) else ""
        match = MODE_LINE.match(first)
        if match:
            mode = int(match.group(1))
    last = [line for line in out if line.strip()]
    err = run.stderr.decode("utf-8", "replace").strip()
    verdict = last[-1] if last and run.returncode in (0, 1) else (err or (last[-1] if last else ""))
    return run.returncode, mode, verdict


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: python3 tests/check/pencils_test.py LOWMODE_CHECK")
    check = os.path.abspath(sys.argv[1])
    with open(os.path.join(HERE, "cases.tsv")) as table:
        rows = [line.rstrip("\n").split("\t") for line in table if line.strip()]
    header, rows = rows[0], rows[1:]
    column = {name: k for k, name in enumerate(header)}
    families = {}
    disagreements = []
    with tempfile.TemporaryDirectory() as scratch:
        for row in rows:
            name, family = row[column["name"]], row[column["family"]]
            status = int(row[column["status"]])
            mode = None if row[column["mode"]] == "-" else int(row[column["mode"]])
            answers = os.path.join(HERE, "cases", row[column["file"]])
            got_status, got_mode, verdict = verdict_of(check, answers, scratch)
            agree = (got_status, got_mode) == (status, mode)
            counts = families.setdefault(family, [0, 0])
            counts[0] += 1
            counts[1] += agree
            if not agree:
                disagreements.append("%s: expected status %d mode %s, got status %s mode %s\n    %s" % (
                    name, status, "-" if mode is None else mode, got_status, "-" if got_mode is None else got_mode,
                    verdict))
    print("%-14s %6s %6s" % ("family", "cases", "agree"))
    for family, (cases, agree) in families.items():
        print("%-14s %6d %6d" % (family, cases, agree))
    for line in disagreements:
        print(line)
    return 1 if disagreements else 0


if __name__ == "__main__":
    sys.exit(main())
