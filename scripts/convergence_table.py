#!/usr/bin/env python3
"""How close two eigenvalues may lie for forty passes to reach every printed digit.

Runs lowmode on three families of two-freedom models whose lowest eigenvalue
is 1 and whose second is 1/r, for a range of ratios r = lambda1/lambda2, and
judges each listing against the exact lowest eigenpair of the matrices as
lowmode reads them (each decimal answer is the double Python's float() gives,
the same correctly rounded value), worked out in closed form with 60 digits.

Each family is K = M (v1 v1'/(v1'M v1) + (1/r) v2 v2'/(v2'M v2)) M for a
diagonal M and M-orthogonal eigenvectors v1 (lambda = 1) and v2
(lambda = 1/r). The all-ones start holds them in the proportion
c2/c1 = (v2'M 1/|v2|) / (v1'M 1/|v1|), |v| the M-norm:

  even   M = diag(1, 4), v1 = (6, 1), v2 = (-2, 3): c2/c1 = 1;
  rich   M = I, v1 = (3, 4), v2 = (4, -3): c2/c1 = 1/7, a start that holds
         mostly the lowest mode;
  poor   M = I, v1 = (4, -3), v2 = (3, 4): c2/c1 = 7, a start that holds
         mostly the second.

After forty passes the shape's error, relative to its M-norm, is about
(c2/c1) r^40, and the Rayleigh quotient's relative error about
(1/r - 1) ((c2/c1) r^40)^2.

A listing counts as converged when lambda, omega, fn and both mode-shape
components print exactly what the exact values print at the same precision
(%12.5g: five significant digits; %12.5e: six), rounded half away from zero
as lowmode rounds. The "off" columns give the largest difference between a
printed value and the exact one, in units of its last printed digit (a
printed value that is right is off by at most 0.5).

The last column is the exit status of lowmode-check on the same answers,
0 when it finds the listing converged (its test lets a value be one unit
off in its last digit, and a component lie within 5e-6 of the largest).

  python3 scripts/convergence_table.py [LOWMODE [LOWMODE_CHECK]]

LOWMODE defaults to build/dev/src/lowmode, LOWMODE_CHECK to check/lowmode-check
beside it (the column is left out where there is none). Needs mpmath
(Debian: python3-mpmath). Prints a Markdown table.
"""

import os
import re
import subprocess
import sys
import tempfile
from decimal import Decimal, ROUND_HALF_UP, getcontext
from fractions import Fraction

import mpmath

mpmath.mp.dps = 60

RATIOS = ["0.5", "0.6", "0.65", "0.68", "0.7", "0.71", "0.72", "0.73", "0.74", "0.75", "0.8", "0.85", "0.9", "0.95"]

# name: (diagonal of M, v1, v2)
FAMILIES = {
    "even": ((1, 4), (6, 1), (-2, 3)),
    "rich": ((1, 1), (3, 4), (4, -3)),
    "poor": ((1, 1), (4, -3), (3, 4)),
}


def model(family, r):
    """The upper triangles of M and K as decimal answer texts (K to 17
    significant digits), and the start's proportion c2/c1."""
    (m1, m2), v1, v2 = FAMILIES[family]
    m = (Fraction(m1), Fraction(m2))
    lambdas = (Fraction(1), 1 / Fraction(r))

    def entry(i, j):
        total = Fraction(0)
        for lam, v in zip(lambdas, (v1, v2)):
            total += lam * m[i] * v[i] * v[j] * m[j] / (m[0] * v[0] ** 2 + m[1] * v[1] ** 2)
        return total

    def text(q):
        return f"{Decimal(q.numerator) / Decimal(q.denominator):.17g}"

    def held(v):
        return mpmath.mpf(m1 * v[0] + m2 * v[1]) / mpmath.sqrt(m1 * v[0] ** 2 + m2 * v[1] ** 2)

    m_texts = [str(m1), "0", str(m2)]
    k_texts = [text(entry(0, 0)), text(entry(0, 1)), text(entry(1, 1))]
    return m_texts, k_texts, abs(held(v2) / held(v1))


def exact_lowest(m_texts, k_texts):
    """The lowest eigenpair of the 2 x 2 pencil of doubles, M-normalised,
    with the sign the all-ones start gives it (1' M x > 0)."""
    # mpf of a double is exact (its 53 bits fit the working precision).
    m11, m12, m22 = (mpmath.mpf(float(t)) for t in m_texts)
    k11, k12, k22 = (mpmath.mpf(float(t)) for t in k_texts)
    a = m11 * m22 - m12 * m12
    b = -(k11 * m22 + k22 * m11 - 2 * k12 * m12)
    c = k11 * k22 - k12 * k12
    lam = (-b - mpmath.sqrt(b * b - 4 * a * c)) / (2 * a)
    # A null vector of K - lambda M from whichever row is larger.
    r1 = (k11 - lam * m11, k12 - lam * m12)
    r2 = (k12 - lam * m12, k22 - lam * m22)
    row = r1 if abs(r1[0]) + abs(r1[1]) >= abs(r2[0]) + abs(r2[1]) else r2
    x = [-row[1], row[0]]
    norm = mpmath.sqrt(x[0] * (m11 * x[0] + m12 * x[1]) + x[1] * (m12 * x[0] + m22 * x[1]))
    x = [v / norm for v in x]
    if (m11 + m12) * x[0] + (m12 + m22) * x[1] < 0:
        x = [-v for v in x]
    omega = mpmath.sqrt(lam)
    return lam, omega, omega / (2 * mpmath.pi), x


