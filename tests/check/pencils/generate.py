#!/usr/bin/python3
"""Badly scaled pencils for lowmode-check, their true eigenpairs and the
verdict each should get.

Rerun from the top of the tree, with the lowmode whose listings are judged:

    /usr/bin/python3 tests/check/pencils/generate.py LOWMODE

It needs mpmath (Debian's python3-mpmath, for /usr/bin/python3). Everything
it writes follows from a fixed seed, the true eigenpairs and LOWMODE's
listings, so a rerun with the same lowmode rewrites the same files:

  cases/NAME.txt   the answer file; every number is Python's repr() of the
                   double, which lowmode reads back as exactly that double
  truth/NAME.txt   the true eigenpairs (format below)
  cases.tsv        one line a case: name, family, expected status, expected
                   mode, the true lambda of the mode asked for, answer file

The truth is computed on the doubles as read, each converted to mpmath
exactly: M = L L' by Cholesky, the eigenpairs of L^-1 K L^-T by mpmath's
eigsy, the vectors taken back by L^-T (so z' M z = 1). Each pencil is solved
at two working precisions 40 digits apart, raised until every eigenvalue and
every eigenvector of a single eigenvalue agree to 30 digits. K's null space
is found exactly, in rationals: its eigenvalues (rigid-body modes, M being
positive definite) are exactly 0. Then every pair must leave a residual
under 1e-30, and an exact count in rationals (the inertia of K - mu M) must
find j eigenvalues below a point between the j-th and the next.

The expected outcome comes from LOWMODE's own listing (run detached from the
terminal in a scratch folder, as it writes its report where it runs):
  mode    the 1-based number of the true eigenvalue nearest the listed
          lambda; - when the run stops at a vanishing pivot or lists a
          lambda or a mode-shape component that is not finite (omega and fn
          are NaN whenever lambda is negative, which alone does not count);
  status  0 when the listing agrees with the mode asked for (the lowest, or
          the one nearest sigma with a shift) to every printed digit, and
          that mode is not a rigid-body mode (true lambda = 0); else 1.
A listing agrees when lambda, omega = sqrt(lambda) and fn = omega/2pi each
agree in print at %12.5g (the same text, or one unit apart in the last
digit printed of the smaller), and every mode-shape component either agrees
in print at %12.5e or lies within 5e-6 of the largest true component, the
true vector given the listing's sign (that of z' M x). A repeated eigenvalue
(relative gap under 1e-8) is judged by angle instead: the sine of the angle
between x and its eigenspace at most 5e-6.

truth/NAME.txt holds one item a line, fields separated by one blank; lines
starting with '#' are comments:
  n N
  shift none | shift SIGMA     SIGMA as written in the answer file
  eigenvalue J VALUE           J = 1..n, ascending. VALUE: 20 significant
                               digits (1.9526214587561831707e+2; from 1 to
                               10 without an exponent), 0 exactly for a
                               rigid-body mode, or the word inf-range and
                               then the digits when beyond the largest double
  asked J                      the mode asked for
  asked-cluster LO HI          only when the mode asked for is a repeated
                               eigenvalue: modes LO..HI
  listed J | listed -          the listed mode (the expected mode)
  asked-vector I VALUE         I = 0..n-1: the true M-normalised mode shape
                               of the mode asked for, 20 digits
  listed-vector I VALUE        the same for the listed mode; absent with
                               listed -
Components under 1e-35 of the largest are written 0 (the two precisions
confirm 30 digits of the largest). Vectors take the listing's sign; without
a finite listing, the sign that makes the first largest component positive.
For a repeated eigenvalue the vector is the M-normalised projection onto its
eigenspace of the listing (of the all-ones start vector without a finite
listing).
"""

import fractions
import math
import os
import random
import re
import subprocess
import sys
import tempfile
from decimal import ROUND_HALF_UP, Context, Decimal

import mpmath
from mpmath import mp

SEED = 20261213
HERE = os.path.dirname(os.path.abspath(__file__))
DECIMAL = Context(prec=2000)
REPEATED_GAP = 1e-8
SHAPE_TOLERANCE = 5e-6
# The eigenvalues of the generated pencils keep at least this relative gap,
# so that no mode of theirs is judged by angle but where one is meant to be.
GAP_WANTED = 1e-6


# ---------------------------------------------------------------------------
# Numbers as lowmode prints them, and when two printed numbers agree.

def exact_decimal(value):
    """The exact decimal value of a float, or of an mpf to 60 digits."""
    if isinstance(value, float):
        return Decimal(value)
    return Decimal(mpmath.nstr(value, 60, min_fixed=1, max_fixed=0))


