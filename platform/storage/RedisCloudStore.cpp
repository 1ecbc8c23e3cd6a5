#include "platform/storage/RedisCloudStore.h"

#include <hiredis/hiredis.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <cstdio>
#include <random>
#include <unordered_set>

#include "engine/core/Log.h"
#include "platform/storage/RedisScripts.h"
#include "platform/storage/StorageFiles.h"

namespace {

constexpr const char* kLabel = "cloud";

// Values as the server keeps them: one letter for the kind, a colon, the value as text.
// "0:" marks a removed key, kept so that other devices learn of the removal.
std::string Encode(const std::optional<CloudValue>& v) {
    if (!v) return "0:";
    if (const double* d = std::get_if<double>(&*v)) {
        char buf[32];
        const int n = std::snprintf(buf, sizeof buf, "%.17g", *d);
        return "d:" + std::string(buf, static_cast<std::size_t>(n));
    }
    if (const long long* l = std::get_if<long long>(&*v)) return "l:" + std::to_string(*l);
    if (const bool* b = std::get_if<bool>(&*v)) return *b ? "b:1" : "b:0";
    return "s:" + std::get<std::string>(*v);
}

// The value of an encoded text: empty when it is not one of ours; an empty inner optional for a
// removed key.
std::optional<std::optional<CloudValue>> Decode(const std::string& e) {
    if (e.size() < 2 || e[1] != ':') return std::nullopt;
    const std::string body = e.substr(2);
    const char* first = body.data();
    const char* last = body.data() + body.size();
    switch (e[0]) {
    case '0':
        if (!body.empty()) return std::nullopt;
        return std::optional<CloudValue>{};
    case 'd': {
        if (body.empty()) return std::nullopt;
        char* end = nullptr;
        const double d = std::strtod(body.c_str(), &end);
        if (end != body.c_str() + body.size() || std::isnan(d)) return std::nullopt;
        return std::optional<CloudValue>{CloudValue{d}};
    }
    case 'l': {
        long long l = 0;
        auto r = std::from_chars(first, last, l);
        if (r.ec != std::errc() || r.ptr != last || body.empty()) return std::nullopt;
        return std::optional<CloudValue>{CloudValue{l}};
    }
    case 'b':
        if (body != "0" && body != "1") return std::nullopt;
        return std::optional<CloudValue>{CloudValue{body == "1"}};
    case 's':
        return std::optional<CloudValue>{CloudValue{body}};
    default:
        return std::nullopt;
    }
}

bool ParseInt(std::string_view s, int lo, int hi, int* out) {
    int v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty() || v < lo || v > hi) return false;
    *out = v;
    return true;
}

long long ParseVersion(const std::string& s) {
    long long v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec == std::errc() && r.ptr == s.data() + s.size()) return v;
    // Scores may come back in exponent form.
    const double d = std::strtod(s.c_str(), nullptr);
    return std::isfinite(d) ? cloudvalue::TruncateToLong(d) : 0;
}

timeval ToTimeval(std::chrono::milliseconds ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
    return tv;
}

struct ReplyDeleter {
    void operator()(redisReply* r) const {
        if (r) freeReplyObject(r);
    }
};
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

std::string ReplyText(const redisReply* r) {
    if (!r) return {};
    if (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS || r->type == REDIS_REPLY_ERROR)
        return std::string(r->str, r->len);
    if (r->type == REDIS_REPLY_INTEGER) return std::to_string(r->integer);
    return {};
}

} // namespace

// ---------------------------------------------------------------------------------------------

