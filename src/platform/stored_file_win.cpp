// Windows variant of the stored-file services, on the standard library: on
// Windows std::filesystem::rename replaces an existing target.

#include "platform/stored_file.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace orvane::platform {

namespace fs = std::filesystem;

bool replaceFile(const std::string& path, std::string_view text, std::string& error) {
    std::error_code ec;
    const fs::file_status old = fs::symlink_status(path, ec);
    if (fs::exists(old) && !fs::is_regular_file(old) && !fs::is_symlink(old)) {
        error = "target is not a regular file";
        return false;
    }
    if (fs::is_regular_file(old) && (old.permissions() & fs::perms::owner_write) == fs::perms::none) {
        error = "target is read-only";
        return false;
    }
    static std::atomic<unsigned> counter{0};
    const fs::path target(path);
    fs::path temp;
    for (int attempt = 0;; ++attempt) {
        temp = target.parent_path() /
               ("." + target.filename().string() + ".tmp" + std::to_string(counter.fetch_add(1)));
        if (!fs::exists(fs::symlink_status(temp, ec))) break;
        if (attempt == 100) {
            error = "cannot create temporary file: no free name";
            return false;
        }
    }
    bool ok = false;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot create temporary file";
            return false;
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        ok = static_cast<bool>(out);
        out.close();
        ok = ok && !out.fail();
        if (!ok) error = "write failed";
    }
    if (ok) {
        fs::rename(temp, target, ec);
        if (ec) {
            error = "rename failed: " + ec.message();
            ok = false;
        }
    }
    if (!ok) fs::remove(temp, ec);
    return ok;
}

ReadStatus readRegularFile(const std::string& path, std::string& out, std::string& error, LinkRule links) {
    std::error_code ec;
    fs::file_status st = fs::symlink_status(path, ec);
    if (links == LinkRule::Follow && fs::is_symlink(st)) st = fs::status(path, ec);
    if (st.type() == fs::file_type::not_found) return ReadStatus::Missing;
    if (!fs::status_known(st)) {
        error = "cannot inspect: " + ec.message();
        return ReadStatus::Failed;
    }
    if (!fs::is_regular_file(st)) return ReadStatus::NotRegular;
    std::ifstream in(fs::path(path), std::ios::binary);
    if (!in) {
        error = "cannot open";
        return ReadStatus::Failed;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "read failed";
        return ReadStatus::Failed;
    }
    out = std::move(text);
    return ReadStatus::Ok;
}

}  // namespace orvane::platform
