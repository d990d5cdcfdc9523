"""lowmode-check --modes, --direction and --json, run as a user runs them.

  python3 modes_test.py LOWMODE_CHECK LOWMODE EXAMPLES_DIR

The spring chain of examples/spring-chain.txt (five masses m = 2 kg between
walls, springs k = 800 N/m) has closed forms: lambda_j = (4k/m) sin^2(j pi/12)
and phi_j(i) = sin(i j pi/6) / sqrt(6) mass-normalised, so that for r = ones
Gamma_j = m sum_i phi_j(i) (0 for the antisymmetric modes 2 and 4). Its
eigenvalues and effective masses must match to a relative 1e-12 (a Gamma of
0 to 1e-12 of r' M r); every planned shift, typed into the answers, must make
the real lowmode list that mode; and the JSON must hold the same values as
the text, with its status the exit status. One row each then checks a model
with a massless freedom, a free-free chain and a repeated eigenvalue; and
the JSON's strings, faults and usage errors are checked at their edges.
"""
import json
import math
import os
import re
import subprocess
import sys
import tempfile

CHECK, LOWMODE, EXAMPLES = (os.path.abspath(a) for a in sys.argv[1:4])
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def run_check(answers_path, *options):
    """(status, text, json) of lowmode-check with `options` on the answers."""
    text_run = subprocess.run([CHECK, *options, answers_path], capture_output=True, text=True,
                              start_new_session=True)
    json_run = subprocess.run([CHECK, *options, "--json", answers_path], capture_output=True, text=True,
                              start_new_session=True)
    if json_run.returncode != text_run.returncode:
        fail(f"{answers_path}: --json exits {json_run.returncode}, the text {text_run.returncode}")
    facts = json.loads(json_run.stdout)
    if facts["status"] != json_run.returncode:
        fail(f"{answers_path}: JSON status {facts['status']} but exit status {json_run.returncode}")
    return text_run.returncode, text_run.stdout, facts


def table_rows(text):
    """The rows of the "Modes" table: mode number -> its cells."""
    section = text.split("\nModes\n", 1)[1].split("\nVerdict\n", 1)[0]
    rows = {}
    for line in section.splitlines():
        cells = line.split()
        if len(cells) > 5 and cells[0].isdigit() and cells[1] not in ("mode", "modes"):
            rows[int(cells[0])] = cells
    return rows


def same_six_digits(cell, value):
    """A table cell (six significant digits, '-' where not real) against a value."""
    if value is None:
        return cell == "-"
    if cell == "-":
        return False
    shown = float(cell.replace("e+0", "e+").replace("e-0", "e-"))
    return abs(shown - value) <= 5e-6 * abs(value) + 1e-300 or f"{value:.6g}" == f"{shown:.6g}"


def text_matches_json(name, text, facts, direction):
    rows = table_rows(text)
    for mode in facts["modes"]:
        cells = rows.get(mode["mode"])
        if cells is None:
            fail(f"{name}: mode {mode['mode']} is in the JSON but not in the table")
            continue
        for column, key in enumerate(["lambda", "omega", "fn", "period"], start=1):
            if not same_six_digits(cells[column], mode[key]):
                fail(f"{name}: mode {mode['mode']} {key}: the table shows {cells[column]}, the JSON {mode[key]}")
        if direction and not same_six_digits(cells[5], mode["participation"]):
            fail(f"{name}: mode {mode['mode']} Gamma: the table shows {cells[5]}, the JSON {mode['participation']}")
        shift = cells[9 if direction else 5]
        expected = ("rigid-body" if mode["rigid"] else "this" if mode["this_run"]
                    else mode["shift"] if mode["shift"] else "none")
        if shift != expected:
            fail(f"{name}: mode {mode['mode']} shift: the table shows {shift}, the JSON {expected}")


def answers_with_shift(answers_text, shift):
    """The answers with their last answer (the shift choice 1) made '2' and the shift."""
    lines = answers_text.rstrip("\n").split("\n")
    if lines[-1].strip() != "1":
        raise ValueError("the answers do not end with the shift choice 1")
    return "\n".join(lines[:-1] + ["2", shift]) + "\n"


def lowmode_lambda(answers_text, work):
    """The lambda line the real lowmode lists for the answers."""
    path = os.path.join(work, "shifted.txt")
    with open(path, "w") as f:
        f.write(answers_text)
    with open(path) as stdin:
        run = subprocess.run([LOWMODE], stdin=stdin, capture_output=True, text=True, cwd=work,
                             start_new_session=True)
    match = re.search(r"^   lambda = *(\S+) $", run.stdout, re.M)
    return match.group(1) if match else None


def check_planned_shifts(name, answers_text, facts, work):
    """Every planned shift makes the real lowmode list that mode's lambda."""
    for mode in facts["modes"]:
        if not mode["shift"]:
            continue
        listed = lowmode_lambda(answers_with_shift(answers_text, mode["shift"]), work)
        exact = f"{mode['lambda']:.5g}"
        if listed is None or not same_six_digits(exact, float(listed.replace("e+0", "e+").replace("e-0", "e-"))):
            fail(f"{name}: the shift {mode['shift']} for mode {mode['mode']} makes lowmode list {listed}, not {exact}")


