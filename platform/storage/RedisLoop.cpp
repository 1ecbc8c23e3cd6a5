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
#include <limits>
#include <mutex>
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
    Clock::time_point nextCatchUp{};
    Clock::time_point retryAt{};  // after a refused commit

    Exchange& x() { return *client.exchange; }
    const std::string& Describe() const { return describe; }
    std::string describe;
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
        for (auto& [_, s] : sessions) {
            s->subscribed = false;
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

    // Lets go of the stores that are closing, once their last commits had their chance.
    void LetGoOfClosing() {
        std::vector<Session*> closing;
        for (auto& [_, s] : sessions)
            if (s->stopping) closing.push_back(s.get());
        for (Session* s : closing) Remove(*s);
    }

    // Runs a loaded script again as text, after a server restart forgot it.
    Reply EvalText(const char* text, const Session& s, const std::vector<std::string>& args) {
        std::vector<std::string> c = {"EVAL", text, std::to_string(s.keys.size())};
        c.insert(c.end(), s.keys.begin(), s.keys.end());
        c.insert(c.end(), args.begin(), args.end());
        return Command(cmd, c);
    }

    // Sends one script for each of `batch` in one round trip and reads the replies in order.
    // Empty replies on a lost connection.
    std::vector<Reply> Pipeline(const std::string& sha, const char* text, const std::vector<Session*>& batch,
                                const std::vector<std::vector<std::string>>& args, bool* lost) {
        std::vector<Reply> replies;
        *lost = false;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            std::vector<std::string> c = {"EVALSHA", sha, std::to_string(batch[i]->keys.size())};
            c.insert(c.end(), batch[i]->keys.begin(), batch[i]->keys.end());
            c.insert(c.end(), args[i].begin(), args[i].end());
            Argv a(c);
            if (redisAppendCommandArgv(cmd, a.count(), a.ptr.data(), a.len.data()) != REDIS_OK) {
                *lost = true;
                return replies;
            }
        }
        for (std::size_t i = 0; i < batch.size(); ++i) {
            void* reply = nullptr;
            if (redisGetReply(cmd, &reply) != REDIS_OK) {
                *lost = true;
                return replies;
            }
            replies.emplace_back(static_cast<redisReply*>(reply));
        }
        for (std::size_t i = 0; i < batch.size(); ++i)
            if (IsNoScript(replies[i].get())) {
                replies[i] = EvalText(text, *batch[i], args[i]);
                if (!replies[i]) {
                    *lost = true;
                    return replies;
                }
            }
        return replies;
    }

    void Lost() {
        const std::string why = cmd ? cmd->errstr : "no connection";
        ProblemAll("lost", [why](const Session& s) {
            return std::string(kLabel) + ": lost " + s.Describe() + " (" + why + "); changes are kept and sent when it answers";
        });
    }

    // Every store's next commit, all in one round trip, until no store has one left.
    bool SendCommits() {
        for (;;) {
            const auto now = Clock::now();
            std::vector<Session*> batch;
            std::vector<Commit> commits;
            for (auto& [x, s] : sessions) {
                if (!s->hasCommits || (now < s->retryAt && !s->stopping)) continue;
                std::lock_guard lock(x->mutex);
                if (x->outbox.empty()) {
                    s->hasCommits = false;
                    continue;
                }
                batch.push_back(s.get());
                commits.push_back(x->outbox.front());
            }
            if (batch.empty()) return true;
            std::vector<std::vector<std::string>> args;
            for (std::size_t i = 0; i < batch.size(); ++i) {
                std::vector<std::string> a = {batch[i]->client.writer,
                                              std::to_string(commits[i].seq),
                                              std::to_string(CloudLimits::maxKeys),
                                              std::to_string(CloudLimits::maxTotalBytes),
                                              batch[i]->channel,
                                              NewCloudId()};
                for (const Write& w : commits[i].writes) {
                    a.push_back(w.key);
                    a.push_back(w.encoded);
                    a.push_back(std::to_string(w.seen));
                }
                args.push_back(std::move(a));
            }
            bool lost = false;
            std::vector<Reply> replies = Pipeline(commitSha, redisscripts::commit, batch, args, &lost);
            if (lost) {
                Lost();
                return false;
            }
            for (std::size_t i = 0; i < batch.size(); ++i) Acknowledge(*batch[i], commits[i], replies[i].get());
        }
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
        // The commit right after what was read leaves no gap: nothing to catch up for it.
        if (ReplyText(r->element[0]) == "ok" && a.version == s.lastSeen + 1 && s.loaded) s.lastSeen = a.version;
        a.cloudId = ReplyText(r->element[2]);
        a.status = ReplyText(r->element[0]);
        a.why = ReplyText(r->element[3]);
        const std::size_t refused = static_cast<std::size_t>(std::max<long long>(0, ParseVersion(ReplyText(r->element[4]))));
        for (std::size_t i = 5; i + 1 < r->elements; i += 2)
            (i < 5 + 2 * refused ? a.refused : a.kept).emplace_back(ReplyText(r->element[i]), ReplyText(r->element[i + 1]));
        for (const Write& w : c.writes) a.keys.push_back(w.key);
        {
            std::lock_guard lock(s.x().mutex);
            if (!s.x().outbox.empty() && s.x().outbox.front().seq == c.seq) s.x().outbox.pop_front();
        }
        if (s.client.onCommitted)
            s.client.onCommitted(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - c.queued));
        s.x().Post(std::move(a));
    }

    // Every store that is due a look at other devices' changes, in one round trip.
    bool CatchUps() {
        const auto now = Clock::now();
        std::vector<Session*> batch;
        std::vector<std::vector<std::string>> args;
        for (auto& [_, s] : sessions) {
            if (!s->subscribed || s->stopping || (!s->catchUpNow && now < s->nextCatchUp)) continue;
            s->catchUpNow = false;
            s->nextCatchUp = now + s->client.catchUpInterval;
            batch.push_back(s.get());
            args.push_back({std::to_string(s->loaded ? s->lastSeen : 0), NewCloudId()});
        }
        if (batch.empty()) return true;
        bool lost = false;
        std::vector<Reply> replies = Pipeline(catchUpSha, redisscripts::catchUp, batch, args, &lost);
        if (lost) {
            Lost();
            return false;
        }
        for (std::size_t i = 0; i < batch.size(); ++i)
            if (!CaughtUp(*batch[i], std::move(replies[i]))) {
                Lost();
                return false;
            }
        return true;
    }

    // False on a lost connection.
    bool CaughtUp(Session& s, Reply r) {
        if (r->type != REDIS_REPLY_ARRAY || r->elements < 2) {
            Problem(s, "catchup", std::string(kLabel) + ": " + s.Describe() + " refused to list changes (" +
                                      ReplyText(r.get()) + ")");
            return true;
        }
        Result l;
        l.kind = Result::Kind::load;
        l.cloudId = ReplyText(r->element[0]);
        l.counter = ParseVersion(ReplyText(r->element[1]));
        // The server's store was made anew (a restart without its data, or a flush): read it all.
        if (s.loaded && l.cloudId != s.cloudId) {
            s.loaded = false;
            s.lastSeen = 0;
            s.catchUpNow = true;
            l.replaced = true;
            r = EvalText(redisscripts::catchUp, s, {"0", NewCloudId()});
            if (!r) return false;
            if (r->type != REDIS_REPLY_ARRAY || r->elements < 2) return true;
            l.cloudId = ReplyText(r->element[0]);
            l.counter = ParseVersion(ReplyText(r->element[1]));
        }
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
        if (s.asked > s.served) {
            s.served = s.asked;
            {
                std::lock_guard lock(s.x().mutex);
                s.x().catchUpsDone = std::max(s.x().catchUpsDone, s.served);
            }
            s.x().cv.notify_all();
        }
        return true;
    }

    // ------------------------------------------------------------------------------------------

    // The version a "message" on a change channel announces; anything else counts as news.
    static long long NotifiedVersion(const redisReply* r) {
        if (!r || r->type != REDIS_REPLY_ARRAY || r->elements != 3 || ReplyText(r->element[0]) != "message")
            return std::numeric_limits<long long>::max();
        return ParseVersion(ReplyText(r->element[2]));
    }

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
        const long long version = NotifiedVersion(r);
        // Notifications that arrived together need one catch-up, not one each, and none at all
        // when they announce only versions a store has read (its own commits).
        for (Session* s : it->second)
            if (version > s->lastSeen) s->catchUpNow = true;
    }

    // Sleeps until the server publishes a change, a store hands something over, or the next
    // catch-up or retry is due.
    void Wait() {
        const auto now = Clock::now();
        auto until = now + std::chrono::milliseconds(1000);
        if (cmd) {
            for (auto& [_, s] : sessions) {
                if (s->subscribed && !s->stopping) until = std::min(until, s->catchUpNow ? now : s->nextCatchUp);
                if (s->hasCommits) until = std::min(until, std::max(now, s->retryAt));
                if (s->stopping) until = now;
            }
        } else if (!sessions.empty()) {
            until = std::min(until + std::chrono::milliseconds(1000), nextConnect);
            for (auto& [_, s] : sessions)
                if (s->stopping) until = now;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        pollfd fds[2] = {{wake[0], POLLIN, 0}, {sub ? sub->fd : -1, POLLIN, 0}};
        const int n = ::poll(fds, sub ? 2 : 1, static_cast<int>(std::max<long long>(0, left)));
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
            if (!cmd) {
                if (!sessions.empty() && Clock::now() >= nextConnect) {
                    if (Connect()) {
                        backoff = std::chrono::milliseconds(100);
                    } else {
                        nextConnect = Clock::now() + backoff;
                        backoff = std::min(backoff * 2, std::chrono::milliseconds(2000));
                    }
                }
            }
            if (cmd && (!SendCommits() || !CatchUps())) Disconnect();
            // Closing stores had their last commits sent above, when the server answered.
            LetGoOfClosing();
            Wait();
        }
        if (cmd) SendCommits();
        std::vector<Session*> all;
        for (auto& [_, s] : sessions) all.push_back(s.get());
        for (Session* s : all) Remove(*s);
        Disconnect();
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