std::optional<RedisAddress> RedisAddress::Parse(const std::string& url, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<RedisAddress> {
        if (error) *error = "cloud URL: " + why + " (expected redis://[:PASSWORD@]HOST[:PORT][/DB]?player=ID)";
        return std::nullopt;
    };
    const std::string scheme = "redis://";
    if (url.rfind(scheme, 0) != 0) return fail("does not start with redis://");
    std::string rest = url.substr(scheme.size());
    std::string query;
    if (auto q = rest.find('?'); q != std::string::npos) {
        query = rest.substr(q + 1);
        rest.resize(q);
    }
    RedisAddress a;
    if (auto at = rest.rfind('@'); at != std::string::npos) {
        std::string cred = rest.substr(0, at);
        rest = rest.substr(at + 1);
        // "user:password" or ":password"; the user name is not used by this server version.
        auto colon = cred.find(':');
        a.password = colon == std::string::npos ? cred : cred.substr(colon + 1);
    }
    std::string hostPort = rest;
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        hostPort = rest.substr(0, slash);
        const std::string db = rest.substr(slash + 1);
        if (!db.empty() && !ParseInt(db, 0, 1 << 20, &a.db)) return fail("the database '" + db + "' is not a number");
    }
    if (!hostPort.empty() && hostPort.front() == '[') {
        auto close = hostPort.find(']');
        if (close == std::string::npos) return fail("an IPv6 address lacks its ']'");
        a.host = hostPort.substr(1, close - 1);
        hostPort = hostPort.substr(close + 1);
        if (!hostPort.empty()) {
            if (hostPort.front() != ':') return fail("unexpected text after the address");
            if (!ParseInt(hostPort.substr(1), 1, 65535, &a.port)) return fail("the port is not 1-65535");
        }
    } else if (auto colon = hostPort.rfind(':'); colon != std::string::npos) {
        a.host = hostPort.substr(0, colon);
        if (!ParseInt(hostPort.substr(colon + 1), 1, 65535, &a.port)) return fail("the port is not 1-65535");
    } else {
        a.host = hostPort;
    }
    if (a.host.empty()) return fail("names no host");
    for (std::size_t start = 0; start < query.size();) {
        auto amp = query.find('&', start);
        const std::string pair = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        start = amp == std::string::npos ? query.size() : amp + 1;
        if (pair.rfind("player=", 0) == 0) a.player = pair.substr(7);
        else if (!pair.empty()) return fail("unknown parameter '" + pair.substr(0, pair.find('=')) + "'");
    }
    if (a.player.empty()) return fail("names no player (add ?player=ID)");
    if (a.player.size() > 64 || !std::all_of(a.player.begin(), a.player.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '.' || c == '_' || c == '-';
        }))
        return fail("the player id must be 1 to 64 of A-Z a-z 0-9 . _ -");
    return a;
}

std::string RedisAddress::Describe() const {
    const bool v6 = host.find(':') != std::string::npos;
    return "redis://" + std::string(v6 ? "[" : "") + host + (v6 ? "]" : "") + ":" + std::to_string(port) + "/" +
           std::to_string(db) + "?player=" + player;
}

// ---------------------------------------------------------------------------------------------

namespace {

struct Row {
    std::string key;
    long long version = 0;
    std::string writer;
    std::string encoded;
};

struct Write {
    std::string key;
    std::string encoded;
    long long seen = 0;  // the key's version this device last read
};

struct Commit {
    std::uint64_t seq = 0;
    std::vector<Write> writes;
    std::chrono::steady_clock::time_point queued;
};

struct Result {
    enum class Kind { log, load, ack, connection } kind = Kind::log;
    // log
    bool error = false;
    std::string text;
    // load
    bool full = false;
    bool replaced = false;  // the server's store was made anew since this device read it
    std::string cloudId;
    long long counter = 0;
    std::vector<Row> rows;
    // ack
    std::uint64_t seq = 0;
    long long version = 0;
    std::string status;  // "ok", or "dup" for a commit applied before
    std::string why;     // "keys" or "values" when writes were refused
    std::vector<std::pair<std::string, std::string>> refused;  // key, what the server holds
    std::vector<std::pair<std::string, std::string>> kept;     // dropped for a newer value held
    std::vector<std::string> keys;                            // every key of the commit
    // connection
    bool connected = false;
};

} // namespace

struct RedisCloudStore::Shared {
    std::mutex mutex;
    std::condition_variable cv;  // results arrived, or work for the worker
    std::deque<Commit> outbox;
    std::vector<Result> inbox;
    bool stop = false;
    std::uint64_t ackedSeq = 0;
    std::uint64_t catchUpsAsked = 0;  // by Synchronize
    std::uint64_t catchUpsDone = 0;
    bool loaded = false;
    bool attempted = false;  // the first connection attempt has failed
    std::atomic<bool> connected{false};
    int wake[2] = {-1, -1};

