/*
 * Gives each test a uniquely named folder under the system temp directory and removes it, with
 * everything in it, on destruction. Copying is deleted, so only one object ever removes a given
 * folder. The / operator, write and read all build paths by joining with '/', and write first
 * creates any missing parent folders.
 */
#pragma once
// A temporary folder for one test, removed with everything in it at the end.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempDir {
  public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "quelora-test-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why the buffer is passed and not a copy;
        // a failure aborts the whole test program.
        char* p = mkdtemp(tmpl.data());
        if (!p) std::abort();
        FPath = p;
    }
    ~TempDir() {
        // Every filesystem call takes this error_code, so cleanup never throws from the
        // destructor.
        std::error_code ec;
        // Restore write permission so read-only fixtures can be removed too.
        for (auto it = std::filesystem::recursive_directory_iterator(FPath, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(FPath, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Native path of the folder, without trailing '/'.
    const std::string& path() const { return FPath; }
    std::string operator/(const std::string& name) const { return FPath + "/" + name; }

    void write(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(*this / name).parent_path());
        std::ofstream(*this / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream f(*this / name, std::ios::binary);
        // A missing file gives an empty string, because the failed stream yields an empty range.
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }

  private:
    std::string FPath;
};
