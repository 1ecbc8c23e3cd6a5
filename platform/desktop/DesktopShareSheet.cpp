/*
 * Saves shared pictures, with their captions, as files in one folder. A share is staged in steps:
 * Create empties the staged state, the setters and AddImage fill it, and Show writes the files,
 * tries the clipboard and reports through the callback. AddImage already holds the encoded PNG, so
 * encoding errors surface there and Show deals only with files. SavePicture goes its own way with
 * a name given by the caller and leaves the staged share untouched.
 */
#include "platform/desktop/DesktopShareSheet.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "engine/core/Log.h"
#include "platform/desktop/PngEncoder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaxNumber = 100000;

// Writes bytes to a file that must not exist yet; false (the file gone again) when it cannot.
bool WriteNew(const fs::path& path, const void* data, std::size_t size, bool* existed, std::string* error) {
    if (existed) *existed = false;
    // The "x" mode makes fopen fail with EEXIST when the file is there. Checking and creating are
    // thus one step, and two processes cannot both claim a name.
    std::FILE* f = std::fopen(path.c_str(), "wbx");
    if (!f) {
        if (errno == EEXIST && existed) *existed = true;
        if (error) *error = "cannot create '" + path.string() + "': " + std::strerror(errno);
        return false;
    }
    const bool ok = std::fwrite(data, 1, size, f) == size;
    // Saved now because fclose may change errno before the message is built.
    const int writeErrno = errno;
    // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed) {
        if (error) *error = "cannot write '" + path.string() + "': " + std::strerror(ok ? errno : writeErrno);
        std::error_code ec;
        fs::remove(path, ec);
        return false;
    }
    return true;
}

std::string LocalDate(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    // tm_year counts from 1900 and tm_mon from 0, so 124 prints as 2024 and month 0 as 01.
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

} // namespace

DesktopShareSheet::DesktopShareSheet(fs::path folder, Clipboard clipboard, Clock clock)
    : m_folder(std::move(folder)), m_clipboard(std::move(clipboard)), m_clock(std::move(clock)) {
    if (!m_clock) m_clock = [] { return std::time(nullptr); };
}

std::string DesktopShareSheet::SafeSubject(const std::string& subject) {
    std::string s;
    for (char c : subject) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        // Works byte by byte, so a two-byte UTF-8 letter turns into two dashes. The result stops
        // at 40 characters.
        s += keep ? c : '-';
        if (s.size() >= 40) break;
    }
    return s.empty() ? "picture" : s;
}

bool DesktopShareSheet::IsPlainFileName(const std::string& name) {
    // Refusing a leading dot rules out ".", ".." and hidden names in one test.
    if (name.empty() || name.size() > 255 || name[0] == '.') return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
    return true;
}

bool DesktopShareSheet::PrepareFolder(std::string* error) const {
    if (m_folder.empty()) {
        if (error) *error = "no picture folder is known (no home folder); pass --share-dir DIR";
        return false;
    }
    std::error_code ec;
    fs::create_directories(m_folder, ec);
    // This check decides, not the result of create_directories, whose error code is overwritten
    // here. A plain file in the folder's place fails too.
    if (!fs::is_directory(m_folder, ec)) {
        if (error)
            *error = "the picture folder '" + m_folder.string() + "' cannot be made" + (ec ? ": " + ec.message() : "");
        return false;
    }
    // Adding a file to a folder takes both write and search permission on it.
    if (::access(m_folder.c_str(), W_OK | X_OK) != 0) {
        if (error) *error = "the picture folder '" + m_folder.string() + "' cannot be written: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool DesktopShareSheet::Create(std::string* error) {
    m_text.clear();
    m_subject.clear();
    m_png.clear();
    return PrepareFolder(error);
}

bool DesktopShareSheet::AddImage(const SharePicture& picture, std::string* error) {
    std::string why;
    // EncodePng empties its output first, so a failed call also drops a picture attached earlier.
    if (!EncodePng(picture, m_png, &why)) {
        if (error) *error = "the picture cannot be encoded: " + why;
        return false;
    }
    return true;
}

ShareResult DesktopShareSheet::Write() {
    ShareResult r;
    r.name = "failed";
    std::string why;
    if (m_png.empty()) {
        r.reason = "no picture was attached";
        return r;
    }
    if (!PrepareFolder(&why)) {
        r.reason = why;
        return r;
    }
    const std::string stem = "vorlen-" + SafeSubject(m_subject) + "-" + LocalDate(m_clock()) + "-";
    // Looks for the first number whose .png and .txt names are both free. If 1 has both files and
    // 2 has only a .txt, the pair is saved as 3.
    for (int n = 1; n <= kMaxNumber; ++n) {
        const std::string base = stem + std::to_string(n);
        const fs::path png = m_folder / (base + ".png"), txt = m_folder / (base + ".txt");
        std::error_code ec;
        if (fs::exists(txt, ec)) continue;
        bool existed = false;
        if (!WriteNew(png, m_png.data(), m_png.size(), &existed, &why)) {
            if (existed) continue;
            r.reason = why;
            return r;
        }
        if (!WriteNew(txt, m_text.data(), m_text.size(), &existed, &why)) {
            // The caption's name was taken after the check above, or the write failed. The picture
            // is removed so that it does not stay behind without its caption.
            fs::remove(png, ec);
            if (existed) continue;
            r.reason = why;
            return r;
        }
        r.name = "saved";
        r.file = png.string();
        r.notice = "Saved " + png.filename().string();
        return r;
    }
    r.reason = "every name from " + stem + "1 to " + std::to_string(kMaxNumber) + " is taken";
    return r;
}

void DesktopShareSheet::Show(float, float, Completion done) {
    ShareResult r = Write();
    // Dropped on success and failure alike, so another Show needs a new AddImage. Text and subject
    // stay until Create.
    m_png.clear();
    if (r.ok()) {
        engine::Log::Info("share: saved " + r.file);
        if (m_clipboard && m_clipboard(m_text)) {
            r.captionCopied = true;
            r.notice += " (caption copied)";
        }
    } else {
        engine::Log::Warning("share: not saved: " + r.reason);
    }
    // Runs before Show returns, on the caller's thread, so the callback must not count on later
    // code in the caller having run.
    if (done) done(r);
}

bool DesktopShareSheet::SavePicture(const std::string& fileName, const SharePicture& picture, std::string* error) {
    if (!IsPlainFileName(fileName)) {
        if (error) *error = "'" + fileName + "' is not a plain file name";
        return false;
    }
    if (!PrepareFolder(error)) return false;
    std::vector<std::uint8_t> png;
    std::string why;
    if (!EncodePng(picture, png, &why)) {
        if (error) *error = "the picture cannot be encoded: " + why;
        return false;
    }
    // An existing file of that name makes this fail; it is not replaced.
    return WriteNew(m_folder / fileName, png.data(), png.size(), nullptr, error);
}

bool DesktopShareSheet::HasPicture(const std::string& fileName) const {
    std::error_code ec;
    return IsPlainFileName(fileName) && !m_folder.empty() && fs::exists(m_folder / fileName, ec);
}
