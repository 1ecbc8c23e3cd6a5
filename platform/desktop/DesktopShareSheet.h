#pragma once
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/ShareSheet.h"

// A desktop has no share view: a shared picture is saved as "vorlen-<subject>-<date>-<n>.png" in
// the share folder, its caption beside it under the same name with ".txt", and the caption goes
// on the clipboard where a window exists. Names are claimed exclusively, so nothing is ever
// written over; n counts up from 1 per subject and day. The result's notice names the file.
class DesktopShareSheet : public IShareSheet {
public:
    // Puts a text on the system clipboard; false when it cannot.
    using Clipboard = std::function<bool(const std::string& text)>;
    // Seconds since the epoch; the picture's date is that day in local time.
    using Clock = std::function<std::time_t()>;

    // folder is made on the first share; an empty folder refuses every share with a reason.
    // clipboard null: no clipboard (headless runs).
    explicit DesktopShareSheet(std::filesystem::path folder, Clipboard clipboard = nullptr, Clock clock = nullptr);

    const std::filesystem::path& folder() const { return m_folder; }
    // "level1" stays, anything but letters, digits, "-" and "_" becomes "-", empty becomes "picture".
    static std::string SafeSubject(const std::string& subject);
    // A plain file name: no folder parts, no "." or "..", no control characters, not hidden.
    static bool IsPlainFileName(const std::string& name);

    bool Create(std::string* error) override;
    void SetText(const std::string& text) override { m_text = text; }
    void SetSubject(const std::string& subject) override { m_subject = subject; }
    bool AddImage(const SharePicture& picture, std::string* error) override;
    bool IsReady() const override { return true; }
    void Show(float x, float y, Completion done) override;
    bool SavePicture(const std::string& fileName, const SharePicture& picture, std::string* error) override;
    bool HasPicture(const std::string& fileName) const override;

private:
    // Makes the folder and checks that it takes files.
    bool PrepareFolder(std::string* error) const;
    ShareResult Write();

    std::filesystem::path m_folder;
    Clipboard m_clipboard;
    Clock m_clock;
    std::string m_text;
    std::string m_subject;
    std::vector<std::uint8_t> m_png;
};