def round_significant(d, digits):
    if d == 0:
        return Decimal(0)
    quantum = Decimal(1).scaleb(d.adjusted() - digits + 1)
    return d.quantize(quantum, rounding=ROUND_HALF_UP, context=DECIMAL)


def printed_digits(value, digits):
    """Sign, the `digits` significant digits and the decimal exponent of the
    leading one: the exact expansion rounded half up to 17 digits, then
    half up to `digits`. None for zero."""
    d = exact_decimal(value)
    if d == 0:
        return None
    d = round_significant(round_significant(d, 17), digits)
    sign, ds, _ = d.as_tuple()
    text = "".join(map(str, ds)).lstrip("0")
    text = (text + "0" * digits)[:digits]
    return ("-" if sign else ""), text, d.adjusted()


def exponent_text(e):
    return ("-" if e < 0 else "+") + "%03d" % abs(e)


def text_g(value, precision=5, width=12):
    """lowmode's %W.Pg."""
    p = printed_digits(value, precision)
    if p is None:
        return "0".rjust(width)
    sign, ds, e = p
    if -4 <= e < precision:
        if e >= 0:
            whole, frac = ds[: e + 1], ds[e + 1:]
        else:
            whole, frac = "0", "0" * (-e - 1) + ds
        frac = frac.rstrip("0")
        body = whole + ("." + frac if frac else "")
    else:
        frac = ds[1:].rstrip("0")
        body = ds[0] + ("." + frac if frac else "") + "e" + exponent_text(e)
    return (sign + body).rjust(width)


def text_e(value, precision=5, width=12):
    """lowmode's %W.Pe."""
    p = printed_digits(value, precision + 1)
    if p is None:
        return ("0." + "0" * precision + "e+000").rjust(width)
    sign, ds, e = p
    return (sign + ds[0] + "." + ds[1:] + "e" + exponent_text(e)).rjust(width)


def parse_printed(text):
    """(mantissa, scale) of a printed finite number, None otherwise; the
    same reading as lowmode-check's."""
    t = text.strip()
    m = re.fullmatch(r"(-?)([0-9.]+)(?:e([-+]?)([0-9]+))?", t)
    if not m or m.group(2).count(".") > 1 or not re.search(r"[0-9]", m.group(2)):
        return None
    whole, _, frac = m.group(2).partition(".")
    digits = (whole + frac).lstrip("0")
    if len(digits) > 17:
        return None
    exponent = int(m.group(4)) if m.group(4) is not None else 0
    if exponent > 9999:
        return None
    if m.group(3) == "-":
        exponent = -exponent
    mantissa = int(digits) if digits else 0
    return (-mantissa if m.group(1) else mantissa), exponent - len(frac)


def leading(mantissa, scale):
    return scale + len(str(abs(mantissa))) - 1


def agree_in_print(a, b, digits):
    """Same text, or one unit apart in the last significant digit printed,
    counted on the one of smaller magnitude."""
    if a.strip() == b.strip():
        return True
    x, y = parse_printed(a), parse_printed(b)
    if x is None or y is None:
        return False
    if x[0] == 0 and y[0] == 0:
        return True
    lead_x = leading(*y) if x[0] == 0 else leading(*x)
    lead_y = leading(*x) if y[0] == 0 else leading(*y)
    unit = min(lead_x, lead_y) - (digits - 1)
    units = []
    for mantissa, scale in (x, y):
        shift = scale - unit
        if mantissa != 0 and not 0 <= shift <= 12:
            return False
        units.append(0 if mantissa == 0 else mantissa * 10 ** shift)
    return abs(units[0] - units[1]) <= 1


# ---------------------------------------------------------------------------
# Answer files.

def number(x):
    x = float(x) + 0.0  # no negative zero
    assert math.isfinite(x)
    return repr(x)


def answers(K, M, sigma=None):
    n = len(K)
    lines = ["report.txt", str(n)]
    for A in (M, K):
        for i in range(n):
            lines.append(" ".join(number(A[i][j]) for j in range(i, n)))
    lines += ["2", number(sigma)] if sigma is not None else ["1"]
    return "\n".join(lines) + "\n"


def read_answers(text):
    """K, M (full, floats) and sigma of an answer file in the format above."""
    words = text.split()
    n = int(words[1])
    pos = 2
    mats = []
    for _ in range(2):
        A = [[0.0] * n for _ in range(n)]
        for i in range(n):
            for j in range(i, n):
                A[i][j] = A[j][i] = float(words[pos])
                pos += 1
        mats.append(A)
    M, K = mats
    sigma = float(words[pos + 1]) if words[pos] == "2" else None
    sigma_text = words[pos + 1] if words[pos] == "2" else None
    return K, M, sigma, sigma_text