    void Post(Result r) {
        {
            std::lock_guard lock(mutex);
            if (r.kind == Result::Kind::ack) ackedSeq = std::max(ackedSeq, r.seq);
            if (r.kind == Result::Kind::load) loaded = true;
            inbox.push_back(std::move(r));
        }
        cv.notify_all();
    }
    void Log(bool error, std::string text) {
        Result r;
        r.kind = Result::Kind::log;
        r.error = error;
        r.text = std::move(text);
        Post(std::move(r));
    }
    void Wake() {
        const char b = 1;
        if (wake[1] >= 0) [[maybe_unused]] auto n = ::write(wake[1], &b, 1);
        cv.notify_all();
    }
};

namespace {

// The worker's side: two connections (commands, and one subscribed to the player's change
// channel), the scripts, and how far it has read.
class Worker {
public:
    Worker(std::shared_ptr<RedisCloudStore::Shared> shared, RedisAddress address, RedisCloudStore::Options options,
           std::string writer, std::string cloudId)
        : m_s(std::move(shared)), m_a(std::move(address)), m_o(std::move(options)), m_writer(std::move(writer)),
          m_cloudId(std::move(cloudId)), m_rng(std::hash<std::string>{}(storage::RandomHex(8))) {
        const std::string p = m_a.KeyPrefix();
        m_keys = {p + "kv", p + "ver", p + "dev", p + "meta"};
        m_channel = p + "changes";
    }
    ~Worker() { Disconnect(); }

    void Run() {
        auto backoff = std::chrono::milliseconds(100);
        while (!Stopping()) {
            if (!m_cmd && !Connect()) {
                WaitForWork(backoff);
                backoff = std::min(backoff * 2, std::chrono::milliseconds(2000));
                continue;
            }
            backoff = std::chrono::milliseconds(100);
            if (!SendCommits() || !MaybeCatchUp()) {
                Disconnect();
                continue;
            }
            WaitForChange();
        }
        // Last commits on the way out: the store waits for them in its destructor.
        if (m_cmd) SendCommits();
    }

private:
    // The id a store made anew takes; fresh every time, so that a server that lost its data
    // (or was flushed) never gets the id of the store it replaced.
    std::string NewCloudId() {
        char buf[33];
        std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(m_rng()),
                      static_cast<unsigned long long>(m_rng()));
        return buf;
    }

    bool Stopping() {
        std::lock_guard lock(m_s->mutex);
        return m_s->stop;
    }

    void WaitForWork(std::chrono::milliseconds ms) {
        std::unique_lock lock(m_s->mutex);
        m_s->cv.wait_for(lock, ms, [&] { return m_s->stop; });
    }

    void Problem(const std::string& kind, const std::string& text) {
        {
            std::lock_guard lock(m_s->mutex);
            m_s->attempted = true;
        }
        if (kind == m_lastProblem) return;  // say it once, not at every retry
        m_lastProblem = kind;
        m_s->Log(true, text);
    }