def spring_chain(work):
    path = os.path.join(EXAMPLES, "spring-chain.txt")
    status, text, facts = run_check(path, "--modes", "all", "--direction", "ones")
    m, k = 2.0, 800.0
    total = 5 * m
    for mode in facts["modes"]:
        j = mode["mode"]
        exact = 4 * k / m * math.sin(j * math.pi / 12) ** 2
        if abs(mode["lambda"] - exact) > 1e-12 * exact:
            fail(f"spring chain: lambda_{j} = {mode['lambda']!r}, closed form {exact!r}")
        gamma = m * sum(math.sin(i * j * math.pi / 6) for i in range(1, 6)) / math.sqrt(6)
        mass = gamma * gamma
        if abs(mode["effective_mass"] - mass) > 1e-12 * max(mass, total):
            fail(f"spring chain: Gamma_{j}^2 = {mode['effective_mass']!r}, closed form {mass!r}")
    if len(facts["modes"]) != 5:
        fail(f"spring chain: {len(facts['modes'])} modes listed, not 5")
    if facts["direction"]["modes_for_90_percent"] != 1 or abs(facts["direction"]["total_mass"] - total) > 1e-12:
        fail(f"spring chain: direction {facts['direction']}")
    text_matches_json("spring chain", text, facts, True)
    with open(path) as f:
        check_planned_shifts("spring chain", f.read(), facts, work)
    if not facts["modes"][0]["this_run"]:
        fail("spring chain: mode 1 is not marked as this run")


# One row each: (name, answers, what its modes must show).
def massless(facts):
    modes = facts["modes"]
    return len(modes) == 2 and facts["modes_note"] == "" and "infinite" in facts and facts["infinite"] == 1


def free_free(facts):
    modes = facts["modes"]
    return modes[0]["rigid"] and modes[0]["shift"] is None and not modes[1]["rigid"] and modes[1]["shift"]


def repeated(facts):
    modes = facts["modes"]
    return (modes[0]["repeated"] == [1, 2] and modes[1]["repeated"] == [1, 2]
            and (modes[0]["this_run"] or modes[0]["shift"] == modes[1]["shift"])
            and abs(modes[0]["effective_mass"] - 2.0) < 1e-12 and modes[1]["effective_mass"] == 0.0)


ROWS = [
    ("a freedom without mass", "r.txt\n3\n2 0 0\n0 0\n1\n3 -1 0\n2 -1\n1\n1\n", massless),
    ("a free-free chain", "r.txt\n4\n2 0 0 0\n2 0 0\n2 0\n2\n1000 -1000 0 0\n2000 -1000 0\n2000 -1000\n1000\n1\n",
     free_free),
    ("a repeated eigenvalue", "r.txt\n3\n1 0 0\n1 0\n1\n2 0 0\n2 0\n5\n1\n", repeated),
]


def one_rows(work):
    for name, answers, holds in ROWS:
        path = os.path.join(work, "row.txt")
        with open(path, "w") as f:
            f.write(answers)
        status, text, facts = run_check(path, "--modes", "all", "--direction", "ones")
        if not holds(facts):
            fail(f"{name}: the modes do not show it: {json.dumps(facts['modes'])}")
        text_matches_json(name, text, facts, True)
        check_planned_shifts(name, answers, facts, work)


def json_edges(work):
    """A report name that is not UTF-8 and a reading fault reach the JSON as
    documented; a direction file gives what 'ones' gives; a direction of
    another n is a usage error that leaves standard output empty."""
    path = os.path.join(work, "edges.txt")
    with open(path, "wb") as f:
        f.write(b"r\xff.txt\n2\n1 0\n1\n2 O\n2\n1\n")
    run = subprocess.run([CHECK, "--json", path], capture_output=True, start_new_session=True)
    facts = json.loads(run.stdout.decode("utf-8"))
    if facts["read"]["report"] != "r\u00ff.txt":
        fail(f"the report name reads {facts['read']['report']!r} in the JSON")
    faults = facts["read"]["faults"]
    if not faults or (faults[0]["line"], faults[0]["column"]) != (5, 3) or "'O' is not a number" not in faults[0]["text"]:
        fail(f"the fault reads {faults} in the JSON")
    if facts["status"] != run.returncode or run.returncode != 1:
        fail(f"the answers with a fault: status {facts['status']}, exit {run.returncode}")

    chain = os.path.join(EXAMPLES, "spring-chain.txt")
    vector = os.path.join(work, "r.mtx")
    with open(vector, "w") as f:
        f.write("%%MatrixMarket matrix coordinate integer general\n5 1 5\n" +
                "".join(f"{i} 1 1\n" for i in range(1, 6)))
    _, _, by_file = run_check(chain, "--modes", "all", "--direction", vector)
    _, _, by_ones = run_check(chain, "--modes", "all", "--direction", "ones")
    if by_file["modes"] != by_ones["modes"] or by_file["direction"] != by_ones["direction"]:
        fail("a direction file of ones does not give what 'ones' gives")

    with open(vector, "w") as f:
        f.write("%%MatrixMarket matrix array real general\n4 1\n1\n1\n1\n1\n")
    run = subprocess.run([CHECK, "--json", "--modes", "2", "--direction", vector, chain], capture_output=True,
                         text=True, start_new_session=True)
    if run.returncode != 2 or run.stdout != "" or "4 entries" not in run.stderr or "n = 5" not in run.stderr:
        fail(f"a direction of another n: exit {run.returncode}, stdout {run.stdout!r}, stderr {run.stderr!r}")


with tempfile.TemporaryDirectory() as work:
    spring_chain(work)
    one_rows(work)
    json_edges(work)
sys.exit(1 if failures else 0)
