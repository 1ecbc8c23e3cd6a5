#include "platform/storage/RedisLoop.h"

#include <hiredis/hiredis.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <random>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/CloudValue.h"
#include "platform/storage/RedisExchange.h"
#include "platform/storage/RedisScripts.h"
#include "platform/storage/StorageFiles.h"

namespace {

constexpr const char* kLabel = "cloud";
using Clock = std::chrono::steady_clock;
using redisx::Commit;
using redisx::Exchange;
using redisx::Result;
using redisx::Row;
using redisx::Write;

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

bool IsNoScript(const redisReply* r) {
    return r && r->type == REDIS_REPLY_ERROR && ReplyText(r).rfind("NOSCRIPT", 0) == 0;
}

// What the change channel says of a commit: its version and, for a small one, what it wrote.
struct Notice {
    long long version = 0;
    bool whole = false;  // it carries every write of the commit
    std::string cloudId;
    std::string writer;
    std::vector<std::pair<std::string, std::string>> writes;  // key, encoded value
};

// Reads "VERSION[ ID WLEN:WRITER COUNT( KLEN:KEYVLEN:VALUE)*]"; empty for anything else.
std::optional<Notice> ParseNotice(std::string_view t) {
    Notice n;
    std::size_t at = 0;
    auto number = [&](long long* out) {
        auto r = std::from_chars(t.data() + at, t.data() + t.size(), *out);
        if (r.ec != std::errc() || *out < 0) return false;
        at = static_cast<std::size_t>(r.ptr - t.data());
        return true;
    };
    auto expect = [&](char c) {
        if (at >= t.size() || t[at] != c) return false;
        ++at;
        return true;
    };
    auto counted = [&](std::string* out) {
        long long len = 0;
        if (!number(&len) || !expect(':') || static_cast<unsigned long long>(len) > t.size() - at) return false;
        out->assign(t.substr(at, static_cast<std::size_t>(len)));
        at += static_cast<std::size_t>(len);
        return true;
    };
    if (!number(&n.version) || n.version == 0) return std::nullopt;
    if (at == t.size()) return n;
    if (!expect(' ')) return std::nullopt;
    const std::size_t space = t.find(' ', at);
    if (space == std::string_view::npos || space == at) return std::nullopt;
    n.cloudId.assign(t.substr(at, space - at));
    at = space + 1;
    long long count = 0;
    if (!counted(&n.writer) || !expect(' ') || !number(&count)) return std::nullopt;
    for (long long i = 0; i < count; ++i) {
        std::string key, value;
        if (!expect(' ') || !counted(&key) || !counted(&value)) return std::nullopt;
        n.writes.emplace_back(std::move(key), std::move(value));
    }
    if (at != t.size()) return std::nullopt;
    n.whole = true;
    return n;
}

// Argument lists as hiredis takes them.
struct Argv {
    std::vector<const char*> ptr;
    std::vector<std::size_t> len;
    explicit Argv(const std::vector<std::string>& args) {
        for (const auto& a : args) {
            ptr.push_back(a.data());
            len.push_back(a.size());
        }
    }
    int count() const { return static_cast<int>(ptr.size()); }
};

// What the loop keeps of one store: how far it has read and when it looks again.
struct Session {
    RedisLoop::Client client;
    std::vector<std::string> keys;  // kv, ver, dev, meta
    std::string channel;
    std::string cloudId;
    std::string lastProblem;
    long long lastSeen = 0;
    std::uint64_t asked = 0;   // catch-ups asked for by Synchronize, as last read
    std::uint64_t served = 0;  // and done
    bool loaded = false;
    bool catchUpNow = true;
    bool subscribed = false;  // the server has confirmed the change channel
    bool stopping = false;
    bool hasCommits = false;  // its outbox may hold commits
    bool commitOut = false;   // a commit of it waits for the server's answer
    bool catchUpOut = false;  // and a catch-up
    Clock::time_point nextCatchUp{};
    Clock::time_point retryAt{};  // after a refused commit