    Reply Command(redisContext* c, const std::vector<std::string>& args) {
        std::vector<const char*> argv;
        std::vector<std::size_t> lens;
        for (const auto& a : args) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        return Reply(static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lens.data())));
    }

    redisContext* Open() {
        redisContext* c = redisConnectWithTimeout(m_a.host.c_str(), m_a.port, ToTimeval(m_o.connectTimeout));
        if (!c || c->err) {
            const std::string why = c ? c->errstr : "out of memory";
            if (c) redisFree(c);
            Problem("reach:" + why, std::string(kLabel) + ": cannot reach " + m_a.Describe() + " (" + why +
                                        "); playing from this device's store and syncing when the server answers");
            return nullptr;
        }
        redisSetTimeout(c, ToTimeval(m_o.commandTimeout));
        if (!m_a.password.empty()) {
            Reply r = Command(c, {"AUTH", m_a.password});
            if (!r || r->type == REDIS_REPLY_ERROR) {
                const std::string why = r ? ReplyText(r.get()) : c->errstr;
                redisFree(c);
                Problem("auth", std::string(kLabel) + ": " + m_a.Describe() + " refused the password (" + why +
                                    "); playing from this device's store");
                return nullptr;
            }
        }
        if (m_a.db != 0) {
            Reply r = Command(c, {"SELECT", std::to_string(m_a.db)});
            if (!r || r->type == REDIS_REPLY_ERROR) {
                const std::string why = r ? ReplyText(r.get()) : c->errstr;
                redisFree(c);
                Problem("db", std::string(kLabel) + ": " + m_a.Describe() + " has no database " + std::to_string(m_a.db) +
                                  " (" + why + ")");
                return nullptr;
            }
        }
        return c;
    }

    bool Connect() {
        m_cmd = Open();
        if (!m_cmd) return false;
        m_sub = Open();
        if (!m_sub || !LoadScripts()) {
            Disconnect();
            return false;
        }
        Reply r = Command(m_sub, {"SUBSCRIBE", m_channel});
        if (!r || r->type != REDIS_REPLY_ARRAY) {
            Problem("subscribe", std::string(kLabel) + ": " + m_a.Describe() + " refused the change channel (" +
                                     (r ? ReplyText(r.get()) : std::string(m_sub->errstr)) + ")");
            Disconnect();
            return false;
        }
        if (!m_lastProblem.empty()) m_s->Log(false, std::string(kLabel) + ": connected to " + m_a.Describe());
        m_lastProblem.clear();
        m_s->connected = true;
        Result c;
        c.kind = Result::Kind::connection;
        c.connected = true;
        m_s->Post(std::move(c));
        m_catchUpNow = true;
        return true;
    }

    void Disconnect() {
        if (m_cmd) redisFree(m_cmd);
        if (m_sub) redisFree(m_sub);
        m_cmd = m_sub = nullptr;
        if (m_s->connected.exchange(false)) {
            Result c;
            c.kind = Result::Kind::connection;
            m_s->Post(std::move(c));
        }
    }

    bool LoadScripts() {
        for (auto [text, sha] : {std::pair{redisscripts::commit, &m_commitSha}, std::pair{redisscripts::catchUp, &m_catchUpSha}}) {
            Reply r = Command(m_cmd, {"SCRIPT", "LOAD", text});
            if (!r || r->type != REDIS_REPLY_STRING) {
                Problem("script", std::string(kLabel) + ": " + m_a.Describe() + " does not run scripts (" +
                                      (r ? ReplyText(r.get()) : std::string(m_cmd->errstr)) + ")");
                return false;
            }
            *sha = ReplyText(r.get());
        }
        return true;
    }

    // Runs a loaded script; loads it again after a server restart forgot it. Empty on a lost
    // connection; an error reply is returned as it is.
    Reply Eval(const char* text, const std::string& sha, const std::vector<std::string>& args) {
        std::vector<std::string> cmd = {"EVALSHA", sha, std::to_string(m_keys.size())};
        cmd.insert(cmd.end(), m_keys.begin(), m_keys.end());
        cmd.insert(cmd.end(), args.begin(), args.end());
        Reply r = Command(m_cmd, cmd);
        if (r && r->type == REDIS_REPLY_ERROR && ReplyText(r.get()).rfind("NOSCRIPT", 0) == 0) {
            cmd[0] = "EVAL";
            cmd[1] = text;
            r = Command(m_cmd, cmd);
        }
        return r;
    }

    bool SendCommits() {
        for (;;) {
            Commit c;
            {
                std::lock_guard lock(m_s->mutex);
                if (m_s->outbox.empty()) return true;
                c = m_s->outbox.front();
            }
            std::vector<std::string> args = {m_writer,
                                             std::to_string(c.seq),
                                             std::to_string(CloudLimits::maxKeys),
                                             std::to_string(CloudLimits::maxTotalBytes),
                                             m_channel,
                                             NewCloudId()};
            for (const Write& w : c.writes) {
                args.push_back(w.key);
                args.push_back(w.encoded);
                args.push_back(std::to_string(w.seen));
            }
            Reply r = Eval(redisscripts::commit, m_commitSha, args);
            if (!r) {
                Problem("lost", std::string(kLabel) + ": lost " + m_a.Describe() + " (" + std::string(m_cmd->errstr) +
                                    "); changes are kept and sent when it answers");
                return false;
            }
            if (r->type == REDIS_REPLY_ERROR || r->type != REDIS_REPLY_ARRAY || r->elements < 5) {
                // A foreign value under the player's keys: refuse it loudly and try again later.
                Problem("commit", std::string(kLabel) + ": " + m_a.Describe() + " refused a commit (" +
                                      ReplyText(r.get()) + "); changes are kept and retried");
                WaitForWork(std::chrono::milliseconds(1000));
                return true;
            }
            Result a;
            a.kind = Result::Kind::ack;
            a.seq = c.seq;
            a.version = ParseVersion(ReplyText(r->element[1]));
            // The commit right after what was read leaves no gap: nothing to catch up for it.
            if (ReplyText(r->element[0]) == "ok" && a.version == m_lastSeen + 1 && m_loaded) m_lastSeen = a.version;
            a.cloudId = ReplyText(r->element[2]);
            a.status = ReplyText(r->element[0]);
            a.why = ReplyText(r->element[3]);
            const std::size_t refused = static_cast<std::size_t>(std::max<long long>(0, ParseVersion(ReplyText(r->element[4]))));
            for (std::size_t i = 5; i + 1 < r->elements; i += 2)
                (i < 5 + 2 * refused ? a.refused : a.kept).emplace_back(ReplyText(r->element[i]), ReplyText(r->element[i + 1]));
            for (const Write& w : c.writes) a.keys.push_back(w.key);
            {
                std::lock_guard lock(m_s->mutex);
                if (!m_s->outbox.empty() && m_s->outbox.front().seq == c.seq) m_s->outbox.pop_front();
            }
            if (m_o.onCommitted)
                m_o.onCommitted(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                                      c.queued));
            m_s->Post(std::move(a));
        }
    }

    bool MaybeCatchUp() {
        std::uint64_t asked = 0;
        {
            std::lock_guard lock(m_s->mutex);
            asked = m_s->catchUpsAsked;
        }
        if (asked > m_served) m_catchUpNow = true;
        const auto now = std::chrono::steady_clock::now();
        if (!m_catchUpNow && now < m_nextCatchUp) return true;
        if (!CatchUp()) return false;
        m_served = asked;
        {
            std::lock_guard lock(m_s->mutex);
            m_s->catchUpsDone = std::max(m_s->catchUpsDone, asked);
        }
        m_s->cv.notify_all();
        return true;
    }

    bool CatchUp() {
        const auto now = std::chrono::steady_clock::now();
        m_catchUpNow = false;
        m_nextCatchUp = now + m_o.catchUpInterval;
        const bool full = !m_loaded;
        Reply r = Eval(redisscripts::catchUp, m_catchUpSha, {std::to_string(full ? 0 : m_lastSeen), NewCloudId()});
        if (!r) return false;
        if (r->type != REDIS_REPLY_ARRAY || r->elements < 2) {
            Problem("catchup", std::string(kLabel) + ": " + m_a.Describe() + " refused to list changes (" +
                                   ReplyText(r.get()) + ")");
            return true;
        }
        Result l;
        l.kind = Result::Kind::load;
        l.cloudId = ReplyText(r->element[0]);
        l.counter = ParseVersion(ReplyText(r->element[1]));
        // The server's store was made anew (a restart without its data, or a flush): read it all.
        if (m_loaded && l.cloudId != m_cloudId) {
            m_loaded = false;
            m_lastSeen = 0;
            m_catchUpNow = true;
            l.replaced = true;
            r = Eval(redisscripts::catchUp, m_catchUpSha, {"0", NewCloudId()});
            if (!r || r->type != REDIS_REPLY_ARRAY || r->elements < 2) return r != nullptr;
            l.cloudId = ReplyText(r->element[0]);
            l.counter = ParseVersion(ReplyText(r->element[1]));
        }
        l.full = !m_loaded || l.replaced;
        for (std::size_t i = 2; i + 3 < r->elements; i += 4) {
            Row row{ReplyText(r->element[i]), ParseVersion(ReplyText(r->element[i + 1])), ReplyText(r->element[i + 2]),
                    ReplyText(r->element[i + 3])};
            m_lastSeen = std::max(m_lastSeen, row.version);
            l.rows.push_back(std::move(row));
        }
        m_lastSeen = std::max(m_lastSeen, l.counter);
        m_cloudId = l.cloudId;
        m_loaded = true;
        m_s->Post(std::move(l));
        return true;
    }

    // Sleeps until the server publishes a change, the store hands over a commit, or the catch-up
    // timer runs out.
    void WaitForChange() {
        {
            std::lock_guard lock(m_s->mutex);
            if (!m_s->outbox.empty() || m_s->stop || m_s->catchUpsAsked > m_served) return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_nextCatchUp -
                                                                                std::chrono::steady_clock::now());
        pollfd fds[2] = {{m_sub->fd, POLLIN, 0}, {m_s->wake[0], POLLIN, 0}};
        const int n = ::poll(fds, 2, static_cast<int>(std::max<long long>(0, std::min<long long>(left.count(), 1000))));
        if (n <= 0) return;
        if (fds[1].revents & POLLIN) {
            char buf[64];
            [[maybe_unused]] auto got = ::read(m_s->wake[0], buf, sizeof buf);
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            void* reply = nullptr;
            if (redisGetReply(m_sub, &reply) != REDIS_OK) {
                Disconnect();
                return;
            }
            // Notifications that arrived together need one catch-up, not one each, and none at all
            // when they announce only versions this worker has read (its own commits).
            do {
                if (NotifiedVersion(static_cast<redisReply*>(reply)) > m_lastSeen) m_catchUpNow = true;
                freeReplyObject(reply);
                reply = nullptr;
            } while (redisReaderGetReply(m_sub->reader, &reply) == REDIS_OK && reply);
        }
    }

    // The version a "message" on the change channel announces; anything else counts as news.
    static long long NotifiedVersion(const redisReply* r) {
        if (!r || r->type != REDIS_REPLY_ARRAY || r->elements != 3 || ReplyText(r->element[0]) != "message")
            return std::numeric_limits<long long>::max();
        return ParseVersion(ReplyText(r->element[2]));
    }

    std::shared_ptr<RedisCloudStore::Shared> m_s;
    RedisAddress m_a;
    RedisCloudStore::Options m_o;
    std::string m_writer;
    std::string m_cloudId;
    std::mt19937_64 m_rng;
    std::vector<std::string> m_keys;
    std::string m_channel;
    std::string m_commitSha, m_catchUpSha;
    redisContext* m_cmd = nullptr;
    redisContext* m_sub = nullptr;
    std::string m_lastProblem;
    long long m_lastSeen = 0;
    std::uint64_t m_served = 0;  // catch-ups asked for by Synchronize and done
    bool m_loaded = false;
    bool m_catchUpNow = true;
    std::chrono::steady_clock::time_point m_nextCatchUp{};
};

} // namespace

