// The floor of a program's start-up: the trivial C++ program, one line to standard output
// through iostream, built with this project's flags. It loads the C++ runtime as every C++
// program that uses the standard library does. Built a second time with QUENNET_BENCH_BARE,
// it returns at once and the linker leaves the C++ runtime out: the start of a bare process.
// bench/fleet_bench.py times both beside `quennet version`.
#ifdef QUENNET_BENCH_BARE
int main() { return 0; }
#else
#include <iostream>

int main() { std::cout << "hello\n"; }
#endif