# ---------------------------------------------------------------------------
# The truth.

def exact_nullity(K):
    n = len(K)
    A = [[fractions.Fraction(v) for v in row] for row in K]
    rank = 0
    for col in range(n):
        pivot = next((r for r in range(rank, n) if A[r][col] != 0), None)
        if pivot is None:
            continue
        A[rank], A[pivot] = A[pivot], A[rank]
        for r in range(rank + 1, n):
            f = A[r][col] / A[rank][col]
            if f:
                A[r] = [a - f * b for a, b in zip(A[r], A[rank])]
        rank += 1
    return n - rank


def eigenpairs(K, M, dps):
    """Ascending eigenvalues and M-normalised eigenvectors at `dps` digits."""
    n = len(K)
    with mp.workdps(dps):
        Km = mp.matrix([[mp.mpf(v) for v in row] for row in K])
        Mm = mp.matrix([[mp.mpf(v) for v in row] for row in M])
        # mpmath's Cholesky takes pivots under its absolute tolerance for
        # zero, and masses of 1e-300 are not.
        L = mp.cholesky(Mm, tol=mp.mpf(0))
        Linv = mp.matrix(n, n)
        for j in range(n):
            Linv[j, j] = 1 / L[j, j]
            for i in range(j + 1, n):
                Linv[i, j] = -mpmath.fsum(L[i, k] * Linv[k, j] for k in range(j, i)) / L[i, i]
        A = Linv * Km * Linv.T
        for i in range(n):
            for j in range(i + 1, n):
                A[i, j] = A[j, i] = (A[i, j] + A[j, i]) / 2
        E, Q = mp.eigsy(A)
        V = Linv.T * Q
        order = sorted(range(n), key=lambda k: E[k])
        values = [+E[k] for k in order]
        vectors = [[+V[i, k] for i in range(n)] for k in order]
    return values, vectors


def close(a, b, scale, digits):
    return abs(a - b) <= mp.mpf(10) ** (-digits) * scale


def repeated(a, b):
    return abs(a - b) <= REPEATED_GAP * max(abs(a), abs(b))


def cluster_of(values, j):
    lo = hi = j
    while lo > 0 and repeated(values[lo - 1], values[lo]):
        lo -= 1
    while hi + 1 < len(values) and repeated(values[hi], values[hi + 1]):
        hi += 1
    return lo, hi


def truth(K, M):
    """Eigenvalues (mpf, ascending, rigid-body ones exactly 0) and vectors."""
    nullity = exact_nullity(K)
    dps = 60
    while True:
        v1, z1 = eigenpairs(K, M, dps)
        v2, z2 = eigenpairs(K, M, dps + 40)
        with mp.workdps(dps + 40):
            top = max(abs(v) for v in v2)
            ok = True
            for j in range(len(v2)):
                if j < nullity:
                    ok = ok and abs(v2[j]) <= mp.mpf(10) ** (-dps + 10) * top
                    continue
                ok = ok and close(v1[j], v2[j], abs(v2[j]), 30)
                lo, hi = cluster_of(v2, j)
                if lo == hi:
                    big = max(abs(c) for c in z2[j])
                    sign = 1 if mpmath.fdot(z1[j], z2[j]) > 0 else -1
                    ok = ok and all(close(sign * a, b, big, 30) for a, b in zip(z1[j], z2[j]))
        if ok:
            break
        dps += 100
        if dps > 1500:
            raise RuntimeError("the eigenpairs do not settle")
    with mp.workdps(dps + 40):
        values = [mp.mpf(0) if j < nullity else v for j, v in enumerate(v2)]
        confirm(K, M, values, z2)
    return values, z2, nullity


def below(K, M, mu):
    """How many eigenvalues lie below the rational mu: the negative pivots
    of K - mu M, eliminated exactly in rationals (Sylvester's law of
    inertia). None when a pivot is zero."""
    n = len(K)
    A = [[fractions.Fraction(K[i][j]) - mu * fractions.Fraction(M[i][j]) for j in range(n)] for i in range(n)]
    negative = 0
    for k in range(n):
        if A[k][k] == 0:
            return None
        negative += A[k][k] < 0
        for i in range(k + 1, n):
            f = A[i][k] / A[k][k]
            if f:
                for j in range(k + 1, n):
                    A[i][j] -= f * A[k][j]
    return negative