// ---------------------------------------------------------------------------------------------

RedisCloudStore::RedisCloudStore(const std::filesystem::path& dataDir, RedisAddress address)
    : RedisCloudStore(dataDir, std::move(address), Options{}) {}

RedisCloudStore::RedisCloudStore(const std::filesystem::path& dataDir, RedisAddress address, Options options)
    : m_record(kLabel, dataDir), m_address(std::move(address)), m_options(std::move(options)),
      m_shared(std::make_shared<Shared>()) {
    if (const std::optional<storage::DeviceRecord> record = m_record.Read()) {
        m_knownDevice = true;
        m_deviceId = record->deviceId;
        m_recordCloud = record->cloud;
        m_cloudId = record->cloudId;
        m_lastSeen = record->lastSeen;
    } else {
        m_deviceId = storage::RandomHex(8);
    }
    m_writer = m_deviceId + "/" + storage::RandomHex(8);
    // Non-blocking, so that handing over a commit never waits on the worker.
    if (::pipe2(m_shared->wake, O_NONBLOCK | O_CLOEXEC) != 0) m_shared->wake[0] = m_shared->wake[1] = -1;
    m_worker = std::thread([s = m_shared, a = m_address, o = m_options, w = m_writer, id = m_cloudId] {
        Worker(s, a, o, w, id).Run();
    });
    // The first load is waited for, briefly, so that a reachable cloud's values are there when
    // the game reads them at start; an unreachable one is caught up with later.
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->cv.wait_for(lock, m_options.connectTimeout + std::chrono::milliseconds(500),
                              [&] { return m_shared->loaded || m_shared->attempted; });
    }
    TakeResults();
}

