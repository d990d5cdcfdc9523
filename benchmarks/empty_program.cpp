// The yardstick of benchmarks/whole_run.sh: a C++ program that does nothing,
// built and linked like any default C++ program.
int main() {}
