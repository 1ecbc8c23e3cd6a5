/*
 * Builds up one draft share and copies it into a list when it is shown. Create starts an empty
 * draft, the setters fill it, and Show records it and answers inside the call. Saved pictures go
 * to a separate list, which HasPicture searches.
 */
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/ShareSheet.h"

// Records every share for tests and completes it at once with `result`. `createError`, when set,
// refuses new shares; `ready` false keeps the view from being shown.
class FakeShareSheet : public IShareSheet {
public:
    struct Shown {
        std::string text;
        std::string subject;
        SharePicture picture;
        float x = 0, y = 0;
    };
    std::vector<Shown> shown;
    std::vector<std::pair<std::string, SharePicture>> saved;
    int creates = 0;
    std::string createError;
    bool ready = true;
    ShareResult result{"saved", "", "fake.png", ""};

    bool Create(std::string* error) override {
        ++creates;
        // The draft is cleared even when creation is then refused, so nothing from an earlier
        // share leaks into the next.
        m_text.clear();
        m_subject.clear();
        m_picture = {};
        if (createError.empty()) return true;
        if (error) *error = createError;
        return false;
    }
    void SetText(const std::string& text) override { m_text = text; }
    void SetSubject(const std::string& subject) override { m_subject = subject; }
    bool AddImage(const SharePicture& picture, std::string*) override {
        // One picture is held, so a second AddImage replaces the first.
        m_picture = picture;
        return true;
    }
    bool IsReady() const override { return ready; }
    void Show(float x, float y, Completion done) override {
        // Recorded before the callback runs, so the callback already finds this share in `shown`.
        // The draft stays as it is until the next Create.
        shown.push_back({m_text, m_subject, m_picture, x, y});
        if (done) done(result);
    }
    bool SavePicture(const std::string& fileName, const SharePicture& picture, std::string*) override {
        // Saving the same name twice keeps both entries.
        saved.emplace_back(fileName, picture);
        return true;
    }
    bool HasPicture(const std::string& fileName) const override {
        for (const auto& s : saved)
            if (s.first == fileName) return true;
        return false;
    }

private:
    std::string m_text;
    std::string m_subject;
    SharePicture m_picture;
};