def confirm(K, M, values, vectors):
    """A second opinion on the eigenpairs, by other means: each pair's
    residual, and an exact count of the eigenvalues below a point between
    each two neighbours."""
    n = len(K)
    for lam, z in zip(values, vectors):
        r = max(abs(mpmath.fsum(K[i][j] * z[j] - lam * M[i][j] * z[j] for j in range(n))) for i in range(n))
        scale = max(mpmath.fsum(abs(mp.mpf(v)) for v in row) for row in K) + \
            abs(lam) * max(mpmath.fsum(abs(mp.mpf(v)) for v in row) for row in M)
        if r > mp.mpf("1e-30") * scale * max(abs(c) for c in z):
            raise RuntimeError("an eigenpair leaves a residual of %s" % mpmath.nstr(r / scale, 3))
    for j in range(n - 1):
        if repeated(values[j], values[j + 1]):
            continue
        mid = (values[j] + values[j + 1]) / 2
        mu = fractions.Fraction(mpmath.nstr(mid, 12, min_fixed=1, max_fixed=0, strip_zeros=False))
        count = below(K, M, mu)
        if count is not None and count != j + 1:
            raise RuntimeError("%d eigenvalues lie below %s, not %d" % (count, mu, j + 1))


# ---------------------------------------------------------------------------
# lowmode's listing.

def run_lowmode(lowmode, text):
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "answers.txt")
        with open(path, "w") as f:
            f.write(text)
        os.mkdir(os.path.join(scratch, "run"))
        with open(path) as f:
            run = subprocess.run(["setsid", "-w", lowmode], stdin=f, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, cwd=os.path.join(scratch, "run"), timeout=120)
    out = run.stdout.decode("latin-1")
    if run.returncode == 1 and "diagonal term" in out:
        return None
    if run.returncode != 255:
        raise RuntimeError("lowmode ended with status %d:\n%s" % (run.returncode, out))
    listing = {}
    for key in ("lambda", "omega", "fn"):
        listing[key] = re.search(r"^ +%s = +(\S+) $" % key, out, re.M).group(1)
    shape = out.split(" Eigenvector ", 1)[1]
    listing["x"] = [m.group(2) for m in re.finditer(r"^ +(\d+) (\S+) $", shape, re.M)]
    return listing


def as_float(text):
    try:
        v = float(text)
    except ValueError:
        return None
    return v if math.isfinite(v) else None


def half_unit(text):
    """Half a unit in the last digit of a printed number."""
    mantissa, scale = parse_printed(text)
    # A nonzero value prints every digit the conversion has, so a printed
    # zero is exactly zero.
    return 0.5 * 10.0 ** scale if mantissa != 0 else 0.0


def m_product(M, a, b):
    n = len(M)
    return mpmath.fsum(a[i] * M[i][j] * b[j] for i in range(n) for j in range(n))


def projection(M, basis, v):
    """The M-orthogonal projection of v onto span(basis) (M-orthonormal)."""
    n = len(v)
    out = [mp.mpf(0)] * n
    for b in basis:
        c = m_product(M, b, v)
        out = [o + c * e for o, e in zip(out, b)]
    return out


def orthonormal(M, vectors):
    basis = []
    for v in vectors:
        w = list(v)
        for b in basis:
            c = m_product(M, b, w)
            w = [a - c * e for a, e in zip(w, b)]
        norm = mp.sqrt(m_product(M, w, w))
        basis.append([a / norm for a in w])
    return basis


