/*
 * Runs a typed preference store that keeps its values in one SQLite file inside a data directory.
 * Writes gather in memory, where they are readable at once, and EndFrame, Save or the destructor
 * puts them into the file. Many tests therefore write in an inner block, let the store close, and
 * open the directory again to see what lasted. Damaged files, full disks and unusable directories
 * are then set up on purpose. Where that changes the whole process, such as its user or file size
 * limit, the work runs in a child that returns its findings as one string.
 */
#include "platform/storage/SqlitePrefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>

#include "StorageTestSupport.h"

namespace {

// Pairs a setter with the matching check, both bound to the same value, so one loop can take every
// kind through the same steps.
struct TypedCase {
    const char* name;
    std::function<void(IPrefs&, const std::string&)> set;
    // Reads with a default that differs from the values in the table (12345, 7.0 or "dflt"), so a
    // missing key cannot pass for a stored one.
    std::function<void(const IPrefs&, const std::string&)> expect;
    IPrefs::Kind kind;
};

std::vector<TypedCase> TypedCases() {
    // The value is captured by copy because the returned functions outlive this call.
    auto intCase = [](const char* n, int v) {
        return TypedCase{n, [v](IPrefs& p, const std::string& k) { p.SetInt(k, v); },
                         [v](const IPrefs& p, const std::string& k) { EXPECT_EQ(p.GetInt(k, 12345), v); },
                         IPrefs::Kind::integer};
    };
    // The comparison is exact, so a third must come back as the same float, with no loss on the
    // way through the file.
    auto floatCase = [](const char* n, float v) {
        return TypedCase{n, [v](IPrefs& p, const std::string& k) { p.SetFloat(k, v); },
                         [v](const IPrefs& p, const std::string& k) { EXPECT_EQ(p.GetFloat(k, 7.0f), v); },
                         IPrefs::Kind::floating};
    };
    // Takes a std::string and not a C string, so that the case with a zero byte in the middle
    // keeps all three of its bytes.
    auto textCase = [](const char* n, std::string v) {
        return TypedCase{n, [v](IPrefs& p, const std::string& k) { p.SetString(k, v); },
                         [v](const IPrefs& p, const std::string& k) { EXPECT_EQ(p.GetString(k, "dflt"), v); },
                         IPrefs::Kind::text};
    };
    return {
        intCase("int zero", 0),
        intCase("int min", INT_MIN),
        intCase("int max", INT_MAX),
        floatCase("float third", 1.0f / 3.0f),
        floatCase("float tiny", FLT_MIN),
        floatCase("float -max", -FLT_MAX),
        floatCase("float inf", INFINITY),
        textCase("text empty", ""),
        textCase("text sql", "'); DROP TABLE prefs; --"),
        textCase("text quotes", "\"a\" 'b' `c`; ;"),
        textCase("text utf8", "ペンギン \xF0\x9F\x90\xA7"),
        textCase("text nul", std::string("a\0b", 3)),
        textCase("text long decimal", "-9223372036854775808"),
    };
}

// Keys that would break a query built from text.
const std::vector<std::string> kKeys = {
    "playerSettings_sessions", "k'; DELETE FROM prefs; --", "\"quoted\" key", "semi;colon", "", "LEVEL_01_diamonds",
};

TEST(SqlitePrefs, EveryKindRoundTripsBeforeAndAfterReopen) {
    TempDir dir;
    const auto cases = TypedCases();
    {
        SqlitePrefs prefs(dir.path);
        ASSERT_TRUE(prefs.IsPersistent());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            // There are more cases than keys, so keys are used again and the case number keeps
            // them apart: case 7 takes the second key and ends in "#7".
            const std::string key = kKeys[i % kKeys.size()] + "#" + std::to_string(i);
            SCOPED_TRACE(cases[i].name);
            cases[i].set(prefs, key);
            cases[i].expect(prefs, key);  // pending writes are visible
            EXPECT_EQ(prefs.KindOf(key), cases[i].kind);
        }
        prefs.EndFrame();
        EXPECT_FALSE(prefs.HasPendingChanges());
    }
    // The first store is closed by now, so these values come from the file and not from its
    // memory.
    SqlitePrefs reopened(dir.path);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string key = kKeys[i % kKeys.size()] + "#" + std::to_string(i);
        SCOPED_TRACE(cases[i].name);
        cases[i].expect(reopened, key);
        EXPECT_EQ(reopened.KindOf(key), cases[i].kind);
    }
}

