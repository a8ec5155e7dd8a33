/*
 * Creates a uniquely named directory, reads, writes and lists files by path, and deletes the tree;
 * a failed creation shows as an empty path, which removal skips.
 */
#include "scratch_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

ScratchFolder make_scratch_folder(void)
{
    const char *tmp = getenv("TMPDIR");
    // An unset, empty or relative TMPDIR falls back to /tmp, keeping the path absolute.
    std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/glimmerbox-svc-XXXXXX";
    ScratchFolder folder;
    // mkdtemp overwrites the X's in place, so pattern is a real folder's name only on success.
    if (mkdtemp(&pattern[0]) != nullptr)
        folder.path = pattern;
    return folder;
}

void remove_scratch_folder(const ScratchFolder &folder)
{
    std::error_code ignored;
    if (!folder.path.empty())
        std::filesystem::remove_all(folder.path, ignored);
}

bool write_whole_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    return (bool)out;
}

std::string read_whole_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> list_tree(const std::string &root)
{
    std::vector<std::string> names;
    std::error_code error;
    // An error ends the walk, keeping names already found; a missing root gives an empty list.
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        names.push_back(std::filesystem::relative(it->path(), root).string());
    // Directory iteration order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}