def rounded(value, digits):
    """value rounded half away from zero to `digits` significant digits."""
    d = Decimal(mpmath.nstr(value, 50, strip_zeros=False, min_fixed=-1, max_fixed=-1).replace("e", "E"))
    if d == 0:
        return d
    quantum = Decimal(1).scaleb(d.adjusted() - digits + 1)
    return d.quantize(quantum, rounding=ROUND_HALF_UP)


def printed_number(text):
    """A printed field as a Decimal (lowmode writes exponents as e+000); None
    for a text that is not a number."""
    try:
        return Decimal(text)
    except Exception:
        return None


def units_off(text, exact, digits):
    """|printed - exact| in units of the printed text's last digit."""
    value = printed_number(text)
    if value is None:
        return mpmath.inf
    ref = rounded(exact, digits)
    unit = Decimal(1).scaleb(ref.adjusted() - digits + 1) if ref != 0 else Decimal(1).scaleb(-digits)
    return abs(mpmath.mpf(str(value)) - exact) / mpmath.mpf(str(unit))


def answers(m_texts, k_texts):
    return "report.txt\n2\n{} {}\n{}\n{} {}\n{}\n1\n".format(*m_texts, *k_texts)


def check_status(check, m_texts, k_texts):
    """lowmode-check's exit status on the answers, read from standard input."""
    done = subprocess.run([check, "--quiet", "-"], input=answers(m_texts, k_texts).encode(), capture_output=True)
    return done.returncode


def run_lowmode(lowmode, m_texts, k_texts):
    with tempfile.TemporaryDirectory() as folder:
        done = subprocess.run(["setsid", "-w", lowmode], input=answers(m_texts, k_texts).encode(), cwd=folder,
                              capture_output=True)
    if done.returncode != 255:
        sys.exit(f"lowmode ended with status {done.returncode}")
    out = done.stdout.decode()
    fields = dict(re.findall(r"^\s+(lambda|omega|fn) =\s+(\S+)", out, re.M))
    components = re.findall(r"^\s+\d+ (\S+) $", out, re.M)
    if sorted(fields) != ["fn", "lambda", "omega"] or len(components) != 2:
        sys.exit("lowmode listed no eigenvalue block and two components:\n" + out)
    return fields, components


def judge(lowmode, m_texts, k_texts):
    fields, components = run_lowmode(lowmode, m_texts, k_texts)
    lam, omega, fn, x = exact_lowest(m_texts, k_texts)
    value_ok = all(printed_number(fields[name]) == rounded(exact, 5)
                   for name, exact in (("lambda", lam), ("omega", omega), ("fn", fn)))
    shape_ok = all(printed_number(text) == rounded(exact, 6) for text, exact in zip(components, x))
    value_units = max(units_off(fields[name], exact, 5)
                      for name, exact in (("lambda", lam), ("omega", omega), ("fn", fn)))
    shape_units = max(units_off(text, exact, 6) for text, exact in zip(components, x))
    return fields["lambda"], components, value_ok, shape_ok, value_units, shape_units


def main():
    getcontext().prec = 60
    lowmode = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/dev/src/lowmode")
    check = os.path.abspath(sys.argv[2] if len(sys.argv) > 2
                            else os.path.join(os.path.dirname(lowmode), "check", "lowmode-check"))
    with_check = os.access(check, os.X_OK)
    print("| start | r | (c2/c1) r^40 | lambda printed | mode shape printed | "
          "lambda, omega, fn off | shape off | every printed digit |" + (" lowmode-check |" if with_check else ""))
    print("|---|---:|---:|---:|---|---:|---:|---|" + ("---:|" if with_check else ""))
    for family in FAMILIES:
        for r in RATIOS:
            m_texts, k_texts, proportion = model(family, r)
            lam_text, components, value_ok, shape_ok, lam_units, shape_units = judge(lowmode, m_texts, k_texts)
            verdict = "yes" if value_ok and shape_ok else (
                "no: " + ", ".join(part for part, ok in (("lambda, omega, fn", value_ok), ("shape", shape_ok)) if not ok))
            predicted = proportion * mpmath.mpf(r) ** 40
            print(f"| {family} | {r} | {mpmath.nstr(predicted, 2)} | {lam_text} | "
                  f"{' '.join(components)} | {mpmath.nstr(lam_units, 2)} | {mpmath.nstr(shape_units, 2)} | {verdict} |"
                  + (f" {check_status(check, m_texts, k_texts)} |" if with_check else ""))


if __name__ == "__main__":
    main()
