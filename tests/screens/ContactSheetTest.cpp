// Writes a contact sheet of every screen and level listed in tests/screens/screens.txt into
// <build>/screens: each picture at full size, and contact-sheet.png with all of them small, in
// list order (contact-sheet.txt names them). Labelled "screens", outside the default suite.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/Pictures.h"
#include "e2e/RunBinary.h"

namespace {

namespace fs = std::filesystem;

// One parsed line of the list. The defaults stand for words the line left out: quality -1 means no
// stored quality, which the test tells apart from 0 (high) by checking for >= 0.
struct Entry {
    std::string name;
    std::vector<std::int64_t> frames;
    std::vector<std::string> args;
    std::string script;
    bool seenIntro = false;
    int quality = -1;
    // Settings stored before the run (textsize=, colorvision=), after the first start.
    std::vector<std::pair<std::string, int>> prefs;
};

// The stored values of the words textsize=100|125|150 and colorvision=off|deuteranopia|...
const std::pair<const char*, std::pair<const char*, int>> kPrefWords[] = {
    {"textsize=100", {"playerSettings_textSize", 0}},        {"textsize=125", {"playerSettings_textSize", 1}},
    {"textsize=150", {"playerSettings_textSize", 2}},        {"colorvision=off", {"playerSettings_colorVision", 0}},
    {"colorvision=deuteranopia", {"playerSettings_colorVision", 1}}, {"colorvision=protanopia", {"playerSettings_colorVision", 2}},
    {"colorvision=tritanopia", {"playerSettings_colorVision", 3}},
};

// Cuts blanks at both ends and a carriage return at the end, so a list with CRLF line ends parses
// too. The npos check comes first because substr throws when its start lies past the end.
std::string Trim(const std::string& s) {
    const auto a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// An empty part between two separators is kept, so later fields hold their positions: "a||b" gives
// three parts. A separator at the very end adds none, and an empty string gives no parts.
std::vector<std::string> Split(const std::string& s, char by) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, by)) parts.push_back(Trim(part));
    return parts;
}

// False with the reason when a line is not an entry.
bool ParseEntry(const std::string& line, Entry& e, std::string& why) {
    // Fields are name, frames, words and script, and the last two may be left out. "menu | 60, 120
    // | quality=low" gives frames 60 and 120, quality 2 and an empty script.
    std::vector<std::string> f = Split(line, '|');
    if (f.size() < 2) return why = "needs at least a name and frames", false;
    e.name = f[0];
    for (const std::string& frame : Split(f[1], ',')) {
        try {
            // stoll throws on text that does not start with a number and on one too large for the
            // type; both end up as the reason for refusing the line.
            e.frames.push_back(std::stoll(frame));
        } catch (...) {
            return why = "'" + frame + "' is not a frame", false;
        }
    }
    // Words that match no known setting become arguments for the binary, in list order. A misspelt
    // textsize= or colorvision= value is refused instead, so it can't slip through as an argument.
    std::istringstream words(f.size() > 2 ? f[2] : "");
    for (std::string w; words >> w;) {
        if (w == "seen-intro") e.seenIntro = true;
        else if (w == "quality=high") e.quality = 0;
        else if (w == "quality=medium") e.quality = 1;
        else if (w == "quality=low") e.quality = 2;
        else if (const auto* p = std::find_if(std::begin(kPrefWords), std::end(kPrefWords), [&](const auto& k) { return w == k.first; });
                 p != std::end(kPrefWords))
            e.prefs.push_back({p->second.first, p->second.second});
        else if (w.rfind("textsize=", 0) == 0 || w.rfind("colorvision=", 0) == 0)
            return why = "'" + w + "' is no setting the list knows", false;
        else e.args.push_back(w);
    }
    // The script file takes one command per line, so "a; b;" becomes "a" and "b" on two lines and
    // blank pieces are dropped.
    if (f.size() > 3)
        for (const std::string& s : Split(f[3], ';'))
            if (!s.empty()) e.script += s + "\n";
    // A blank frames field splits into no parts, so the loop above never runs and the entry is
    // refused here.
    return !e.name.empty() && !e.frames.empty();
}

// A bad line is recorded as a test failure but doesn't stop the load, so the good entries still
// get their pictures. A file that can't be opened gives an empty list, which the caller asserts
// against.
std::vector<Entry> LoadList(const std::string& path) {
    std::vector<Entry> list;
    std::ifstream in(path);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in a failure matches the line in the
        // file.
        ++n;
        if (Trim(line).empty() || Trim(line)[0] == '#') continue;
        Entry e;
        std::string why;
        if (ParseEntry(line, e, why)) list.push_back(e);
        else ADD_FAILURE() << path << ":" << n << ": " << why;
    }
    return list;
}

// The picture shrunk by a whole factor, each pixel the mean of its block.
Picture Shrink(const Picture& p, int factor) {
    Picture s;
    // Whole division drops right and bottom pixels that don't fill a block: a width of 1000 at
    // factor 6 gives 166, leaving 4 columns unread.
    s.width = p.width / factor;
    s.height = p.height / factor;
    // Filling with 255 sets alpha to opaque; the loops below write only the three colour channels.
    s.rgba.assign(static_cast<std::size_t>(s.width) * s.height * 4, 255);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < factor; ++dy)
                    for (int dx = 0; dx < factor; ++dx)
                        sum += p.rgba[(static_cast<std::size_t>(y * factor + dy) * p.width + x * factor + dx) * 4 + c];
                s.rgba[(static_cast<std::size_t>(y) * s.width + x) * 4 + c] = static_cast<std::uint8_t>(sum / (factor * factor));
            }
    return s;
}