    Exchange& x() { return *client.exchange; }
    const std::string& Describe() const { return describe; }
    std::string describe;
};

// A script call on its way: answers come back in the order the calls went out.
struct Request {
    enum class Kind { commit, catchUp } kind = Kind::commit;
    Session* session = nullptr;
    std::vector<std::string> args;
    Commit commit;            // commit
    std::uint64_t asked = 0;  // catch-up: the Synchronize calls it answers
    bool replaced = false;    // catch-up: the full read after the store was made anew
    bool asText = false;      // EVAL, for a server that forgot the script
    Clock::time_point sent;
};

} // namespace

struct RedisLoop::Impl {
    RedisAddress server;
    std::chrono::milliseconds connectTimeout, commandTimeout;

    // Handed over by stores, under `mutex`.
    std::mutex mutex;
    std::vector<Client> attaching;
    std::vector<Exchange*> ready;
    bool stop = false;
    std::atomic<bool> signalled{false};
    int wake[2] = {-1, -1};

    // The thread's own.
    std::unordered_map<Exchange*, std::unique_ptr<Session>> sessions;
    std::unordered_map<std::string, std::vector<Session*>> channels;
    redisContext* cmd = nullptr;
    std::deque<Request> inflight;  // on the command connection
    bool m_sendFailed = false;
    redisContext* sub = nullptr;
    std::string commitSha, catchUpSha;
    std::mt19937_64 rng{std::hash<std::string>{}(storage::RandomHex(8))};
    // The last reason the server could not be used, for stores that arrive meanwhile.
    std::string failKind;
    std::function<std::string(const Session&)> failText;
    Clock::time_point nextConnect{};
    std::chrono::milliseconds backoff{100};
    std::thread thread;

    // ------------------------------------------------------------------------------------------

