// A fresh folder per test, removed afterwards; and the per-user registry
// store pointed into it, so that tests never touch the user's settings.
#ifndef GLIMMERBOX_TESTS_TEMP_DIR_H
#define GLIMMERBOX_TESTS_TEMP_DIR_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct TempDir {
    std::string path;

    TempDir()
    {
        char pattern[] = "/tmp/glimmerbox-viewer-XXXXXX";
        const char *made = mkdtemp(pattern);
        path = made ? made : "";
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string file(const std::string &name) const { return path + "/" + name; }
};

inline void write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

inline std::vector<uint8_t> read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline size_t count_files(const std::string &folder)
{
    size_t n = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        n++;
    }
    return n;
}

// Points the registry store at a folder of its own for the life of the
// object.
struct TempRegistry {
    TempDir home;
    std::string previous;
    bool had_previous;

    TempRegistry()
    {
        const char *value = getenv("XDG_CONFIG_HOME");
        had_previous = value != nullptr;
        previous = value ? value : "";
        setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
    }
    ~TempRegistry()
    {
        if (had_previous)
            setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
};

#endif