def judge(K, M, values, vectors, nullity, asked, listing, doubts):
    """Expected mode and status of a listing, and the vectors for the truth
    file: (mode, status, asked vector, listed vector)."""
    n = len(K)
    Mmp = [[mp.mpf(v) for v in row] for row in M]
    lo, hi = cluster_of(values, asked)
    # omega and fn are NaN whenever lambda is negative: a listing is finite
    # when lambda and the mode shape are.
    finite = listing is not None and all(as_float(t) is not None for t in [listing["lambda"]] + listing["x"])

    def signed(z, x):
        if x is None:
            k = max(range(n), key=lambda i: (abs(z[i]), -i))
            return [a if z[k] > 0 else -a for a in z]
        return [-a for a in z] if m_product(Mmp, z, x) < 0 else list(z)

    def space_vector(lo, hi, x):
        basis = orthonormal(Mmp, [vectors[k] for k in range(lo, hi + 1)])
        p = projection(Mmp, basis, x if x is not None else [mp.mpf(1)] * n)
        norm = mp.sqrt(m_product(Mmp, p, p))
        return [a / norm for a in p]

    x = [mp.mpf(as_float(t)) for t in listing["x"]] if finite else None
    asked_vector = space_vector(lo, hi, x) if hi > lo else signed(vectors[asked], x)
    if not finite:
        return None, 1, asked_vector, None

    lam = mp.mpf(as_float(listing["lambda"]))

    def nearest(target):
        return min(range(n), key=lambda k: abs(values[k] - target))

    mode = nearest(lam)
    h = half_unit(listing["lambda"])
    if nearest(lam - h) != mode or nearest(lam + h) != mode:
        doubts.append("the listed lambda %s lies as near another eigenvalue within its printed digits"
                      % listing["lambda"])
    mlo, mhi = cluster_of(values, mode)
    listed_vector = space_vector(mlo, mhi, x) if mhi > mlo else signed(vectors[mode], x)

    # Agreement with the mode asked for.
    true_lambda = values[asked]
    agrees = true_lambda >= 0
    if agrees:
        omega = mp.sqrt(true_lambda)
        for key, true in (("lambda", true_lambda), ("omega", omega), ("fn", omega / (2 * mp.pi))):
            agrees = agrees and agree_in_print(listing[key], text_g(true), 5)
    if hi > lo:
        # By angle to the eigenspace, x as printed.
        p = space_vector(lo, hi, x)
        xn = mp.sqrt(m_product(Mmp, x, x))
        cosine = m_product(Mmp, p, x) / xn
        sine = mp.sqrt(max(mp.mpf(0), 1 - cosine ** 2))
        slack = mp.sqrt(mpmath.fsum(half_unit(t) ** 2 for t in listing["x"])) * \
            mp.sqrt(max(abs(M[i][i]) for i in range(n))) / xn * n
        if abs(sine - SHAPE_TOLERANCE) <= slack:
            doubts.append("the angle to the eigenspace, %s, is within print rounding of 5e-6" % mpmath.nstr(sine, 3))
        shape = sine <= SHAPE_TOLERANCE
    else:
        z = signed(vectors[asked], x)
        largest = max(abs(a) for a in z)
        shape = True
        for t, xi, zi in zip(listing["x"], x, z):
            if agree_in_print(t, text_e(zi), 6):
                continue
            h = half_unit(t)
            tol = SHAPE_TOLERANCE * largest
            inside = abs(xi - zi) <= tol
            if (abs(xi - zi) - h <= tol) != (abs(xi - zi) + h <= tol):
                doubts.append("component %s lies within print rounding of the 5e-6 tolerance" % t)
            shape = shape and inside
    agrees = agrees and shape
    status = 0 if agrees and asked >= nullity else 1
    return mode, status, asked_vector, listed_vector


# ---------------------------------------------------------------------------
# The families. Each yields (name, K, M, sigma) with K, M full lists of
# floats; sigma None without a shift.

def sym(n):
    return [[0.0] * n for _ in range(n)]


def chain(masses, springs, left=None, right=None):
    """Masses in a line joined by springs; `left`/`right` a spring to a wall
    at that end (None: the end is free)."""
    n = len(masses)
    K, M = sym(n), sym(n)
    for i in range(n):
        M[i][i] = float(masses[i])
    for i, k in enumerate(springs):
        K[i][i] += k
        K[i + 1][i + 1] += k
        K[i][i + 1] = K[i + 1][i] = -k
    if left is not None:
        K[0][0] += left
    if right is not None:
        K[n - 1][n - 1] += right
    return K, M


def quick_values(K, M):
    with mp.workdps(30):
        values, _ = eigenpairs(K, M, 30)
    return values


def gaps_ok(values):
    return all(abs(b - a) > GAP_WANTED * max(abs(a), abs(b)) for a, b in zip(values, values[1:]))


def shift_near(rng, values, j):
    """A short decimal nearer eigenvalue j than any other, but not on it."""
    lam = values[j]
    lower = values[j - 1] if j > 0 else lam - abs(lam)
    upper = values[j + 1] if j + 1 < len(values) else lam + abs(lam)
    while True:
        side = upper if rng.random() < 0.5 else lower
        sigma = lam + (side - lam) * rng.uniform(0.05, 0.4)
        sigma = float("%.3g" % float(sigma))
        d = [abs(v - sigma) for v in values]
        if min(range(len(d)), key=d.__getitem__) == j and d[j] > 1e-3 * abs(lam) and \
                all(d[j] < 0.8 * d[k] for k in range(len(d)) if k != j):
            return sigma


