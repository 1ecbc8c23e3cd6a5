/*
 * Keeps a game's cloud values in a local replica and exchanges changes with a Redis server through
 * a loop object. Changes gather in a pending map, and the end of a frame turns them into one
 * numbered commit in the shared outbox. The loop answers through the shared inbox, which this side
 * empties to apply acknowledgements and loaded rows to the replica. Both boxes and the progress
 * counters are guarded by the exchange's mutex, while the replica, key versions and in-flight
 * counts are used outside it. Change reports are queued as results are taken and handed to the
 * game only by polling.
 */
#include "platform/storage/RedisCloudStore.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "engine/core/Log.h"
#include "platform/storage/RedisExchange.h"
#include "platform/storage/RedisLoop.h"
#include "platform/storage/StorageFiles.h"

namespace {

constexpr const char* kLabel = "cloud";
using redisx::Commit;
using redisx::Result;
using redisx::Row;

// Values as the server keeps them: one letter for the kind, a colon, the value as text.
// "0:" marks a removed key, kept so that other devices learn of the removal.
std::string Encode(const std::optional<CloudValue>& v) {
    if (!v) return "0:";
    if (const double* d = std::get_if<double>(&*v)) {
        char buf[32];
        // Seventeen significant digits bring a double back exactly: 0.1 is kept as
        // "d:0.10000000000000001". The longest form, with sign, point and a three-digit exponent,
        // takes 24 characters and fits the buffer.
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
    // Two characters are the least an encoded value can have: "s:" is an empty string.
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
        // The number must use up the whole text, so "d:1.5x" is refused, and so is a NaN.
        if (end != body.c_str() + body.size() || std::isnan(d)) return std::nullopt;
        return std::optional<CloudValue>{CloudValue{d}};
    }
    case 'l': {
        long long l = 0;
        auto r = std::from_chars(first, last, l);
        // An overflow sets the error code, and trailing characters leave the pointer short of the
        // end; both refuse the text.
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

// Writes the result only on success, so a caller's default survives a failure. The whole text must
// be a number within the two limits, both included.
bool ParseInt(std::string_view s, int lo, int hi, int* out) {
    int v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty() || v < lo || v > hi) return false;
    *out = v;
    return true;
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
    // The query is cut off first, so an '@' or '/' inside it cannot be taken for part of the
    // address.
    if (auto q = rest.find('?'); q != std::string::npos) {
        query = rest.substr(q + 1);
        rest.resize(q);
    }
    RedisAddress a;
    // Splitting at the last '@' lets a password contain one: ":p@ss@host" gives the password
    // "p@ss" and the host "host". Nothing is percent-decoded.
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
        // A bare trailing slash names no database and leaves the default.
        if (!db.empty() && !ParseInt(db, 0, 1 << 20, &a.db)) return fail("the database '" + db + "' is not a number");
    }
    // Brackets set the colons of an IPv6 address apart from the one before the port: "[::1]:6380"
    // gives host "::1", and ":6380" remains to be read as the port.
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
        // A repeated player parameter overrides the earlier one, and empty pairs, as in
        // "player=a&", are passed over.
        if (pair.rfind("player=", 0) == 0) a.player = pair.substr(7);
        else if (!pair.empty()) return fail("unknown parameter '" + pair.substr(0, pair.find('=')) + "'");
    }
    if (a.player.empty()) return fail("names no player (add ?player=ID)");
    // The cast to unsigned char matters: isalnum is undefined for negative values, which plain
    // char can give for bytes above 127.
    if (a.player.size() > 64 || !std::all_of(a.player.begin(), a.player.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '.' || c == '_' || c == '-';
        }))
        return fail("the player id must be 1 to 64 of A-Z a-z 0-9 . _ -");
    return a;
}

std::string RedisAddress::Describe() const {
    // The password is left out because this text goes into log lines. It is also saved in the
    // device record as the cloud's name and compared at the next start, so a change of its form
    // would be reported as a change of account.
    const bool v6 = host.find(':') != std::string::npos;
    return "redis://" + std::string(v6 ? "[" : "") + host + (v6 ? "]" : "") + ":" + std::to_string(port) + "/" +
           std::to_string(db) + "?player=" + player;
}

// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------

RedisCloudStore::RedisCloudStore(const std::filesystem::path& dataDir, RedisAddress address)
    : RedisCloudStore(dataDir, std::move(address), Options{}) {}

