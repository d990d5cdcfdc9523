// The report file's layout and the result lines on the console.
#pragma once

#include <cstdio>

#include "common/problem.h"

namespace lowmode {

// Writes the echo of M and then of K (n x n each) into the report.
void echo_matrices(const Problem& problem);

// What the eigenvalue block lists for an eigenvalue: lambda itself, the
// circular frequency omega = sqrt(lambda) and fn = omega / 2 pi.
struct EigenvalueBlock {
  double lambda, omega, fn;
};
EigenvalueBlock eigenvalue_block(double lambda);

// Writes the eigenvalue block (lambda, omega, fn) and the eigenvector block
// to `console` and into the report: the console half, then the report half.
// lambda already has the shift added back; the first n entries of x are the
// eigenvector.
void list_results(std::FILE* console, const Problem& problem, double lambda, const Vector& x);

// The console half of list_results alone, written to `console`.
void list_console_results(std::FILE* console, int n, double lambda, const Vector& x);

}  // namespace lowmode