def penalty(rng):
    penalties = [1e8, 1e10, 1e12, 1e14, 1e16]
    for i in range(35):
        n = rng.randint(3, 20)
        m = rng.choice([2.0, 3.0, 5.0])
        k = rng.choice([500.0, 1000.0, 2500.0])
        held = rng.choice(["left", "both", "both"])
        P = penalties[i % 5]
        K, M = chain([m] * n, [k] * (n - 1), left=k, right=k if held == "both" else None)
        K[0][0] += P
        if held == "both":
            K[n - 1][n - 1] += P
        values = quick_values(K, M)
        sigma = None
        if i % 3 == 2:
            sigma = shift_near(rng, values, rng.randint(0, min(2, n - 1)))
        yield "penalty-%02d-n%d-%s-%.0e%s" % (i + 1, n, held, P, "-shift" if sigma is not None else ""), K, M, sigma


def beam(nel, length, EI, rhoA, ratio, support):
    """A beam of nel Euler-Bernoulli elements, freedoms (w, theta) at each
    node, lumped masses rhoA Le (half at the ends) and rotational inertia
    ratio times each; `support` removes freedoms."""
    Le = length / nel
    N = 2 * (nel + 1)
    K, M = sym(N), sym(N)
    c = EI / Le ** 3
    ke = [[12 * c, 6 * Le * c, -12 * c, 6 * Le * c],
          [6 * Le * c, 4 * Le * Le * c, -6 * Le * c, 2 * Le * Le * c],
          [-12 * c, -6 * Le * c, 12 * c, -6 * Le * c],
          [6 * Le * c, 2 * Le * Le * c, -6 * Le * c, 4 * Le * Le * c]]
    for e in range(nel):
        dofs = [2 * e, 2 * e + 1, 2 * e + 2, 2 * e + 3]
        for a in range(4):
            for b in range(4):
                K[dofs[a]][dofs[b]] += ke[a][b]
    for node in range(nel + 1):
        mass = rhoA * Le * (0.5 if node in (0, nel) else 1.0)
        M[2 * node][2 * node] = mass
        M[2 * node + 1][2 * node + 1] = ratio * mass
    removed = {"cantilever": [0, 1], "simply-supported": [0, 2 * nel], "fixed-fixed": [0, 1, 2 * nel, 2 * nel + 1],
               "propped": [0, 1, 2 * nel]}[support]
    keep = [d for d in range(N) if d not in removed]
    return [[K[a][b] for b in keep] for a in keep], [[M[a][b] for b in keep] for a in keep]


