#include "temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

TempDir::TempDir()
{
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/glimmerbox-test-XXXXXX";
    if (mkdtemp(&pattern[0]) != nullptr)
        path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    if (!path.empty())
        std::filesystem::remove_all(path, ignored);
}

TempRegistry::TempRegistry()
{
    const char *value = getenv("XDG_CONFIG_HOME");
    had_previous = value != nullptr;
    previous = value ? value : "";
    setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
}

TempRegistry::~TempRegistry()
{
    if (had_previous)
        setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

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
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        names.push_back(std::filesystem::relative(it->path(), root).string());
    std::sort(names.begin(), names.end());
    return names;
}
