// A fresh folder per test, removed with everything in it afterwards; the
// per-user registry store pointed into one, so that tests never touch the
// user's settings; and whole files written, read and listed.
#ifndef GLIMMERBOX_TESTS_TEMP_DIR_H
#define GLIMMERBOX_TESTS_TEMP_DIR_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// Made in the system's temporary folder ($TMPDIR, or /tmp); `path` is empty
// when it could not be made.
struct TempDir {
    std::string path;

    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string file(const std::string &name) const { return path + "/" + name; }
};

#ifndef _WIN32
// Points the registry store (XDG_CONFIG_HOME) at a folder of its own for the
// life of the object.
struct TempRegistry {
    TempDir home;
    std::string previous;
    bool had_previous;

    TempRegistry();
    ~TempRegistry();
};
#endif

// Writes `bytes` to `path`, replacing it; returns false when it can't.
bool write_file(const std::string &path, const std::vector<uint8_t> &bytes);
bool write_text_file(const std::string &path, const std::string &bytes);
// The bytes of `path`; empty when it can't be read.
std::vector<uint8_t> read_file(const std::string &path);
std::string read_text_file(const std::string &path);

// The names in a folder, sorted.
std::vector<std::string> folder_names(const std::string &folder);
// Every file and folder below `root`, as paths relative to it, sorted.
std::vector<std::string> list_tree(const std::string &root);

#endif