RedisCloudStore::~RedisCloudStore() {
    const bool sent = Send(false);
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stop = true;
    }
    m_shared->Wake();
    if (m_worker.joinable()) m_worker.join();
    TakeResults();
    if (m_recordDirty) SaveDeviceRecord();
    if (!sent && !m_inFlight.empty())
        engine::Log::Error(std::string(kLabel) + ": " + std::to_string(m_inFlight.size()) +
                           " change(s) could not be sent to " + m_address.Describe() + " before exit and are lost");
    for (int fd : m_shared->wake)
        if (fd >= 0) ::close(fd);
}

void RedisCloudStore::SaveDeviceRecord() {
    m_recordDirty = false;
    m_recordSaved = std::chrono::steady_clock::now();
    m_record.Save({m_deviceId, m_address.Describe(), m_cloudId, m_lastSeen});
}

bool RedisCloudStore::Initialize() { return true; }

bool RedisCloudStore::IsConnected() const { return m_shared->connected; }

bool RedisCloudStore::HasPendingChanges() const { return !m_pending.empty() || !m_inFlight.empty(); }











void RedisCloudStore::EndFrame() {
    if (m_pending.empty()) return;
    Commit c;
    c.seq = m_nextSeq++;
    c.queued = std::chrono::steady_clock::now();
    for (auto& [key, value] : m_pending) {
        const auto seen = m_keyVersion.find(key);
        c.writes.push_back({key, Encode(value), seen == m_keyVersion.end() ? 0 : seen->second});
        ++m_inFlight[key];
    }
    m_pending.clear();
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->outbox.push_back(std::move(c));
    }
    m_shared->Wake();
}

