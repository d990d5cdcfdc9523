// The LAPACK routines lowmode-check and the accuracy tests call, declared
// through LAPACK's Fortran interface (Debian's liblapack-dev ships no C
// header for it). Every argument is passed by address; each character
// argument is followed, after the last ordinary argument, by its hidden
// length, which gfortran takes as a size_t. Matrices are column-major.
#pragma once

#include <cstddef>

namespace lowmode::lapack {

using Length = std::size_t;  // the hidden length of a character argument

extern "C" {

// Symmetric indefinite factorisation P L D L' P' (Bunch-Kaufman pivoting).
void dsytrf_(const char* uplo, const int* n, double* a, const int* lda, int* ipiv, double* work, const int* lwork,
             int* info, Length uplo_length);

// Eigenvalues and eigenvectors of a symmetric matrix (divide and conquer).
void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w, double* work,
             const int* lwork, int* iwork, const int* liwork, int* info, Length jobz_length, Length uplo_length);

// Cholesky factorisation of a symmetric positive definite matrix.
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, Length uplo_length);

// An estimate of the reciprocal condition number (1-norm) of a symmetric
// positive definite matrix from its Cholesky factor.
void dpocon_(const char* uplo, const int* n, const double* a, const int* lda, const double* anorm, double* rcond,
             double* work, int* iwork, int* info, Length uplo_length);

// Every eigenpair of a symmetric-definite pencil A x = lambda B x.
void dsygvd_(const int* itype, const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
             double* b, const int* ldb, double* w, double* work, const int* lwork, int* iwork, const int* liwork,
             int* info, Length jobz_length, Length uplo_length);

// The same by the simple driver.
void dsygv_(const int* itype, const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
            double* b, const int* ldb, double* w, double* work, const int* lwork, int* info, Length jobz_length,
            Length uplo_length);

// Generalized eigenvalues (alphar + i alphai) / beta of a general pencil by
// the QZ algorithm, with right eigenvectors.
void dggev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda, double* b,
            const int* ldb, double* alphar, double* alphai, double* beta, double* vl, const int* ldvl, double* vr,
            const int* ldvr, double* work, const int* lwork, int* info, Length jobvl_length, Length jobvr_length);

}  // extern "C"

}  // namespace lowmode::lapack
