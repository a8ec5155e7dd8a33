// A temporary folder for one test, removed with everything in it afterwards.
#ifndef GLIMMERBOX_TESTS_SCRATCH_FOLDER_H
#define GLIMMERBOX_TESTS_SCRATCH_FOLDER_H

#include <string>
#include <vector>

struct ScratchFolder {
    std::string path;
};

ScratchFolder make_scratch_folder(void);
void remove_scratch_folder(const ScratchFolder &folder);

// Writes `bytes` to `path`, replacing it; returns false when it can't.
bool write_whole_file(const std::string &path, const std::string &bytes);
// The bytes of `path`, or "" when it can't be read.
std::string read_whole_file(const std::string &path);
// Every file and folder below `root`, as paths relative to it, sorted.
std::vector<std::string> list_tree(const std::string &root);

#endif
