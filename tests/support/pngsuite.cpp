/*
 * Gives the paths of the PNG files in PNGSUITE_DIR, one by name or a whole group.
 */
#include "pngsuite.h"

#include <algorithm>
#include <filesystem>

std::string pngsuite(const std::string &name)
{
    return std::string(PNGSUITE_DIR) + "/" + name;
}

std::vector<std::string> pngsuite_files(bool broken)
{
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(PNGSUITE_DIR)) {
        std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".png" && (name[0] == 'x') == broken)
            files.push_back(entry.path().string());
    }
    // Directory iteration has no set order; sorting makes each run alike.
    std::sort(files.begin(), files.end());
    return files;
}