bool RedisCloudStore::Synchronize() { return Send(true); }

bool RedisCloudStore::Send(bool catchUp) {
    EndFrame();
    const std::uint64_t last = m_nextSeq - 1;
    bool done = false;
    {
        std::unique_lock lock(m_shared->mutex);
        const std::uint64_t asked = catchUp ? ++m_shared->catchUpsAsked : 0;
        if (catchUp) {
            lock.unlock();
            m_shared->Wake();
            lock.lock();
        }
        // Other devices' changes are waited for only while the server answers: without it there
        // is nothing to wait for.
        done = m_shared->cv.wait_for(lock, m_options.syncTimeout, [&] {
            return m_shared->ackedSeq >= last && (m_shared->catchUpsDone >= asked || !m_shared->connected);
        });
        done = m_shared->ackedSeq >= last;
    }
    TakeResults();  // reports wait for Poll, as the file store's do
    return done;
}

void RedisCloudStore::Poll() {
    TakeResults();
    // How far this device has read is worth a durable write now and then, not at every change:
    // after a crash the changes since are only reported again.
    const auto now = std::chrono::steady_clock::now();
    if (m_recordDirty && now - m_recordSaved >= std::chrono::seconds(1)) SaveDeviceRecord();
    m_replica.Deliver(changed);
}

void RedisCloudStore::NoteVersion(const std::string& key, long long version) {
    long long& v = m_keyVersion[key];
    v = std::max(v, version);
}