// Each entry runs in its own temp folder, and its small pictures are gathered in list order; the
// sheet is laid out only after the last run, when the number of rows is known.
TEST(Screens, ContactSheetOfEveryListedScreen) {
    const std::string list = std::string(VORLEN_TEST_SOURCE_DIR) + "/screens/screens.txt";
    const std::vector<Entry> entries = LoadList(list);
    ASSERT_FALSE(entries.empty()) << list;
    const fs::path out = fs::path(VORLEN_SCREENS_DIR);
    fs::create_directories(out);
    struct Shot {
        std::string label;
        Picture small;
    };
    std::vector<Shot> shots;
    for (const Entry& e : entries) {
        // mkdtemp writes the chosen name into its argument, so this must be a writable array. A
        // fresh folder per entry keeps one run's saved data out of the next.
        char buf[] = "/tmp/vorlen-screens-XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        const std::string root = buf, data = root + "/data";
        std::vector<std::string> args = e.args;
        if (e.seenIntro) {
            ASSERT_EQ(SeedSeenIntro(data, root + "/cloud"), "") << e.name;
            args.insert(args.end(), {"--cloud-dir", root + "/cloud"});
        }
        if (e.quality >= 0) {
            // The first start plays at high whatever is saved; a counted session comes first.
            ASSERT_EQ(SeedPlayedSession(data, root + "/cloud"), "") << e.name;
            // The cloud folder argument is added only if the seen-intro branch hasn't done so
            // already.
            if (!e.seenIntro) args.insert(args.end(), {"--cloud-dir", root + "/cloud"});
            ASSERT_EQ(StorePrefInt(data, "playerSettings_qualitySetting", e.quality), "") << e.name;
        }
        // Settings on their own still need a seeded data folder; when either branch above has
        // seeded it, this is skipped. The settings are stored after all seeding.
        if (!e.prefs.empty() && !e.seenIntro && e.quality < 0) {
            ASSERT_EQ(SeedSeenIntro(data, root + "/cloud"), "") << e.name;
            args.insert(args.end(), {"--cloud-dir", root + "/cloud"});
        }
        for (const auto& [key, value] : e.prefs) ASSERT_EQ(StorePrefInt(data, key, value), "") << e.name;
        args.insert(args.end(), {"--data-dir", data});
        if (!e.script.empty()) {
            // The stream is a temporary, destroyed at the end of this statement, so the script is
            // flushed and closed before the binary starts.
            std::ofstream(root + "/script.txt") << e.script;
            args.insert(args.end(), {"--script", root + "/script.txt"});
        }
        const PictureRun r = RunForPictures(args, e.frames);
        // Only an expectation, so a failed run still yields the pictures it has and the remaining
        // entries go on.
        EXPECT_TRUE(r.ok()) << e.name << ": " << r.error;
        for (std::int64_t f : e.frames) {
            const Picture& p = r.at(f);
            if (p.empty()) continue;
            const std::string label = e.name + "@" + std::to_string(f);
            SavePicture((out / (label + ".png")).string(), p);
            shots.push_back({label, Shrink(p, 6)});
        }
        fs::remove_all(root);
    }
    ASSERT_FALSE(shots.empty());
    const int columns = 6, gap = 6;
    // The first picture sets the cell size for the whole sheet. The copy below clips larger
    // pictures to it, and smaller ones leave background showing.
    const int w = shots[0].small.width, h = shots[0].small.height;
    // Rounds up, so a part-filled row gets its space: 13 pictures give (13 + 5) / 6 = 3 rows.
    const int rows = (static_cast<int>(shots.size()) + columns - 1) / columns;
    Picture sheet;
    sheet.width = columns * (w + gap) + gap;
    sheet.height = rows * (h + gap) + gap;
    sheet.rgba.assign(static_cast<std::size_t>(sheet.width) * sheet.height * 4, 255);
    // i steps over the alpha bytes and colours the three bytes before each, giving a dark grey
    // background that stays opaque.
    for (std::size_t i = 3; i < sheet.rgba.size(); i += 4) sheet.rgba[i - 3] = sheet.rgba[i - 2] = sheet.rgba[i - 1] = 24;
    std::ofstream names(out / "contact-sheet.txt");
    for (std::size_t i = 0; i < shots.size(); ++i) {
        // Picture 7 has column 1 and row 1 counted from zero, so it starts one cell plus two gaps
        // in from the left and from the top; the text file calls it row 2, column 2.
        const int cx = gap + static_cast<int>(i % columns) * (w + gap), cy = gap + static_cast<int>(i / columns) * (h + gap);
        const Picture& s = shots[i].small;
        for (int y = 0; y < std::min(h, s.height); ++y)
            std::copy_n(s.rgba.begin() + static_cast<std::ptrdiff_t>(y) * s.width * 4, std::min(w, s.width) * 4,
                        sheet.rgba.begin() + (static_cast<std::ptrdiff_t>(cy + y) * sheet.width + cx) * 4);
        names << "row " << i / columns + 1 << ", column " << i % columns + 1 << ": " << shots[i].label << "\n";
    }
    std::string why;
    ASSERT_TRUE(SavePicture((out / "contact-sheet.png").string(), sheet, &why)) << why;
    std::printf("contact sheet: %s (%zu pictures)\n", (out / "contact-sheet.png").c_str(), shots.size());
}

} // namespace
