#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A picture to share or save: 8-bit RGB pixels, rows from the top.
struct SharePicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// What came of one share: `name` is "saved" or "failed" (the share view's own answer on a phone),
// `reason` says why it failed, `file` is where the picture went, `notice` a short text for the
// player about it (empty: nothing to say), `captionCopied` whether the caption is on the clipboard.
// The game shows its own localized words where it knows the file.
struct ShareResult {
    std::string name;
    std::string reason;
    std::string file;
    std::string notice;
    bool captionCopied = false;
    bool ok() const { return name != "failed"; }
};

// The platform's share sheet: one text and one picture handed to the share view. Every call runs
// on the main loop and never throws; a share in progress is one at a time.
class IShareSheet {
public:
    using Completion = std::function<void(const ShareResult&)>;

    virtual ~IShareSheet() = default;

    // Starts a new share with no text and no picture; false, with the reason, when no share can be
    // made now (for example, the picture folder cannot be written).
    virtual bool Create(std::string* error) = 0;
    // The caption shared with the picture.
    virtual void SetText(const std::string& text) = 0;
    // A short word for what is shared ("level1", "all", "invite"); a sheet that names files uses it.
    virtual void SetSubject(const std::string& subject) = 0;
    // Keeps a PNG-encoded copy of the picture; the caller may free its pixels afterwards.
    virtual bool AddImage(const SharePicture& picture, std::string* error) = 0;
    // False while the picture is still being prepared; the view cannot be shown yet.
    virtual bool IsReady() const = 0;
    // Shows the share view anchored at (x, y) in screen pixels; `done` is called once with the
    // result, on the main loop. Not for a sheet without a picture.
    virtual void Show(float x, float y, Completion done) = 0;
    // Saves a picture as fileName in the folder where shared pictures go (screenshots), never over
    // an existing file; false, with the reason, when it cannot.
    virtual bool SavePicture(const std::string& fileName, const SharePicture& picture, std::string* error) = 0;
    // Whether that folder already holds fileName.
    virtual bool HasPicture(const std::string& fileName) const = 0;
};