RedisCloudStore::RedisCloudStore(const std::filesystem::path& dataDir, RedisAddress address, Options options)
    : m_record(kLabel, dataDir), m_address(std::move(address)), m_options(std::move(options)),
      m_shared(std::make_shared<redisx::Exchange>()) {
    if (const std::optional<storage::DeviceRecord> record = m_record.Read()) {
        m_knownDevice = true;
        m_deviceId = record->deviceId;
        m_recordCloud = record->cloud;
        m_cloudId = record->cloudId;
        m_lastSeen = record->lastSeen;
    } else {
        // A new device's id is not written here; the first load saves the record.
        m_deviceId = storage::RandomHex(8);
    }
    // The device part stays the same across starts, the second part is new for each store object.
    // Loading uses the whole text to know this run's writes and the prefix to know the device's
    // earlier ones.
    m_writer = m_deviceId + "/" + storage::RandomHex(8);
    m_loop = std::move(m_options.loop);
    // A shared loop is used only if it serves this address; otherwise this store falls back to one
    // of its own.
    if (m_loop && !m_loop->Serves(m_address)) {
        engine::Log::Error(std::string(kLabel) + ": the shared loop serves another server than " + m_address.Describe() +
                           "; this store runs its own");
        m_loop.reset();
    }
    if (!m_loop) m_loop = std::make_shared<RedisLoop>(m_address, m_options.connectTimeout, m_options.commandTimeout);
    m_loop->Attach({m_shared, m_address, m_writer, m_cloudId, m_options.catchUpInterval, m_options.onCommitted});
    // The first load is waited for, briefly, so that a reachable cloud's values are there when
    // the game reads them at start; an unreachable one is caught up with later.
    {
        std::unique_lock lock(m_shared->mutex);
        // A failed first attempt also ends the wait, so the full timeout is spent only when no
        // outcome arrives at all.
        m_shared->cv.wait_for(lock, m_options.connectTimeout + std::chrono::milliseconds(500),
                              [&] { return m_shared->loaded || m_shared->attempted; });
    }
    // Applies a load that arrived in time, so its values are in the replica before the constructor
    // returns. The reports stay queued until the first poll.
    TakeResults();
}

RedisCloudStore::~RedisCloudStore() {
    // Turns the last pending changes into a commit and waits up to the sync timeout for it,
    // without asking for other devices' changes.
    const bool sent = Send(false);
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stop = true;
    }
    m_loop->Wake(m_shared.get());
    {
        // The loop sends what is left while the server answers, then lets go.
        std::unique_lock lock(m_shared->mutex);
        // This wait has no timeout: the destructor returns only after the loop has reported that
        // it let go of the exchange.
        m_shared->cv.wait(lock, [&] { return m_shared->detached; });
    }
    m_loop.reset();
    // Acknowledgements that came during detaching are counted here, before the in-flight keys are
    // reported as lost.
    TakeResults();
    if (m_recordDirty) SaveDeviceRecord();
    if (!sent && !m_inFlight.empty())
        engine::Log::Error(std::string(kLabel) + ": " + std::to_string(m_inFlight.size()) +
                           " change(s) could not be sent to " + m_address.Describe() + " before exit and are lost");
}

void RedisCloudStore::SaveDeviceRecord() {
    m_recordDirty = false;
    m_recordSaved = std::chrono::steady_clock::now();
    m_record.Save({m_deviceId, m_address.Describe(), m_cloudId, m_lastSeen});
}

bool RedisCloudStore::Initialize() { return true; }

bool RedisCloudStore::IsConnected() const { return m_shared->connected; }

bool RedisCloudStore::HasPendingChanges() const { return !m_pending.empty() || !m_inFlight.empty(); }

// Several changes of one key within a frame leave as one write, since the pending map holds only
// the latest value. Without changes no commit is made and no number is used.
void RedisCloudStore::EndFrame() {
    if (m_pending.empty()) return;
    Commit c;
    c.seq = m_nextSeq++;
    c.queued = std::chrono::steady_clock::now();
    for (auto& [key, value] : m_pending) {
        const auto seen = m_keyVersion.find(key);
        // Each write carries the newest version of the key this device knows of, or 0 for a key it
        // has no version for.
        c.writes.push_back({key, Encode(value), seen == m_keyVersion.end() ? 0 : seen->second});
        // A count, not a flag, because later frames may send the same key again before the first
        // commit is acknowledged.
        ++m_inFlight[key];
    }
    m_pending.clear();
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->outbox.push_back(std::move(c));
    }
    m_loop->Wake(m_shared.get());
}

bool RedisCloudStore::Synchronize() { return Send(true); }