// Unlike numbers in the cloud store, preferences are not converted between kinds: the text "12" is
// no integer, and the integer 3 is no float. A mismatch gives the caller's default, just as a
// missing key does.
TEST(SqlitePrefs, KindMismatchAndMissingReadAsDefault) {
    TempDir dir;
    SqlitePrefs prefs(dir.path);
    prefs.SetString("t", "12");
    prefs.SetInt("i", 3);
    prefs.SetFloat("f", 2.5f);
    EXPECT_EQ(prefs.GetInt("t", -1), -1);
    EXPECT_EQ(prefs.GetFloat("i", -1.0f), -1.0f);
    EXPECT_EQ(prefs.GetString("f", "x"), "x");
    EXPECT_EQ(prefs.GetInt("missing"), 0);
    EXPECT_EQ(prefs.GetFloat("missing"), 0.0f);
    EXPECT_EQ(prefs.GetString("missing"), "");
    EXPECT_FALSE(prefs.HasKey("missing"));
    EXPECT_EQ(prefs.KindOf("missing"), IPrefs::Kind::none);
    EXPECT_EQ(prefs.Keys(), (std::vector<std::string>{"f", "i", "t"}));
    // A new kind replaces the old one.
    prefs.SetFloat("t", 1.5f);
    // The key has one kind at a time, so the old text must no longer be found under it.
    EXPECT_EQ(prefs.KindOf("t"), IPrefs::Kind::floating);
    EXPECT_EQ(prefs.GetString("t", "gone"), "gone");
}

TEST(SqlitePrefs, NegativeZeroReplacesZero) {
    TempDir dir;
    {
        SqlitePrefs prefs(dir.path);
        prefs.SetFloat("z", 0.0f);
        prefs.EndFrame();
        // 0.0f == -0.0f is true, so a plain comparison with the stored value would take this for
        // an unchanged write and drop it.
        prefs.SetFloat("z", -0.0f);
        EXPECT_TRUE(prefs.HasPendingChanges());
    }
    // The default is positive, so a lost value fails here as surely as a lost sign.
    EXPECT_TRUE(std::signbit(SqlitePrefs(dir.path).GetFloat("z", 1.0f)));
}

TEST(SqlitePrefs, DeletesPersist) {
    TempDir dir;
    {
        SqlitePrefs prefs(dir.path);
        prefs.SetInt("a", 1);
        prefs.SetInt("b", 2);
        prefs.SetString("c", "3");
        prefs.EndFrame();
        // b is already in the file, so the delete has to remove a stored row and not just a
        // waiting write.
        prefs.DeleteKey("b");
        // Deleting an unknown key is allowed and must not disturb the other changes of the frame.
        prefs.DeleteKey("never-there");
        EXPECT_FALSE(prefs.HasKey("b"));
        prefs.EndFrame();
    }
    {
        SqlitePrefs prefs(dir.path);
        EXPECT_EQ(prefs.GetInt("a"), 1);
        EXPECT_FALSE(prefs.HasKey("b"));
        EXPECT_EQ(prefs.GetString("c"), "3");
        // Everything goes, and a write in the same frame survives the wipe.
        prefs.DeleteAll();
        // Must be applied after the wipe. If the two were written in the other order, this value
        // would be lost as well.
        prefs.SetInt("after", 9);
        EXPECT_FALSE(prefs.HasKey("a"));
        EXPECT_TRUE(prefs.Save());
    }
    SqlitePrefs prefs(dir.path);
    EXPECT_FALSE(prefs.HasKey("a"));
    EXPECT_FALSE(prefs.HasKey("c"));
    EXPECT_EQ(prefs.GetInt("after"), 9);
}

// Runs body in a child process; body ends with _exit, as a killed process would.
void InChildThenDie(const std::function<void()>& body) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    // Waits for the child so that the parent opens the file after it is gone. WIFEXITED turns a
    // crash into a failure, since a crash is not the ending these tests mean.
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
}

