/*
 * Makes and removes temporary folders, redirects XDG_CONFIG_HOME for an object's lifetime, and
 * reads, writes and lists files. The byte-vector functions go through the string ones, so both
 * treat files alike.
 */
#include "temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

// A folder of our own, made by us, as mkdtemp makes it (which Windows
// lacks): create_directory is false for one that exists.
TempDir::TempDir()
{
    std::error_code error;
    std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    std::random_device seed;
    // An existing name gives false without an error, so another is tried; a real error ends the
    // loop and leaves path empty.
    for (int tries = 0; !error && tries < 100 && path.empty(); tries++) {
        std::filesystem::path name = temp / ("glimmerbox-test-" + std::to_string(seed()));
        if (std::filesystem::create_directory(name, error))
            path = name.string();
    }
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // An empty path means no folder was made, so there is nothing to remove.
    if (!path.empty())
        std::filesystem::remove_all(path, ignored);
}

#ifndef _WIN32
TempRegistry::TempRegistry()
{
    const char *value = getenv("XDG_CONFIG_HOME");
    // Kept apart from the value, so that a variable set to nothing is restored as such and not
    // unset.
    had_previous = value != nullptr;
    previous = value ? value : "";
    setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
}

TempRegistry::~TempRegistry()
{
    // The variable is restored before the member home is destroyed and its folder deleted.
    if (had_previous)
        setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}
#endif

bool write_text_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    return (bool)out;
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    return write_text_file(path, std::string(bytes.begin(), bytes.end()));
}

std::string read_text_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened yields an empty string, just like an empty file.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> read_file(const std::string &path)
{
    std::string bytes = read_text_file(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::string> folder_names(const std::string &folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> list_tree(const std::string &root)
{
    std::vector<std::string> names;
    std::error_code error;
    // An error, at the start or on the way, ends the walk with the names found so far.
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        names.push_back(std::filesystem::relative(it->path(), root).string());
    std::sort(names.begin(), names.end());
    return names;
}