    // The id a store made anew takes; fresh every time, so that a server that lost its data (or
    // was flushed) never gets the id of the store it replaced.
    std::string NewCloudId() {
        char buf[33];
        std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(rng()),
                      static_cast<unsigned long long>(rng()));
        return buf;
    }

    static void Problem(Session& s, const std::string& kind, const std::string& text) {
        {
            std::lock_guard lock(s.x().mutex);
            s.x().attempted = true;
        }
        if (kind == s.lastProblem) return;  // say it once, not at every retry
        s.lastProblem = kind;
        s.x().Log(true, text);
    }

    // A problem of the connection, which every store served has.
    void ProblemAll(const std::string& kind, std::function<std::string(const Session&)> text) {
        for (auto& [_, s] : sessions) Problem(*s, kind, text(*s));
        failKind = kind;
        failText = std::move(text);
    }

    static Reply Command(redisContext* c, const std::vector<std::string>& args) {
        Argv a(args);
        return Reply(static_cast<redisReply*>(redisCommandArgv(c, a.count(), a.ptr.data(), a.len.data())));
    }

    redisContext* Open() {
        redisContext* c = redisConnectWithTimeout(server.host.c_str(), server.port, ToTimeval(connectTimeout));
        if (!c || c->err) {
            const std::string why = c ? c->errstr : "out of memory";
            if (c) redisFree(c);
            ProblemAll("reach:" + why, [why](const Session& s) {
                return std::string(kLabel) + ": cannot reach " + s.Describe() + " (" + why +
                       "); playing from this device's store and syncing when the server answers";
            });
            return nullptr;
        }
        redisSetTimeout(c, ToTimeval(commandTimeout));
        if (!server.password.empty()) {
            Reply r = Command(c, {"AUTH", server.password});
            if (!r || r->type == REDIS_REPLY_ERROR) {
                const std::string why = r ? ReplyText(r.get()) : c->errstr;
                redisFree(c);
                ProblemAll("auth", [why](const Session& s) {
                    return std::string(kLabel) + ": " + s.Describe() + " refused the password (" + why +
                           "); playing from this device's store";
                });
                return nullptr;
            }
        }
        if (server.db != 0) {
            Reply r = Command(c, {"SELECT", std::to_string(server.db)});
            if (!r || r->type == REDIS_REPLY_ERROR) {
                const std::string why = r ? ReplyText(r.get()) : c->errstr;
                redisFree(c);
                ProblemAll("db", [why, db = server.db](const Session& s) {
                    return std::string(kLabel) + ": " + s.Describe() + " has no database " + std::to_string(db) + " (" +
                           why + ")";
                });
                return nullptr;
            }
        }
        return c;
    }

    bool LoadScripts() {
        for (auto [text, sha] : {std::pair{redisscripts::commit, &commitSha}, std::pair{redisscripts::catchUp, &catchUpSha}}) {
            Reply r = Command(cmd, {"SCRIPT", "LOAD", text});
            if (!r || r->type != REDIS_REPLY_STRING) {
                const std::string why = r ? ReplyText(r.get()) : std::string(cmd->errstr);
                ProblemAll("script", [why](const Session& s) {
                    return std::string(kLabel) + ": " + s.Describe() + " does not run scripts (" + why + ")";
                });
                return false;
            }
            *sha = ReplyText(r.get());
        }
        return true;
    }

    // Sends SUBSCRIBE for these channels on the subscribed connection; the confirmations come
    // back among the notifications.
    bool Subscribe(const char* verb, const std::vector<std::string>& names) {
        if (!sub || names.empty()) return true;
        std::vector<std::string> args = {verb};
        args.insert(args.end(), names.begin(), names.end());
        Argv a(args);
        if (redisAppendCommandArgv(sub, a.count(), a.ptr.data(), a.len.data()) != REDIS_OK) return false;
        for (int done = 0; !done;)
            if (redisBufferWrite(sub, &done) != REDIS_OK) return false;
        return true;
    }

    bool Connect() {
        cmd = Open();
        if (!cmd) return false;
        sub = Open();
        if (!sub || !LoadScripts()) {
            Disconnect();
            return false;
        }
        std::vector<std::string> names;
        for (auto& [name, _] : channels) names.push_back(name);
        std::string refusal;
        bool sent = Subscribe("SUBSCRIBE", names);
        for (std::size_t i = 0; sent && i < names.size(); ++i) {
            void* reply = nullptr;
            if (redisGetReply(sub, &reply) != REDIS_OK) {
                sent = false;
                break;
            }
            Reply r(static_cast<redisReply*>(reply));
            if (r->type != REDIS_REPLY_ARRAY) {
                refusal = ReplyText(r.get());
                sent = false;
            }
        }
        if (!sent) {
            if (refusal.empty()) refusal = sub->errstr;
            ProblemAll("subscribe", [refusal](const Session& s) {
                return std::string(kLabel) + ": " + s.Describe() + " refused the change channel (" + refusal + ")";
            });
            Disconnect();
            return false;
        }
        failKind.clear();
        failText = nullptr;
        for (auto& [_, s] : sessions) Connected(*s, true);
        return true;
    }

    void Connected(Session& s, bool subscribed) {
        if (!s.lastProblem.empty()) s.x().Log(false, std::string(kLabel) + ": connected to " + s.Describe());
        s.lastProblem.clear();
        s.subscribed = subscribed;
        s.catchUpNow = true;
        s.x().connected = true;
        Result c;
        c.kind = Result::Kind::connection;
        c.connected = true;
        s.x().Post(std::move(c));
    }

    void Disconnect() {
        if (cmd) redisFree(cmd);
        if (sub) redisFree(sub);
        cmd = sub = nullptr;
        inflight.clear();  // commits stay in their outboxes until answered, and go again
        for (auto& [_, s] : sessions) {
            s->subscribed = false;
            s->commitOut = s->catchUpOut = false;
            if (s->x().connected.exchange(false)) {
                Result c;
                c.kind = Result::Kind::connection;
                s->x().Post(std::move(c));
            }
        }
    }

    // ------------------------------------------------------------------------------------------

    void Add(Client client) {
        auto s = std::make_unique<Session>();
        const std::string p = client.address.KeyPrefix();
        s->keys = {p + "kv", p + "ver", p + "dev", p + "meta"};
        s->channel = p + "changes";
        s->cloudId = client.cloudId;
        s->describe = client.address.Describe();
        s->client = std::move(client);
        Session* raw = s.get();
        Exchange* key = raw->client.exchange.get();
        sessions[key] = std::move(s);
        std::vector<Session*>& on = channels[raw->channel];
        on.push_back(raw);
        if (cmd) {
            // Another store of this player may have the channel confirmed already; otherwise the
            // store catches up once the server confirms it.
            Connected(*raw, on.size() > 1 && on.front()->subscribed);
            if (on.size() == 1 && !Subscribe("SUBSCRIBE", {raw->channel})) Disconnect();
        } else if (failText) {
            Problem(*raw, failKind, failText(*raw));
        }
        raw->hasCommits = true;
    }

    void Remove(Session& s) {
        std::vector<Session*>& on = channels[s.channel];
        on.erase(std::remove(on.begin(), on.end(), &s), on.end());
        if (on.empty()) {
            if (cmd && !Subscribe("UNSUBSCRIBE", {s.channel})) Disconnect();
            channels.erase(s.channel);
        }
        std::shared_ptr<Exchange> x = s.client.exchange;
        sessions.erase(x.get());
        {
            std::lock_guard lock(x->mutex);
            x->detached = true;
        }
        x->cv.notify_all();
    }

    // Takes what the stores handed over since the last look. False once the loop is to end.
    bool TakeRequests() {
        signalled = false;
        char buf[256];
        while (wake[0] >= 0 && ::read(wake[0], buf, sizeof buf) > 0) {
        }
        std::vector<Client> arrived;
        std::vector<Exchange*> touched;
        bool ending = false;
        {
            std::lock_guard lock(mutex);
            arrived.swap(attaching);
            touched.swap(ready);
            ending = stop;
        }
        for (Client& c : arrived) Add(std::move(c));
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        for (Exchange* x : touched) {
            auto it = sessions.find(x);
            if (it == sessions.end()) continue;
            Session& s = *it->second;
            std::lock_guard lock(x->mutex);
            if (!x->outbox.empty()) s.hasCommits = true;
            if (x->catchUpsAsked > s.served) {
                s.asked = x->catchUpsAsked;
                s.catchUpNow = true;
            }
            if (x->stop) s.stopping = true;
        }
        return !ending;
    }

    // Lets go of the stores that are closing, once their last commits had their chance and
    // nothing of theirs is waiting for an answer.
    void LetGoOfClosing() {
        std::vector<Session*> closing;
        for (auto& [_, s] : sessions)
            if (s->stopping && (!cmd || (!s->hasCommits && !s->commitOut && !s->catchUpOut))) closing.push_back(s.get());
        for (Session* s : closing) Remove(*s);
    }

    // Queues one script call on the command connection; its answer comes back in order.
    bool Send(Request r) {
        std::vector<std::string> c = {r.asText ? "EVAL" : "EVALSHA"};
        const bool commit = r.kind == Request::Kind::commit;
        c.push_back(r.asText ? (commit ? redisscripts::commit : redisscripts::catchUp) : (commit ? commitSha : catchUpSha));
        c.push_back(std::to_string(r.session->keys.size()));
        c.insert(c.end(), r.session->keys.begin(), r.session->keys.end());
        c.insert(c.end(), r.args.begin(), r.args.end());
        Argv a(c);
        if (redisAppendCommandArgv(cmd, a.count(), a.ptr.data(), a.len.data()) != REDIS_OK) return false;
        r.sent = Clock::now();
        inflight.push_back(std::move(r));
        return true;
    }

    void SendCatchUp(Session& s, bool full, bool replaced) {
        Request r;
        r.kind = Request::Kind::catchUp;
        r.session = &s;
        r.args = {std::to_string(full || !s.loaded ? 0 : s.lastSeen), NewCloudId()};
        r.asked = s.asked;
        r.replaced = replaced;
        s.catchUpOut = true;
        if (!Send(std::move(r))) m_sendFailed = true;
    }

    // Sends every store's next commit and every catch-up that is due, without waiting for the
    // answers of those already on their way: one commit and one catch-up in flight per store
    // keep each store's order. False on a lost connection.
    bool Issue() {
        const auto now = Clock::now();
        m_sendFailed = false;
        for (auto& [x, sp] : sessions) {
            Session& s = *sp;
            if (s.hasCommits && !s.commitOut && (now >= s.retryAt || s.stopping)) {
                Request r;
                {
                    std::lock_guard lock(x->mutex);
                    if (x->outbox.empty()) s.hasCommits = false;
                    else r.commit = x->outbox.front();
                }
                if (s.hasCommits) {
                    r.kind = Request::Kind::commit;
                    r.session = &s;
                    r.args = {s.client.writer,
                              std::to_string(r.commit.seq),
                              std::to_string(CloudLimits::maxKeys),
                              std::to_string(CloudLimits::maxTotalBytes),
                              s.channel,
                              NewCloudId()};
                    for (const Write& w : r.commit.writes) {
                        r.args.push_back(w.key);
                        r.args.push_back(w.encoded);
                        r.args.push_back(std::to_string(w.seen));
                    }
                    s.commitOut = true;
                    if (!Send(std::move(r))) return false;
                }
            }
            if (s.subscribed && !s.stopping && !s.catchUpOut && (s.catchUpNow || now >= s.nextCatchUp)) {
                s.catchUpNow = false;
                s.nextCatchUp = now + s.client.catchUpInterval;
                SendCatchUp(s, false, false);
                if (m_sendFailed) return false;
            }
        }
        return Flush();
    }

    bool Flush() {
        for (int done = 0; !done;)
            if (redisBufferWrite(cmd, &done) != REDIS_OK) return false;
        return true;
    }

    // Takes the answers that have arrived. False on a lost connection.
    bool ReadAnswers() {
        if (redisBufferRead(cmd) != REDIS_OK) return false;
        for (;;) {
            void* reply = nullptr;
            if (redisReaderGetReply(cmd->reader, &reply) != REDIS_OK) return false;
            if (!reply) break;
            Reply r(static_cast<redisReply*>(reply));
            if (inflight.empty()) continue;  // not ours to read
            Request q = std::move(inflight.front());
            inflight.pop_front();
            if (IsNoScript(r.get())) {
                // The server restarted and forgot the script: the same call as text.
                q.asText = true;
                if (!Send(std::move(q))) return false;
                continue;
            }
            if (q.kind == Request::Kind::commit) {
                q.session->commitOut = false;
                Acknowledge(*q.session, q.commit, r.get());
            } else {
                CaughtUp(*q.session, q, r.get());
            }
            if (m_sendFailed) return false;
        }
        return Flush();
    }

    void Lost(const std::string& why) {
        ProblemAll("lost", [why](const Session& s) {
            return std::string(kLabel) + ": lost " + s.Describe() + " (" + why + "); changes are kept and sent when it answers";
        });
        Disconnect();
    }

    void Acknowledge(Session& s, const Commit& c, const redisReply* r) {
        if (r->type == REDIS_REPLY_ERROR || r->type != REDIS_REPLY_ARRAY || r->elements < 5) {
            // A foreign value under the player's keys: refuse it loudly and try again later.
            Problem(s, "commit", std::string(kLabel) + ": " + s.Describe() + " refused a commit (" + ReplyText(r) +
                                     "); changes are kept and retried");
            s.retryAt = Clock::now() + std::chrono::milliseconds(1000);
            if (s.stopping) s.hasCommits = false;  // its one last try is spent
            return;
        }
        Result a;
        a.kind = Result::Kind::ack;
        a.seq = c.seq;
        a.version = ParseVersion(ReplyText(r->element[1]));
        a.cloudId = ReplyText(r->element[2]);
        a.status = ReplyText(r->element[0]);
        a.why = ReplyText(r->element[3]);
        const std::size_t refused = static_cast<std::size_t>(std::max<long long>(0, ParseVersion(ReplyText(r->element[4]))));
        for (std::size_t i = 5; i + 1 < r->elements; i += 2)
            (i < 5 + 2 * refused ? a.refused : a.kept).emplace_back(ReplyText(r->element[i]), ReplyText(r->element[i + 1]));
        // The commit right after what was read leaves no gap: nothing to catch up for it. A
        // commit that wrote nothing took no version; the number it answers is the counter,
        // another device's commit this one has not read.
        const bool wrote = a.refused.size() + a.kept.size() < c.writes.size();
        if (a.status == "ok" && wrote && a.version == s.lastSeen + 1 && s.loaded) s.lastSeen = a.version;
        for (const Write& w : c.writes) a.keys.push_back(w.key);
        {
            std::lock_guard lock(s.x().mutex);
            if (!s.x().outbox.empty() && s.x().outbox.front().seq == c.seq) s.x().outbox.pop_front();
        }
        if (s.client.onCommitted)
            s.client.onCommitted(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - c.queued));
        s.x().Post(std::move(a));
    }

    void CaughtUp(Session& s, const Request& q, const redisReply* r) {
        s.catchUpOut = false;
        if (r->type != REDIS_REPLY_ARRAY || r->elements < 2) {
            Problem(s, "catchup", std::string(kLabel) + ": " + s.Describe() + " refused to list changes (" + ReplyText(r) + ")");
            return;
        }
        Result l;
        l.kind = Result::Kind::load;
        l.cloudId = ReplyText(r->element[0]);
        l.counter = ParseVersion(ReplyText(r->element[1]));
        // The server's store was made anew (a restart without its data, or a flush): read it all.
        if (!q.replaced && s.loaded && l.cloudId != s.cloudId) {
            s.loaded = false;
            s.lastSeen = 0;
            SendCatchUp(s, true, true);
            return;
        }
        l.replaced = q.replaced;
        l.full = !s.loaded || l.replaced;
        for (std::size_t i = 2; i + 3 < r->elements; i += 4) {
            Row row{ReplyText(r->element[i]), ParseVersion(ReplyText(r->element[i + 1])), ReplyText(r->element[i + 2]),
                    ReplyText(r->element[i + 3])};
            s.lastSeen = std::max(s.lastSeen, row.version);
            l.rows.push_back(std::move(row));
        }
        s.lastSeen = std::max(s.lastSeen, l.counter);
        s.cloudId = l.cloudId;
        s.loaded = true;
        s.x().Post(std::move(l));
        if (q.asked > s.served) {
            s.served = q.asked;
            {
                std::lock_guard lock(s.x().mutex);
                s.x().catchUpsDone = std::max(s.x().catchUpsDone, s.served);
            }
            s.x().cv.notify_all();
        }
    }

    // ------------------------------------------------------------------------------------------

    // One reply on the subscribed connection: a notification, or the confirmation of a channel.
    void Notified(const redisReply* r) {
        if (!r || r->type != REDIS_REPLY_ARRAY || r->elements < 2) {
            // An error on the channel: every store looks again.
            for (auto& [_, s] : sessions) s->catchUpNow = true;
            return;
        }
        const std::string what = ReplyText(r->element[0]);
        auto it = channels.find(ReplyText(r->element[1]));
        if (it == channels.end()) return;
        if (what == "subscribe") {
            for (Session* s : it->second)
                if (!s->subscribed) {
                    s->subscribed = true;
                    s->catchUpNow = true;
                }
            return;
        }
        if (what != "message") return;
        const std::optional<Notice> n = r->elements == 3 ? ParseNotice(ReplyText(r->element[2])) : std::nullopt;
        for (Session* s : it->second) {
            if (!n) {
                s->catchUpNow = true;  // not a notice of ours: look for yourself
                continue;
            }
            // Notifications that arrived together need one catch-up, not one each, and none at
            // all when they announce only versions a store has read (its own commits).
            if (n->version <= s->lastSeen) continue;
            // The very next version, whole: nothing can be missing, so it is read as it is. Not
            // while a commit of the store's own waits for its answer: the store would take a
            // newer value of a key it is writing for an older one and keep its own, so a
            // catch-up, answered after that commit, reads it instead.
            if (n->whole && s->loaded && !s->stopping && !s->commitOut && n->version == s->lastSeen + 1 &&
                n->cloudId == s->cloudId) {
                Result l;
                l.kind = Result::Kind::load;
                l.cloudId = s->cloudId;
                l.counter = n->version;
                for (const auto& [key, value] : n->writes) l.rows.push_back({key, n->version, n->writer, value});
                s->lastSeen = n->version;
                s->x().Post(std::move(l));
                continue;
            }
            s->catchUpNow = true;
        }
    }

    // Sleeps until an answer or a notification arrives, a store hands something over, or the
    // next catch-up or retry is due; then takes what arrived.
    void Wait() {
        const auto now = Clock::now();
        auto until = now + std::chrono::milliseconds(1000);
        if (cmd) {
            for (auto& [_, s] : sessions) {
                if (s->subscribed && !s->stopping && !s->catchUpOut) until = std::min(until, s->catchUpNow ? now : s->nextCatchUp);
                if (s->hasCommits && !s->commitOut) until = std::min(until, std::max(now, s->retryAt));
            }
            if (!inflight.empty()) until = std::min(until, inflight.front().sent + commandTimeout);
        } else if (!sessions.empty()) {
            until = std::min(until + std::chrono::milliseconds(1000), nextConnect);
            for (auto& [_, s] : sessions)
                if (s->stopping) until = now;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        pollfd fds[3] = {{wake[0], POLLIN, 0}, {sub ? sub->fd : -1, POLLIN, 0}, {cmd ? cmd->fd : -1, POLLIN, 0}};
        const int n = ::poll(fds, 3, static_cast<int>(std::max<long long>(0, left)));
        if (n > 0 && cmd && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) && !ReadAnswers()) {
            Lost(cmd->errstr[0] ? cmd->errstr : "the connection closed");
            return;
        }
        if (cmd && !inflight.empty() && Clock::now() >= inflight.front().sent + commandTimeout) {
            Lost("no answer within " + std::to_string(commandTimeout.count()) + " ms");
            return;
        }
        if (n <= 0 || !sub || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) return;
        void* reply = nullptr;
        if (redisGetReply(sub, &reply) != REDIS_OK) {
            Disconnect();
            return;
        }
        do {
            Notified(static_cast<redisReply*>(reply));
            freeReplyObject(reply);
            reply = nullptr;
        } while (redisReaderGetReply(sub->reader, &reply) == REDIS_OK && reply);
    }

    void Run() {
        while (TakeRequests()) {
            if (!cmd && !sessions.empty() && Clock::now() >= nextConnect) {
                if (Connect()) {
                    backoff = std::chrono::milliseconds(100);
                } else {
                    nextConnect = Clock::now() + backoff;
                    backoff = std::min(backoff * 2, std::chrono::milliseconds(2000));
                }
            }
            if (cmd && !Issue()) Lost(cmd->errstr[0] ? cmd->errstr : "the connection closed");
            LetGoOfClosing();
            Wait();
        }
        Disconnect();
        std::vector<Session*> all;
        for (auto& [_, s] : sessions) all.push_back(s.get());
        for (Session* s : all) Remove(*s);
    }
};