void RedisCloudStore::TakeResults() {
    std::vector<Result> results;
    {
        std::lock_guard lock(m_shared->mutex);
        results.swap(m_shared->inbox);
    }
    auto busy = [&](const std::string& key) { return m_pending.count(key) || m_inFlight.count(key); };
    for (Result& r : results) {
        switch (r.kind) {
        case Result::Kind::log:
            if (r.error) engine::Log::Error(r.text);
            else engine::Log::Info(r.text);
            break;
        case Result::Kind::connection:
            break;
        case Result::Kind::ack: {
            for (const std::string& k : r.keys)
                if (auto it = m_inFlight.find(k); it != m_inFlight.end() && --it->second <= 0) m_inFlight.erase(it);
            std::vector<std::string> refused;
            std::unordered_set<std::string> notWritten;
            for (auto& [key, held] : r.refused) {
                auto decoded = Decode(held);
                if (!busy(key)) m_replica.Apply(key, decoded ? *decoded : std::nullopt);
                refused.push_back(key);
                notWritten.insert(key);
            }
            for (const std::string& key : refused)
                m_replica.Refuse(key, r.why == "keys" ? "other devices' keys leave no room" : "other devices' values leave no room");
            // Another device's better value, written while this one's was on its way, stays.
            std::vector<std::string> kept;
            for (auto& [key, held] : r.kept) {
                notWritten.insert(key);
                auto decoded = Decode(held);
                if (!decoded || busy(key)) continue;
                m_replica.Apply(key, std::move(*decoded));
                NoteVersion(key, r.version);
                kept.push_back(key);
            }
            m_replica.Queue(CloudChangeReason::serverChange, kept);
            if (r.status == "ok")
                for (const std::string& key : r.keys)
                    if (!notWritten.count(key)) NoteVersion(key, r.version);
            break;
        }
        case Result::Kind::load: {
            std::vector<std::string> news;
            std::vector<std::string> live;
            std::unordered_set<std::string> inCloud;
            int damaged = 0;
            const std::string ownDevice = m_deviceId + "/";
            const bool first = !m_started;
            if (first && m_knownDevice && r.cloudId != m_cloudId) m_lastSeen = 0;
            const long long seenBefore = r.replaced ? 0 : m_lastSeen;
            if (r.replaced) m_keyVersion.clear();  // a new store numbers its versions anew
            for (Row& row : r.rows) {
                auto decoded = Decode(row.encoded);
                if (!decoded) {
                    ++damaged;
                    continue;
                }
                if (*decoded) {
                    inCloud.insert(row.key);
                    live.push_back(row.key);
                }
                if (row.writer == m_writer) NoteVersion(row.key, row.version);
                if (row.writer == m_writer || busy(row.key)) continue;  // this process's write wins
                if (!first && !r.replaced && row.version <= m_lastSeen) continue;
                const bool existed = HasKey(row.key);
                m_replica.Apply(row.key, std::move(*decoded));
                NoteVersion(row.key, row.version);
                if (first) {
                    if (row.version > seenBefore && row.writer.rfind(ownDevice, 0) != 0) news.push_back(row.key);
                } else if (existed || HasKey(row.key)) {
                    news.push_back(row.key);
                }
            }
            if (damaged > 0)
                engine::Log::Warning(std::string(kLabel) + ": " + m_address.Describe() + " holds " +
                                     std::to_string(damaged) + " value(s) that are not ours; they are ignored");
            if (r.replaced) {
                engine::Log::Error(std::string(kLabel) + ": the store of " + m_address.Describe() +
                                   " was made anew; sending this device's values again");
                for (const auto& [key, value] : m_replica.Values())
                    if (!inCloud.count(key) && !busy(key)) m_pending[key] = value;
            }
            if (first) {
                if (!m_knownDevice) m_replica.Queue(CloudChangeReason::initialSync, live);
                else if (m_recordCloud != m_address.Describe()) m_replica.Queue(CloudChangeReason::accountChange, live);
                else m_replica.Queue(CloudChangeReason::serverChange, news);
                m_started = true;
            } else {
                m_replica.Queue(CloudChangeReason::serverChange, news);
            }
            const long long before = m_lastSeen;
            m_lastSeen = r.replaced ? r.counter : std::max(m_lastSeen, r.counter);
            for (const Row& row : r.rows) m_lastSeen = std::max(m_lastSeen, row.version);
            const bool idChanged = m_cloudId != r.cloudId;
            m_cloudId = r.cloudId;
            if (first || idChanged) SaveDeviceRecord();
            else if (m_lastSeen != before) m_recordDirty = true;
            break;
        }
        }
    }
}