TEST(SqlitePrefs, ValuesAreDurableOnlyOnceTheirFrameEnds) {
    struct Case {
        const char* name;
        // The last thing the child does with its store before it dies, and so the one difference
        // between the cases.
        void (*frame)(SqlitePrefs&);
        bool kept;
    } cases[] = {
        {"no end of frame", [](SqlitePrefs&) {}, false},
        {"end of frame", [](SqlitePrefs& p) { p.EndFrame(); }, true},
        {"save", [](SqlitePrefs& p) { p.Save(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        {
            // Gives the file an older value of another kind, so that the lost frame can be seen to
            // leave it as it was.
            SqlitePrefs seed(dir.path);
            seed.SetInt("old", 1);
        }
        InChildThenDie([&] {
            SqlitePrefs prefs(dir.path);
            prefs.SetInt("new", 42);
            prefs.SetString("old", "replaced");
            c.frame(prefs);
            ::_exit(0);  // before the destructor could commit
        });
        SqlitePrefs after(dir.path);
        EXPECT_EQ(after.HasKey("new"), c.kept);
        EXPECT_EQ(after.GetInt("new"), c.kept ? 42 : 0);
        // Both writes of a frame share one fate: old turns into text together with new appearing,
        // or it stays the integer 1.
        EXPECT_EQ(after.KindOf("old"), c.kept ? IPrefs::Kind::text : IPrefs::Kind::integer);
    }
}

TEST(SqlitePrefs, NaNIsRefusedWithAMessage) {
    TempDir dir;
    LogCapture log;
    SqlitePrefs prefs(dir.path);
    prefs.SetFloat("f", 1.0f);
    prefs.SetFloat("f", NAN);
    // The refused value leaves the earlier one in place; the key is neither cleared nor set to
    // zero.
    EXPECT_EQ(prefs.GetFloat("f"), 1.0f);
    EXPECT_EQ(log.CountContaining("NaN"), 1);
}

// Returns the bytes of a sound database that spans several pages: 300 values of 100 bytes are
// about 30 KB.
std::string RealDatabaseBytes(const std::filesystem::path& dir) {
    {
        SqlitePrefs prefs(dir);
        for (int i = 0; i < 300; ++i) prefs.SetString("key" + std::to_string(i), std::string(100, 'a' + i % 26));
    }
    // Read after the block above has closed the store, so that all its writes are in the file.
    return ReadBytes(dir / SqlitePrefs::fileName);
}

TEST(SqlitePrefs, CorruptFileIsMovedAsideAndDefaultsUsed) {
    struct Case {
        const char* name;
        // Gets a sound database and returns a broken one. "truncated" keeps the first third, and
        // "header only" keeps the 100 bytes of the SQLite header and follows them with filler, so
        // the damage shows after the header was accepted.
        std::string (*make)(const std::string& realDb);
    } cases[] = {
        {"garbage", [](const std::string&) {
             // The bytes are computed and not random, so each run meets the same file: the first
             // is 13, the second 7932 % 251 = 151.
             std::string s;
             for (int i = 0; i < 5000; ++i) s.push_back(static_cast<char>((i * 7919 + 13) % 251));
             return s;
         }},
        {"truncated", [](const std::string& db) { return db.substr(0, db.size() / 3); }},
        {"header only", [](const std::string& db) { return db.substr(0, 100) + std::string(8000, '\x5a'); }},
        // SQLite answers "unsupported file format": damage too, not a folder that cannot be written.
        {"schema format out of range", [](const std::string& db) {
             std::string s = db;
             // The four bytes from 44 on are the header's schema format, stored big-endian. They
             // become 9, while SQLite knows 1 to 4.
             s[44] = s[45] = s[46] = 0;
             s[47] = 9;
             return s;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string real = RealDatabaseBytes(dir.path);
        // Makes sure there is enough data for the cuts to hit real pages.
        ASSERT_GT(real.size(), 8192u);
        const std::string broken = c.make(real);
        const auto file = dir / SqlitePrefs::fileName;
        WriteBytes(file, broken);

        LogCapture log;
        {
            SqlitePrefs prefs(dir.path);
            // The store must go on with a new file, not merely in memory.
            EXPECT_TRUE(prefs.IsPersistent());
            EXPECT_FALSE(prefs.HasKey("key1"));
            prefs.SetInt("fresh", 5);
        }
        EXPECT_EQ(log.CountContaining(file.string() + " is corrupt"), 1);
        const auto moved = FilesStartingWith(dir.path, "prefs.db.corrupt-");
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(ReadBytes(moved[0]), broken);  // kept as it was
        // The message names the new place of the file, so a user can find it.
        EXPECT_EQ(log.CountContaining(moved[0].string()), 1);
        SqlitePrefs again(dir.path);
        EXPECT_EQ(again.GetInt("fresh"), 5);
    }
}

TEST(SqlitePrefs, ADatabaseOfAnotherShapeIsMovedAside) {
    TempDir dir;
    const auto file = dir / SqlitePrefs::fileName;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        // A sound SQLite file with a table of the expected name but other columns. SQLite itself
        // finds no fault with it, so the store has to notice the difference.
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE prefs(name TEXT, data BLOB); INSERT INTO prefs VALUES('a', x'00')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    LogCapture log;
    {
        SqlitePrefs prefs(dir.path);
        EXPECT_TRUE(prefs.IsPersistent());
        prefs.SetInt("mine", 1);
    }
    EXPECT_EQ(log.CountContaining(file.string() + " is corrupt"), 1);
    const auto moved = FilesStartingWith(dir.path, "prefs.db.corrupt-");
    ASSERT_EQ(moved.size(), 1u);
    {
        // Its rows are kept (only its journal mode may have changed).
        sqlite3* db = nullptr;
        sqlite3_stmt* st = nullptr;
        // Opened with plain SQLite because the store does not accept this shape.
        ASSERT_EQ(sqlite3_open(moved[0].c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM prefs", -1, &st, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "a");
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    EXPECT_EQ(SqlitePrefs(dir.path).GetInt("mine"), 1);
}

TEST(SqlitePrefs, UnusableDataDirFallsBackToMemory) {
    TempDir dir;
    WriteBytes(dir / "plain-file", "x");
    // The first path is itself a file. The second lies below a file, so the directory cannot be
    // created.
    const std::filesystem::path cases[] = {dir / "plain-file", dir / "plain-file" / "below"};
    for (const auto& dataDir : cases) {
        SCOPED_TRACE(dataDir.string());
        LogCapture log;
        SqlitePrefs prefs(dataDir);
        EXPECT_FALSE(prefs.IsPersistent());
        EXPECT_EQ(log.CountContaining(dataDir.string()), 1);
        EXPECT_EQ(log.CountContaining("in memory only"), 1);
        prefs.SetInt("a", 3);
        prefs.EndFrame();
        EXPECT_EQ(prefs.GetInt("a"), 3);
        // EndFrame accepts the change silently, but Save must tell its caller that nothing was
        // written.
        EXPECT_FALSE(prefs.Save());
        // The file in the way belongs to someone else and must not be replaced or moved aside.
        EXPECT_EQ(ReadBytes(dir / "plain-file"), "x");
    }
}

TEST(SqlitePrefs, AFailedWriteKeepsTheChangesAndRetriesThem) {
    TempDir dir;
    // The signal setting and the file size limit hold for the whole process, so they are changed
    // in a child to keep other tests out of reach.
    const std::string facts = FromChild([&] {
        std::string out;
        ::signal(SIGXFSZ, SIG_IGN);  // a full disk answers with an error, not a signal
        LogCapture log;
        SqlitePrefs prefs(dir.path);
        prefs.SetInt("small", 1);
        prefs.Save();
        // Lowers the soft limit to 256 KiB and leaves the hard limit open. Without that, an
        // ordinary user could not raise the limit again further down.
        rlimit full{256 * 1024, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &full);
        // At 1 MiB the value cannot fit under the limit, so the commit at the end of this frame
        // must fail.
        prefs.SetString("big", std::string(1 << 20, 'x'));
        prefs.EndFrame();
        out += prefs.HasPendingChanges() ? "kept " : "dropped ";
        out += prefs.GetString("big").size() == (1u << 20) ? "readable " : "unreadable ";
        out += std::to_string(log.CountContaining("changes are kept and retried")) + " ";
        prefs.EndFrame();  // within the retry delay: not tried again, not logged again
        rlimit room{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &room);
        // Save tries at once, although the retry delay that held back EndFrame has not passed.
        out += prefs.Save() ? "saved " : "unsaved ";
        out += std::to_string(log.CountContaining("works again")) + " ";
        // Still full at exit: the loss is said, not hidden.
        ::setrlimit(RLIMIT_FSIZE, &full);
        {
            // This store is closed while the limit still holds, so its destructor is the last
            // chance to write, and it fails.
            SqlitePrefs last(dir.path);
            last.SetString("lost", std::string(1 << 20, 'y'));
        }
        out += std::to_string(log.CountContaining("before exit and are lost"));
        return out;
    });
    // In order: the change stayed pending and readable, one failure was logged, Save then worked
    // and said so once, and the loss at exit was logged once.
    EXPECT_EQ(facts, "kept readable 1 saved 1 1");
    SqlitePrefs after(dir.path);
    EXPECT_EQ(after.GetString("big").size(), 1u << 20);
    EXPECT_EQ(after.GetInt("small"), 1);
}

// A full disk at start-up or while running: the values stay in memory, saving reports failure
// instead of success, and once space returns everything reaches the file.
TEST(SqlitePrefs, AFullDiskIsSurvivedAndSavingResumesWhenSpaceReturns) {
    for (bool fullAtStart : {true, false}) {
        SCOPED_TRACE(fullAtStart ? "full at start" : "fills while running");
        TinyFilesystem fs;
        if (fs.path.empty()) GTEST_SKIP() << "cannot mount a small filesystem here (needs root)";
        const auto data = fs.path / "data";
        if (!fullAtStart) {
            // Leaves a database behind, so that the second case begins with stored values on a
            // disk that fills up later.
            SqlitePrefs before(data);
            before.SetInt("kept", 7);
        }
        fs.Fill();
        LogCapture log;
        {
            SqlitePrefs prefs(data);
            // With a disk full from the start there is no file to read, so the default 0 appears.
            // In the other case the stored 7 must be readable without any free space.
            EXPECT_EQ(prefs.GetInt("kept"), fullAtStart ? 0 : 7);
            for (int i = 0; i < 20; ++i) prefs.SetString("progress" + std::to_string(i), std::string(20, 'p'));
            prefs.SetInt("level", 3);
            prefs.EndFrame();
            EXPECT_FALSE(prefs.Save());
            // Tried twice because the failure must be returned to the caller both times, while the
            // message is logged once.
            EXPECT_FALSE(prefs.Save());
            EXPECT_EQ(prefs.GetInt("level"), 3);
            // Said once, not once per try.
            EXPECT_EQ(log.CountContaining("cannot"), 1);

            fs.Free();
            // Has to write all that waited, and in the first case create the database as well.
            EXPECT_TRUE(prefs.Save());
            EXPECT_TRUE(prefs.IsPersistent());
            EXPECT_EQ(log.CountContaining("works again"), 1);
            // It goes on working on so small a disk, frame after frame.
            for (int frame = 0; frame < 200; ++frame) {
                // Rewrites one key in 200 commits. If the room of earlier commits were not used
                // again, they would fill the small disk by themselves.
                prefs.SetInt("after", frame);
                EXPECT_TRUE(prefs.Save()) << frame;
            }
        }
        SqlitePrefs reread(data);
        EXPECT_EQ(reread.GetInt("level"), 3);
        EXPECT_EQ(reread.GetInt("after"), 199);
        EXPECT_EQ(reread.GetString("progress19").size(), 20u);
        EXPECT_EQ(reread.GetInt("kept"), fullAtStart ? 0 : 7);
    }
}

TEST(SqlitePrefs, StoredValuesAreStillReadWhenTheDataDirIsReadOnly) {
    TempDir dir;
    const auto data = dir / "data";
    {
        SqlitePrefs prefs(data);
        prefs.SetInt("kept", 7);
    }
    ::chmod(data.c_str(), 0555);
    ::chmod(dir.path.c_str(), 0755);
    // A child is used because the change to an ordinary user cannot be taken back. The group
    // changes first, while the process may still do so.
    const std::string facts = FromChild([&] {
        // Root writes anywhere: drop to an ordinary user to see a read-only folder.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return std::string("no setuid");
        LogCapture log;
        SqlitePrefs prefs(data);
        std::string out = prefs.IsPersistent() ? "persistent " : "memory ";
        out += std::to_string(prefs.GetInt("kept")) + " ";
        out += std::to_string(log.CountContaining("kept in memory only")) + " ";
        out += std::to_string(log.CountContaining("stored values were read")) + " ";
        prefs.SetInt("new", 1);
        prefs.EndFrame();
        out += std::to_string(prefs.GetInt("new"));
        return out;
    });
    ::chmod(data.c_str(), 0755);
    // In order: the store is not persistent, the stored 7 was read, each of the two messages came
    // once, and the new value is readable in memory.
    EXPECT_EQ(facts, "memory 7 1 1 1");
    SqlitePrefs after(data);
    EXPECT_EQ(after.GetInt("kept"), 7);
    // The child's value lived in its memory and ended with it, so the file shows just what was
    // stored before.
    EXPECT_FALSE(after.HasKey("new"));
}

} // namespace
