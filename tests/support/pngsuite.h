// PngSuite, the public PNG conformance suite, kept in the repository under
// tests/data/pngsuite (x*.png are corrupt on purpose).
#ifndef GLIMMERBOX_TESTS_PNGSUITE_H
#define GLIMMERBOX_TESTS_PNGSUITE_H

#include <string>
#include <vector>

// The path of one of its files.
std::string pngsuite(const std::string &name);
// Its files whose names start (or don't start) with 'x', the broken ones,
// as paths, sorted.
std::vector<std::string> pngsuite_files(bool broken);

#endif