RedisLoop::RedisLoop(const RedisAddress& server, std::chrono::milliseconds connectTimeout,
                     std::chrono::milliseconds commandTimeout)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->server = server;
    m_impl->connectTimeout = connectTimeout;
    m_impl->commandTimeout = commandTimeout;
    // Non-blocking, so that handing something over never waits on the loop.
    if (::pipe2(m_impl->wake, O_NONBLOCK | O_CLOEXEC) != 0) m_impl->wake[0] = m_impl->wake[1] = -1;
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->Run(); });
}

RedisLoop::~RedisLoop() {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stop = true;
    }
    const char b = 1;
    if (m_impl->wake[1] >= 0) [[maybe_unused]] auto n = ::write(m_impl->wake[1], &b, 1);
    if (m_impl->thread.joinable()) m_impl->thread.join();
    for (int fd : m_impl->wake)
        if (fd >= 0) ::close(fd);
}

bool RedisLoop::Serves(const RedisAddress& a) const {
    const RedisAddress& s = m_impl->server;
    return a.host == s.host && a.port == s.port && a.db == s.db && a.password == s.password;
}

void RedisLoop::Attach(Client client) {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->attaching.push_back(std::move(client));
    }
    m_impl->signalled = true;
    const char b = 1;
    if (m_impl->wake[1] >= 0) [[maybe_unused]] auto n = ::write(m_impl->wake[1], &b, 1);
}

void RedisLoop::Wake(redisx::Exchange* exchange) {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->ready.push_back(exchange);
    }
    if (m_impl->signalled.exchange(true)) return;  // a wake-up is on its way already
    const char b = 1;
    if (m_impl->wake[1] >= 0) [[maybe_unused]] auto n = ::write(m_impl->wake[1], &b, 1);
}
