/*
 * Opens web addresses through a separate opener process and runs the rating prompt as printed
 * text. An address is checked, then handed to the injected spawner or to posix_spawnp; in the
 * second case the child's pid is kept until ReapChildren collects it. The prompt's state is three
 * flags: m_canAsk outlives the process through the rating file, while the other two belong to this
 * session.
 */
#include "platform/desktop/DesktopWebLinks.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/Log.h"
#include "platform/storage/StorageFiles.h"

// POSIX leaves this declaration to the program. SpawnDetached passes it on so that the opener gets
// this process's environment.
extern char** environ;

namespace {

constexpr const char* kLabel = "web links";
constexpr const char* kOpener = "xdg-open";

// The prefix must be given in lower case, because only s is folded. Folding covers A to Z alone
// and does not depend on the locale.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The address as a log can show it: control bytes as "?", long ones cut.
std::string Printable(const std::string& url) {
    std::string out;
    for (unsigned char c : url.substr(0, 200)) out.push_back(c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c));
    if (url.size() > 200) out += "...";
    return out;
}

} // namespace

DesktopWebLinks::DesktopWebLinks(const std::filesystem::path& dataDir, Spawner spawn, Printer print)
    : m_spawn(std::move(spawn)), m_print(std::move(print)) {
    // A string_view need not end in a null byte, so the length is passed to printf.
    if (!m_print) m_print = [](std::string_view line) { std::printf("%.*s\n", static_cast<int>(line.size()), line.data()); };
    m_ratingPath = storage::FileInside(dataDir, ratingFileName);
    std::string text;
    if (!m_ratingPath.empty() && storage::ReadWholeFile(m_ratingPath, &text)) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
        if (text == "rated" || text == "never")
            m_canAsk = false;
        else
            engine::Log::Warning(std::string(kLabel) + ": " + m_ratingPath.string() +
                                 " holds no known answer; the rating prompt may ask again");
    }
}

// Collects only children that have already ended. It neither waits for a running opener nor stops
// it.
DesktopWebLinks::~DesktopWebLinks() { ReapChildren(); }

bool DesktopWebLinks::IsOpenableUrl(const std::string& url, std::string* why) {
    auto fail = [why](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (url.empty()) return fail("the address is empty");
    if (url.size() > maxUrlBytes) return fail("the address is too long");
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return fail("the address holds control characters");
    std::size_t rest;
    if (StartsWithNoCase(url, "https://"))
        rest = 8;
    else if (StartsWithNoCase(url, "http://"))
        rest = 7;
    else
        return fail("only http and https addresses are opened");
    const std::size_t hostEnd = url.find_first_of("/?#", rest);
    const std::string authority = url.substr(rest, hostEnd == std::string::npos ? std::string::npos : hostEnd - rest);
    // Anything up to the last "@" is user information, not host. From "u@h:80" the part "h:80" is
    // left and passes; from "u@:80" only ":80" is left, which names no host.
    const std::size_t at = authority.rfind('@');
    const std::string hostPort = at == std::string::npos ? authority : authority.substr(at + 1);
    if (hostPort.empty() || hostPort[0] == ':') return fail("the address names no host");
    return true;
}

bool DesktopWebLinks::OpenUrl(const std::string& url) {
    // Done first so that openers which have ended since earlier calls do not pile up as zombies.
    ReapChildren();
    std::string why;
    if (!IsOpenableUrl(url, &why)) {
        engine::Log::Warning(std::string(kLabel) + ": not opening \"" + Printable(url) + "\": " + why);
        return false;
    }
    const std::vector<std::string> argv = {kOpener, url};
    // True means only that the opener was started. Its exit status is not looked at, so a page
    // that fails to open goes unnoticed here.
    const bool started = m_spawn ? m_spawn(argv, &why) : SpawnDetached(argv, &why);
    if (!started) {
        engine::Log::Error(std::string(kLabel) + ": cannot start " + kOpener + " for \"" + Printable(url) + "\": " + why);
        return false;
    }
    return true;
}

bool DesktopWebLinks::SpawnDetached(const std::vector<std::string>& argv, std::string* why) {
    std::vector<char*> args;
    // The pointers lead into argv's strings, which must outlive the spawn call. The list has to
    // end with a null pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        // posix_spawnp returns the error number itself, so errno is not used.
        if (why) *why = std::strerror(rc);
        return false;
    }
    m_children.push_back(pid);
    return true;
}

void DesktopWebLinks::ReapChildren() {
    for (std::size_t i = 0; i < m_children.size();) {
        int status = 0;
        // WNOHANG returns 0 at once for a child still running. Asking for each pid separately
        // leaves children started elsewhere in the process alone.
        const pid_t r = waitpid(m_children[i], &status, WNOHANG);
        // ECHILD means the pid is no longer ours to wait for, so it is dropped as well. The index
        // stays put after an erase, because the next pid moves into that slot.
        if (r == m_children[i] || (r < 0 && errno == ECHILD)) {
            m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// Shows the prompt without asking whether it may; that test is in ShowRatePromptIfAllowed. A
// direct call still uses up the session's one automatic prompt.
void DesktopWebLinks::ShowRatePrompt() {
    m_showing = true;
    m_shownThisSession = true;
    m_print("rate prompt: " + m_texts.title + " | " + m_texts.message + " | [" + m_texts.rateButton + "] [" +
            m_texts.declineButton + "] [" + m_texts.remindLaterButton + "]");
}

bool DesktopWebLinks::ShowRatePromptIfAllowed() {
    // Once a session at most, and never after a final answer.
    if (!m_canAsk || m_shownThisSession) return false;
    ShowRatePrompt();
    return true;
}

void DesktopWebLinks::AnswerRatePrompt(RateAnswer answer) {
    if (!m_showing) return;
    m_showing = false;
    // "later" leaves m_canAsk true, but m_shownThisSession holds the automatic prompt back until
    // the next launch.
    if (answer == RateAnswer::later) return;
    // Set before saving, so the answer counts for this session even if the file cannot be written.
    m_canAsk = false;
    std::string why;
    if (m_ratingPath.empty() || !storage::EnsureDirectory(m_ratingPath.parent_path(), &why) ||
        !storage::WriteFileAtomically(m_ratingPath, answer == RateAnswer::rate ? "rated\n" : "never\n", &why))
        engine::Log::Error(std::string(kLabel) + ": cannot keep the rating answer in " + m_ratingPath.string() + " (" +
                           (why.empty() ? "no data dir" : why) + "); the prompt may ask again next launch");
}