bool RedisCloudStore::Send(bool catchUp) {
    EndFrame();
    // The highest number handed out so far, so the wait below also covers commits from earlier
    // frames.
    const std::uint64_t last = m_nextSeq - 1;
    bool done = false;
    {
        std::unique_lock lock(m_shared->mutex);
        // Each request takes the next number, and the wait ends once the done counter reaches it.
        // A catch-up finished for an earlier request therefore does not satisfy this one.
        const std::uint64_t asked = catchUp ? ++m_shared->catchUpsAsked : 0;
        if (catchUp) {
            // The mutex is released around the wake-up, so the loop is never woken from here with
            // the lock held.
            lock.unlock();
            m_loop->Wake(m_shared.get());
            lock.lock();
        }
        // Other devices' changes are waited for only while the server answers: without it there
        // is nothing to wait for.
        done = m_shared->cv.wait_for(lock, m_options.syncTimeout, [&] {
            return m_shared->ackedSeq >= last && (m_shared->catchUpsDone >= asked || !m_shared->connected);
        });
        // The answer concerns this device's writes only: if they are acknowledged but the catch-up
        // timed out, it is still true.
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
    // Limits routine saves to one a second; a dirty mark left over is written by a later poll or
    // by the destructor.
    if (m_recordDirty && now - m_recordSaved >= std::chrono::seconds(1)) SaveDeviceRecord();
    m_replica.Deliver(changed);
}

void RedisCloudStore::NoteVersion(const std::string& key, long long version) {
    // A new key starts at 0 and the version only rises, so a late, older result cannot lower it.
    long long& v = m_keyVersion[key];
    v = std::max(v, version);
}

void RedisCloudStore::TakeResults() {
    std::vector<Result> results;
    {
        std::lock_guard lock(m_shared->mutex);
        // Swapping keeps the lock short: the results are worked through without holding up the
        // loop.
        results.swap(m_shared->inbox);
    }
    // A key with a local change waiting or under way keeps its local value; results for it must
    // not overwrite that newer one.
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
            // A key sent in two commits stays busy until both are acknowledged.
            for (const std::string& k : r.keys)
                if (auto it = m_inFlight.find(k); it != m_inFlight.end() && --it->second <= 0) m_inFlight.erase(it);
            std::vector<std::string> refused;
            std::unordered_set<std::string> notWritten;
            for (auto& [key, held] : r.refused) {
                auto decoded = Decode(held);
                // A refused write is undone by putting back what the cloud holds. Text that cannot
                // be decoded counts as a removed key here.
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
            // The replica changed without the game asking for it, so these keys are reported like
            // another device's change.
            m_replica.Queue(CloudChangeReason::serverChange, kept);
            // Only keys really written take the commit's version; refused and kept ones were set
            // apart above.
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
            // Versions counted by another cloud mean nothing in this one, so reading starts from
            // 0.
            if (first && m_knownDevice && r.cloudId != m_cloudId) m_lastSeen = 0;
            // The bound for news in a first load: with 40 seen before, a row of version 38 is
            // applied silently and one of 41 is reported, unless this device wrote it.
            const long long seenBefore = r.replaced ? 0 : m_lastSeen;
            if (r.replaced) m_keyVersion.clear();  // a new store numbers its versions anew
            for (Row& row : r.rows) {
                auto decoded = Decode(row.encoded);
                if (!decoded) {
                    ++damaged;
                    continue;
                }
                // A decoded row with an empty inner value is a removal: it is applied below but
                // does not count as a live key.
                if (*decoded) {
                    inCloud.insert(row.key);
                    live.push_back(row.key);
                }
                if (row.writer == m_writer) NoteVersion(row.key, row.version);
                if (row.writer == m_writer || busy(row.key)) continue;  // this process's write wins
                // The last seen version moves only after this loop, so all rows of a batch meet
                // the same bound whatever their order.
                if (!first && !r.replaced && row.version <= m_lastSeen) continue;
                // A notice of an older commit, read after this device's own newer write of the key.
                if (auto held = m_keyVersion.find(row.key); held != m_keyVersion.end() && row.version < held->second)
                    continue;
                // Asked before applying, so that a removal of a key this device did hold is
                // reported, while one it never had is not.
                const bool existed = HasKey(row.key);
                m_replica.Apply(row.key, std::move(*decoded));
                NoteVersion(row.key, row.version);
                if (first) {
                    // Writes from this device's earlier runs share its prefix and are no news to
                    // it.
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
                // Only values the new store lacks are sent again; where it already has a live
                // value, that one stands. They go out with the next frame's commit.
                for (const auto& [key, value] : m_replica.Values())
                    if (!inCloud.count(key) && !busy(key)) m_pending[key] = value;
            }
            if (first) {
                // A first load is reported once, by what the record said: a new device gets all
                // live keys as the initial sync, a changed address gets them as an account change,
                // and a known cloud gets only the news.
                if (!m_knownDevice) m_replica.Queue(CloudChangeReason::initialSync, live);
                else if (m_recordCloud != m_address.Describe()) m_replica.Queue(CloudChangeReason::accountChange, live);
                else m_replica.Queue(CloudChangeReason::serverChange, news);
                m_started = true;
            } else {
                m_replica.Queue(CloudChangeReason::serverChange, news);
            }
            const long long before = m_lastSeen;
            // Normally the position only rises, but a replaced store counts anew, so its counter
            // is taken even when lower.
            m_lastSeen = r.replaced ? r.counter : std::max(m_lastSeen, r.counter);
            // Rows may carry versions above the counter that came with them.
            for (const Row& row : r.rows) m_lastSeen = std::max(m_lastSeen, row.version);
            const bool idChanged = m_cloudId != r.cloudId;
            m_cloudId = r.cloudId;
            // A new cloud id is saved at once, since the next start compares it. Mere progress is
            // only marked and waits for the timed save in polling.
            if (first || idChanged) SaveDeviceRecord();
            else if (m_lastSeen != before) m_recordDirty = true;
            break;
        }
        }
    }
}
