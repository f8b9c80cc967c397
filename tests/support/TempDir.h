#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vistrel::test {

// A fresh folder under the system temp folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

    // Writes bytes to a file below the folder (creating intermediate folders) and returns its path.
    std::filesystem::path write(std::string_view relativePath, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);

}  // namespace vistrel::test