def tiny_inertia(rng):
    ratios = [10.0 ** -e for e in range(2, 11)]
    supports = ["cantilever", "simply-supported", "fixed-fixed", "propped"]
    count = 0
    for i in range(36):
        ratio = ratios[i % len(ratios)]
        support = supports[(i // len(ratios)) % len(supports)]
        nel = {"cantilever": rng.randint(2, 10), "simply-supported": rng.randint(2, 10),
               "fixed-fixed": rng.randint(3, 11), "propped": rng.randint(2, 10)}[support]
        EI = rng.choice([1.68e6, 2.1e5, 5.0e4])
        length = rng.choice([2.0, 4.0, 6.0])
        rhoA = rng.choice([78.5, 23.6, 10.0])
        K, M = beam(nel, length, EI, rhoA, ratio, support)
        values = quick_values(K, M)
        if not gaps_ok(values):
            continue
        sigma = None
        if i % 4 == 3:
            sigma = shift_near(rng, values, rng.randint(1, 2))
        count += 1
        yield "tiny-inertia-%02d-%s-n%d-%.0e%s" % (count, support, len(K), ratio,
                                                 "-shift" if sigma is not None else ""), K, M, sigma


def mixed_units(rng):
    Fr = fractions.Fraction
    count = 0
    while count < 60:
        n = rng.randint(2, 12)
        # The first 35 scale K and M alike (each freedom in units of its own);
        # the next 10 scale them independently, so that M's condition grows
        # too; the last 15 are B'B and C'C for B and C whose entries each
        # have a magnitude of their own, spread over 10^+-1.5.
        independent = count >= 35
        entrywise = count >= 45

        def definite():
            B = [[rng.randint(-3, 3) for _ in range(n)] for _ in range(n)]
            return [[sum(Fr(B[k][i] * B[k][j]) for k in range(n)) + (1 if i == j else 0) for j in range(n)]
                    for i in range(n)]

        def spread():
            B = [[rng.choice((-1, 1)) * 10.0 ** rng.uniform(-1.5, 1.5) for _ in range(n)] for _ in range(n)]
            return [[sum(Fr(B[k][i]) * Fr(B[k][j]) for k in range(n)) for j in range(n)] for i in range(n)]

        AK, AM = (spread(), spread()) if entrywise else (definite(), definite())
        D = [10.0 ** rng.uniform(-1.5, 1.5) for _ in range(n)] if not entrywise else [1.0] * n
        DM = [10.0 ** rng.uniform(-1.5, 1.5) for _ in range(n)] if independent and not entrywise else D
        sK = 10.0 ** rng.uniform(0.0, 3.0)
        K, M = sym(n), sym(n)
        for i in range(n):
            for j in range(i, n):
                K[i][j] = K[j][i] = sK * float(AK[i][j]) * D[i] * D[j]
                M[i][j] = M[j][i] = float(AM[i][j]) * DM[i] * DM[j]
        values = quick_values(K, M)
        if not gaps_ok(values):
            continue
        sigma = None
        if count % 3 == 2 and n > 2:
            sigma = shift_near(rng, values, rng.randint(1, n - 1))
        count += 1
        yield "mixed-units-%02d-n%d%s" % (count, n, "-shift" if sigma is not None else ""), K, M, sigma


def diag(values):
    n = len(values)
    A = sym(n)
    for i, v in enumerate(values):
        A[i][i] = float(v)
    return A


def overflow(rng):
    yield "overflow-01-beyond-range-second", diag([2.0, 1e301]), diag([1.0, 1e-10]), None
    yield "overflow-02-diag-1.7e308", diag([1.0, 1.7e308]), diag([1.0, 1.0]), None
    yield "overflow-03-1e308-identity-n2", diag([1e308] * 2), diag([1.0] * 2), None
    yield "overflow-04-1e308-identity-n3", diag([1e308] * 3), diag([1.0] * 3), None
    # Rows whose absolute sum passes the largest double.
    K = [[1e308, 9e307], [9e307, 1.2e308]]
    yield "overflow-05-row-sum-n2", K, diag([1.0, 1.0]), None
    for index, n in ((6, 3), (7, 5), (8, 8)):
        K, M = chain([1.0] * n, [5e307] * (n - 1), left=5e307, right=5e307)
        yield "overflow-%02d-chain-5e307-n%d" % (index, n), K, M, None
    for index, n in ((9, 4), (10, 9)):
        K, M = chain([2.0] * n, [1e300] * (n - 1), left=1e300, right=1e300)
        yield "overflow-%02d-chain-1e300-n%d" % (index, n), K, M, None
    K, M = chain([2.0] * 6, [1e300] * 5, left=1e300, right=1e300)
    yield "overflow-11-chain-1e300-shift", K, M, shift_near(rng, quick_values(K, M), 1)
    # Tiny masses: eigenvalues from 2.7e302 to 3.7e303.
    K, M = chain([1e-300] * 5, [1000.0] * 4, left=1000.0, right=1000.0)
    yield "overflow-12-tiny-masses", K, M, None
    # Huge masses and stiffnesses together: a pencil of ordinary eigenvalues.
    K, M = chain([3e300] * 6, [2e305] * 5, left=2e305)
    yield "overflow-13-huge-masses", K, M, None
    # Every eigenvalue beyond range.
    yield "overflow-14-all-beyond-range", diag([1e300, 3e300]), diag([1e-10, 1e-10]), None
    for index in (15, 16):
        n = rng.randint(2, 6)
        while True:
            B = [[rng.randint(-3, 3) for _ in range(n)] for _ in range(n)]
            A = [[sum(B[k][i] * B[k][j] for k in range(n)) + (1 if i == j else 0) for j in range(n)]
                 for i in range(n)]
            s = 10.0 ** rng.uniform(300.0, 306.0)
            K = [[s * A[i][j] for j in range(n)] for i in range(n)]
            M = diag([1.0] * n)
            if gaps_ok(quick_values(K, M)):
                break
        yield "overflow-%02d-random-n%d" % (index, n), K, M, None


EXAMPLES = {
    "pen": "r.txt\n5\n3 0 0 0 0\n3 0 0 0\n3 0 0\n3 0\n3\n1e16 -1000 0 0 0\n2000 -1000 0 0\n2000 -1000 0\n"
           "2000 -1000\n1e16\n1\n",
    "ovf": "r.txt\n2\n1 0\n1e-10\n2 0\n1e301\n1\n",
    "ff": "r.txt\n4\n2 0 0 0\n2 0 0\n2 0\n2\n1000 -1000 0 0\n2000 -1000 0\n2000 -1000\n1000\n2\n100\n",
    "ff-unshifted": "r.txt\n4\n2 0 0 0\n2 0 0\n2 0\n2\n1000 -1000 0 0\n2000 -1000 0\n2000 -1000\n1000\n1\n",
}


def free_free(rng):
    count = 0
    for n in (2, 3, 4, 5, 6, 8, 10, 12, 15, 20):
        uniform = n % 2 == 0
        masses = [2.0] * n if uniform else [float(rng.randint(1, 5)) for _ in range(n)]
        springs = [1000.0] * (n - 1) if uniform else [float(rng.randint(5, 30) * 100) for _ in range(n - 1)]
        K, M = chain(masses, springs)
        values = quick_values(K, M)
        count += 1
        yield "free-free-%02d-n%d" % (count, n), K, M, None
        for _ in range(2 if n >= 4 else 1):
            # Aimed at the first elastic mode: nearer it than lambda = 0.
            while True:
                sigma = float("%.3g" % float(values[1] * mp.mpf(rng.uniform(0.6, 1.4))))
                d = [abs(v - sigma) for v in values]
                if min(range(n), key=d.__getitem__) == 1 and all(d[1] < 0.8 * d[k] for k in range(n) if k != 1):
                    break
            count += 1
            yield "free-free-%02d-n%d-shift" % (count, n), K, M, sigma


def cases(rng):
    for family, make in (("penalty", penalty), ("tiny-inertia", tiny_inertia), ("mixed-units", mixed_units),
                         ("overflow", overflow)):
        for name, K, M, sigma in make(rng):
            yield name, family, answers(K, M, sigma)
    for name, text in EXAMPLES.items():
        yield "examples-" + name, "examples", text
    for name, K, M, sigma in free_free(rng):
        yield name, "free-free", answers(K, M, sigma)


# ---------------------------------------------------------------------------

def digits20(v):
    """v to 20 significant digits, "0" for zero."""
    return "0" if v == 0 else mpmath.nstr(v, 20, min_fixed=1, max_fixed=0, strip_zeros=False)


def value_text(v):
    if abs(v) > mp.mpf(sys.float_info.max):
        return "inf-range " + digits20(v)
    return digits20(v)


def vector_texts(z):
    """Components to 20 digits; those under 1e-35 of the largest, below
    what the two precisions confirm, are written 0."""
    largest = max(abs(a) for a in z)
    return [digits20(a) if abs(a) >= mp.mpf("1e-35") * largest else "0" for a in z]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: /usr/bin/python3 tests/check/pencils/generate.py LOWMODE")
    lowmode = os.path.abspath(sys.argv[1])
    mp.dps = 60
    rng = random.Random(SEED)
    for sub in ("cases", "truth"):
        os.makedirs(os.path.join(HERE, sub), exist_ok=True)
        for f in os.listdir(os.path.join(HERE, sub)):
            os.remove(os.path.join(HERE, sub, f))
    rows = ["name\tfamily\tstatus\tmode\tlambda\tfile"]
    for name, family, text in cases(rng):
        K, M, sigma, sigma_text = read_answers(text)
        n = len(K)
        values, vectors, nullity = truth(K, M)
        mp.dps = 60
        if sigma is None:
            asked = 0
        else:
            asked = min(range(n), key=lambda k: abs(values[k] - mp.mpf(sigma)))
        listing = run_lowmode(lowmode, text)
        doubts = []
        mode, status, asked_vector, listed_vector = judge(K, M, values, vectors, nullity, asked, listing, doubts)
        for d in doubts:
            print("%s: doubt: %s" % (name, d), file=sys.stderr)
        lines = ["# true eigenpairs of %s; the format is described in generate.py" % name,
                 "n %d" % n, "shift " + (sigma_text if sigma is not None else "none")]
        lines += ["eigenvalue %d %s" % (j + 1, value_text(v)) for j, v in enumerate(values)]
        lines.append("asked %d" % (asked + 1))
        lo, hi = cluster_of(values, asked)
        if hi > lo:
            lines.append("asked-cluster %d %d" % (lo + 1, hi + 1))
        lines.append("listed " + ("-" if mode is None else str(mode + 1)))
        lines += ["asked-vector %d %s" % (i, a) for i, a in enumerate(vector_texts(asked_vector))]
        if listed_vector is not None:
            lines += ["listed-vector %d %s" % (i, a) for i, a in enumerate(vector_texts(listed_vector))]
        with open(os.path.join(HERE, "truth", name + ".txt"), "w") as f:
            f.write("\n".join(lines) + "\n")
        with open(os.path.join(HERE, "cases", name + ".txt"), "w") as f:
            f.write(text)
        rows.append("\t".join([name, family, str(status), "-" if mode is None else str(mode + 1),
                               value_text(values[asked]), name + ".txt"]))
        print("%-48s status %d mode %s" % (name, status, "-" if mode is None else mode + 1))
    with open(os.path.join(HERE, "cases.tsv"), "w") as f:
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
