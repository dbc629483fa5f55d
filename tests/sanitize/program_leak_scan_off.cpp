// Linked into the program only in a build with AddressSanitizer. The tests
// run the program thousands of times, and LeakSanitizer's scan at each exit
// took a fifth of the sanitized tests' time; the program's leaks are found
// by valgrind's memcheck instead, over every workload and failure path
// (tests/memcheck.sh). The sweep and the tests themselves keep the scan,
// which is AddressSanitizer's default on Linux.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
