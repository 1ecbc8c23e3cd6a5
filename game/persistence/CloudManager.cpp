/*
 * Keeps saved values in the local preferences and, when sync is on, in a cloud store as well, and
 * settles differences between the two. Numbers, flags and times pass through three templates
 * (merging save, overwriting save, load) that a traits struct adapts to the stored kind; there the
 * larger value wins, except in an overwriting save. Texts have no larger one, so a non-empty text
 * beats the cloud's. Counters add up one share per device instead. Failures in saves and loads are
 * logged and become a fallback value. A cloud change to a level key makes GameManager reload.
 */
#include "game/persistence/CloudManager.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>

#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "engine/reflect/Registry.h"
#include "game/frame/DebugManager.h"
#include "game/frame/GameManager.h"
#include "platform/CloudStore.h"
#include "platform/Platform.h"
#include "platform/Prefs.h"

namespace {

using engine::Log;

void LogFailure(const char* op, const std::string& key, const char* what) {
    Log::Error(std::string("CloudManager: ") + op + " of \"" + key + "\" failed: " + what);
}

bool HaveLocal(const char* op, const std::string& key) {
    if (Platform::prefs) return true;
    LogFailure(op, key, "no local preferences");
    return false;
}

bool HaveCloud(const char* op, const std::string& key) {
    if (Platform::cloud) return true;
    LogFailure(op, key, "no cloud store");
    return false;
}

// Runs `body`; a thrown failure is logged and turns into `onFailure`.
template <typename R, typename F>
R Guarded(const char* op, const std::string& key, R onFailure, F&& body) {
    // Nothing is rolled back: writes that body made before it threw stay in place. Operations
    // without a result return a dummy int, because R cannot be void here.
    try {
        return body();
    } catch (const std::exception& e) {
        LogFailure(op, key, e.what());
    } catch (...) {
        LogFailure(op, key, "unknown error");
    }
    return onFailure;
}

struct Failure : std::exception {
    std::string text;
    explicit Failure(std::string t) : text(std::move(t)) {}
    const char* what() const noexcept override { return text.c_str(); }
};

// Truncates toward zero; NaN and values beyond int's range saturate instead of being undefined.
int DoubleToInt(double d) {
    // NaN would slip past both range tests below and reach the cast, which is undefined for it.
    // Worked values: 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647.
    if (std::isnan(d)) return 0;
    if (d >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (d <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(d);
}

float DoubleToFloat(double d) {
    if (d > static_cast<double>(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
    if (d < -static_cast<double>(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

void WarnLocalKind(const std::string& key, const char* wanted) {
    Log::Warning("CloudManager: local value of \"" + key + "\" is not " + wanted + "; it reads as the zero value");
}

void WarnCloudKind(const std::string& key, const char* wanted) {
    Log::Warning("CloudManager: cloud value of \"" + key + "\" is not " + wanted + "; it reads as the zero value");
}

// A number read as zero may hide a text stored under the key: that is worth a log line.
void CheckCloudNumber(const std::string& key, bool readZero, const char* wanted) {
    if (readZero && Platform::cloud->HasKey(key) && !Platform::cloud->GetString(key).empty())
        WarnCloudKind(key, wanted);
}

// A refusal is only a warning, because the callers have already put the same value in the
// preferences or just read it from there.
void CloudWrite(bool accepted, const std::string& key) {
    if (!accepted)
        Log::Warning("CloudManager: the cloud store refused the value of \"" + key + "\"; it is kept locally");
}

// One traits struct per stored number kind: how it reads and writes in each store.
struct IntKind {
    using T = int;
    static constexpr const char* name = "an integer";
    static T Local(const std::string& key) {
        auto kind = Platform::prefs->KindOf(key);
        // A missing key is normal and reads as zero silently; a value of another kind also reads
        // as zero, but with a warning. The store is used without a null check, so callers ask
        // HaveLocal first.
        if (kind == IPrefs::Kind::none) return 0;
        if (kind != IPrefs::Kind::integer) {
            WarnLocalKind(key, name);
            return 0;
        }
        return Platform::prefs->GetInt(key, 0);
    }
    static void SetLocal(const std::string& key, T v) { Platform::prefs->SetInt(key, v); }
    static T Cloud(const std::string& key) {
        double d = Platform::cloud->GetDouble(key);
        CheckCloudNumber(key, d == 0, "a number");
        return DoubleToInt(d);
    }
    static void SetCloud(const std::string& key, T v) { CloudWrite(Platform::cloud->SetDouble(key, v), key); }
};

struct FloatKind {
    using T = float;
    static constexpr const char* name = "a float";
    static T Local(const std::string& key) {
        auto kind = Platform::prefs->KindOf(key);
        if (kind == IPrefs::Kind::none) return 0;
        if (kind != IPrefs::Kind::floating) {
            WarnLocalKind(key, name);
            return 0;
        }
        return Platform::prefs->GetFloat(key, 0.0f);
    }
    static void SetLocal(const std::string& key, T v) { Platform::prefs->SetFloat(key, v); }
    static T Cloud(const std::string& key) {
        double d = Platform::cloud->GetDouble(key);
        CheckCloudNumber(key, d == 0, "a number");
        return DoubleToFloat(d);
    }
    static void SetCloud(const std::string& key, T v) { CloudWrite(Platform::cloud->SetDouble(key, v), key); }
};

struct BoolKind {
    using T = bool;
    static constexpr const char* name = "a flag";
    static T Local(const std::string& key) {
        auto kind = Platform::prefs->KindOf(key);
        if (kind == IPrefs::Kind::none) return false;
        if (kind != IPrefs::Kind::integer) {
            WarnLocalKind(key, name);
            return false;
        }
        return Platform::prefs->GetInt(key, 0) != 0;
    }
    static void SetLocal(const std::string& key, T v) { Platform::prefs->SetInt(key, v ? 1 : 0); }
    static T Cloud(const std::string& key) {
        bool b = Platform::cloud->GetBool(key);
        CheckCloudNumber(key, !b, "a flag");
        return b;
    }
    static void SetCloud(const std::string& key, T v) { CloudWrite(Platform::cloud->SetBool(key, v), key); }
};

// Kept locally as decimal text, which holds the full 64-bit range; the cloud takes the long
// directly. DateTime ticks use this kind too.
struct LongKind {
    using T = std::int64_t;
    static constexpr const char* name = "a decimal long";
    // A text that is not a number is a failure of the operation, not a zero.
    static T Local(const std::string& key) {
        auto kind = Platform::prefs->KindOf(key);
        if (kind == IPrefs::Kind::none) return 0;
        if (kind != IPrefs::Kind::text) {
            WarnLocalKind(key, name);
            return 0;
        }
        std::string text = Platform::prefs->GetString(key, "");
        if (text.empty()) return 0;
        auto v = CloudManager::ParseLong(text);
        // Thrown before SyncedLoad writes to either store, so the unreadable text and the cloud
        // value both stay as they are and the load returns 0.
        if (!v) throw Failure("local text \"" + text.substr(0, 64) + "\" is not a decimal integer");
        return *v;
    }
    static void SetLocal(const std::string& key, T v) { Platform::prefs->SetString(key, std::to_string(v)); }
    static T Cloud(const std::string& key) {
        long long v = Platform::cloud->GetLong(key);
        CheckCloudNumber(key, v == 0, "a number");
        return v;
    }
    static void SetCloud(const std::string& key, T v) { CloudWrite(Platform::cloud->SetLong(key, v), key); }
};

// Settles the new value against the cloud's copy; the old local value is not read. For Save(3)
// with 5 in the cloud, both stores get 5 and 5 is returned, so the result can differ from the
// argument. For flags, true beats false.
template <typename K>
typename K::T MergeSave(typename K::T value, const std::string& key, bool sync) {
    using T = typename K::T;
    return Guarded<T>("save", key, value, [&]() -> T {
        if (!HaveLocal("save", key)) return value;
        // Without sync there is no comparison: saving 3 over a local 5 leaves 3.
        if (!sync) {
            K::SetLocal(key, value);
            return value;
        }
        if (!HaveCloud("save", key)) {
            K::SetLocal(key, value);
            return value;
        }
        T c = K::Cloud(key);
        T m = (value < c) ? c : value;
        // The merged value goes to the preferences first, so it is kept there if the cloud write
        // throws.
        K::SetLocal(key, m);
        K::SetCloud(key, m);
        return m;
    });
}

// Replaces without comparing, so it can lower a synchronised value or turn a flag back to false,
// which MergeSave does not do.
template <typename K>
void OverwriteSave(typename K::T value, const std::string& key, bool sync) {
    Guarded<int>("overwriting save", key, 0, [&]() {
        if (!HaveLocal("overwriting save", key)) return 0;
        K::SetLocal(key, value);
        if (sync && HaveCloud("overwriting save", key)) K::SetCloud(key, value);
        return 0;
    });
}

// Brings the lagging store up to the larger value: local 2 and cloud 5 give 5 in both, local 7 and
// cloud 5 raise the cloud to 7. Equal values write nothing, and a key missing locally counts as
// zero.
template <typename K>
typename K::T SyncedLoad(const std::string& key, bool sync) {
    using T = typename K::T;
    return Guarded<T>("load", key, T{}, [&]() -> T {
        if (!HaveLocal("load", key)) return T{};
        if (!sync || !HaveCloud("load", key)) return K::Local(key);
        T c = K::Cloud(key);
        T l = K::Local(key);
        if (l < c) {
            K::SetLocal(key, c);
            return c;
        }
        if (c < l) K::SetCloud(key, l);
        return l;
    });
}

// Negative sums become 0 and sums above int's range stay at its maximum, so a counter does not
// wrap round.
int ClampToInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<int>::max()));
}

std::string RandomShareId() {
    std::uint64_t seed = 0;
    try {
        std::random_device rd;
        seed = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    } catch (...) {
        // No entropy source: the time still tells two devices apart.
    }
    seed ^= static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    std::mt19937_64 gen(seed);
    static const char* digits = "0123456789abcdef";
    std::string id;
    // The low four bits of each draw pick one hex digit; twelve digits stay within the 16
    // characters that ShareId accepts.
    for (int i = 0; i < 12; ++i) id.push_back(digits[gen() & 0xfu]);
    return id;
}

} // namespace

// Publishes Instance before looking at the store, so the manager is reachable even when the cloud
// is missing or fails to start. A failed start does not clear Platform::cloud, so later calls
// still go to it.
void CloudManager::Initialize() {
    Instance = this;
    if (!Platform::cloud) {
        Log::Error("CloudManager: no cloud store; synchronised values stay local");
        return;
    }
    try {
        if (!Platform::cloud->Initialize())
            Log::Warning("CloudManager: the cloud store is not shared; values stay on this device");
    } catch (const std::exception& e) {
        Log::Error(std::string("CloudManager: cloud store start failed: ") + e.what());
    }
}

void CloudManager::OnEnable() {
    // m_subscribedTo doubles as the subscribed flag, so enabling twice adds one handler only.
    // Without a cloud store nothing is subscribed until a later enable finds one.
    if (m_subscribedTo || !Platform::cloud) return;
    // The store outlives scenes: reach this manager through a weak handle.
    engine::Ref<CloudManager> self(this);
    m_changedToken = Platform::cloud->changed.Subscribe([self](const CloudChange& c) {
        if (self) self->OnKeyValueStoreChanged(c);
    });
    m_subscribedTo = Platform::cloud;
}

void CloudManager::OnDisable() {
    if (!m_subscribedTo) return;
    // Unsubscribes from the remembered store, not from Platform::cloud, because the token belongs
    // to the store that issued it.
    m_subscribedTo->changed.Unsubscribe(m_changedToken);
    m_subscribedTo = nullptr;
}

int CloudManager::Save(int value, const std::string& key, bool sync) { return MergeSave<IntKind>(value, key, sync); }
float CloudManager::Save(float value, const std::string& key, bool sync) {
    return MergeSave<FloatKind>(value, key, sync);
}
bool CloudManager::Save(bool value, const std::string& key, bool sync) { return MergeSave<BoolKind>(value, key, sync); }
std::int64_t CloudManager::Save(std::int64_t value, const std::string& key, bool sync) {
    return MergeSave<LongKind>(value, key, sync);
}
DateTime CloudManager::Save(DateTime value, const std::string& key, bool sync) {
    return DateTime(Save(value.ticks, key, sync));
}

// An empty text does not erase a synchronised one: it takes the cloud's text, which is then
// written to both stores and returned. A non-empty text replaces both copies without comparison.
std::string CloudManager::Save(const std::string& value, const std::string& key, bool sync) {
    return Guarded<std::string>("save", key, value, [&]() -> std::string {
        if (!HaveLocal("save", key)) return value;
        std::string m = value;
        bool toCloud = sync && HaveCloud("save", key);
        if (toCloud && m.empty()) m = Platform::cloud->GetString(key);
        Platform::prefs->SetString(key, m);
        if (toCloud) CloudWrite(Platform::cloud->SetString(key, m), key);
        return m;
    });
}

void CloudManager::ForceSave(int value, const std::string& key, bool sync) { OverwriteSave<IntKind>(value, key, sync); }
void CloudManager::ForceSave(float value, const std::string& key, bool sync) {
    OverwriteSave<FloatKind>(value, key, sync);
}
void CloudManager::ForceSave(bool value, const std::string& key, bool sync) {
    OverwriteSave<BoolKind>(value, key, sync);
}
void CloudManager::ForceSave(std::int64_t value, const std::string& key, bool sync) {
    OverwriteSave<LongKind>(value, key, sync);
}
void CloudManager::ForceSave(DateTime value, const std::string& key, bool sync) { ForceSave(value.ticks, key, sync); }

// Unlike Save, an empty value is written as it is, so with sync on this can clear a text in both
// stores.
void CloudManager::ForceSave(const std::string& value, const std::string& key, bool sync) {
    Guarded<int>("overwriting save", key, 0, [&]() {
        if (!HaveLocal("overwriting save", key)) return 0;
        Platform::prefs->SetString(key, value);
        if (sync && HaveCloud("overwriting save", key)) CloudWrite(Platform::cloud->SetString(key, value), key);
        return 0;
    });
}

int CloudManager::LoadInt(const std::string& key, bool sync) {
    StoreDebugKey(key);
    return SyncedLoad<IntKind>(key, sync);
}
float CloudManager::LoadFloat(const std::string& key, bool sync) {
    StoreDebugKey(key);
    return SyncedLoad<FloatKind>(key, sync);
}
bool CloudManager::LoadBool(const std::string& key, bool sync) {
    StoreDebugKey(key);
    return SyncedLoad<BoolKind>(key, sync);
}
std::int64_t CloudManager::LoadLong(const std::string& key, bool sync) {
    StoreDebugKey(key);
    return SyncedLoad<LongKind>(key, sync);
}

// The local text wins whenever it is not empty, and a differing cloud text is overwritten with it;
// an empty or missing local text is filled from the cloud. Local "a" with cloud "b" ends as "a" in
// both.
std::string CloudManager::LoadString(const std::string& key, bool sync) {
    StoreDebugKey(key);
    return Guarded<std::string>("load", key, std::string(), [&]() -> std::string {
        if (!HaveLocal("load", key)) return {};
        auto kind = Platform::prefs->KindOf(key);
        std::string l;
        if (kind == IPrefs::Kind::text)
            l = Platform::prefs->GetString(key, "");
        else if (kind != IPrefs::Kind::none)
            WarnLocalKind(key, "a text");
        if (!sync || !HaveCloud("load", key)) return l;
        std::string c = Platform::cloud->GetString(key);
        if (c.empty() && Platform::cloud->HasKey(key) &&
            (Platform::cloud->GetDouble(key) != 0 || Platform::cloud->GetBool(key)))
            WarnCloudKind(key, "a text");
        if (l.empty()) {
            if (c.empty()) return {};
            Platform::prefs->SetString(key, c);
            return c;
        }
        if (l != c) CloudWrite(Platform::cloud->SetString(key, l), key);
        return l;
    });
}

DateTime CloudManager::LoadDateTime(const std::string& key, DateTime fallbackTime, bool sync) {
    // Zero ticks stand for no stored time. The fallback is then saved at once, so that the next
    // load finds a time under the key.
    std::int64_t ticks = LoadLong(key, sync);
    if (ticks != 0) return DateTime(ticks);
    Save(fallbackTime, key, sync);
    return fallbackTime;
}

// Names this device in its counter keys. The id is kept in the preferences and not synchronised,
// since two devices with one id would write to the same share. A missing id, or one longer than 16
// characters, is replaced by a new one.
std::string CloudManager::ShareId() {
    return Guarded<std::string>("load", shareIdKey, std::string(), [&]() -> std::string {
        if (!HaveLocal("load", shareIdKey)) return {};
        std::string id = Platform::prefs->GetString(shareIdKey, "");
        if (id.empty() || id.size() > 16) {
            id = RandomShareId();
            Platform::prefs->SetString(shareIdKey, id);
        }
        return id;
    });
}

// Adds to this device's own share and returns the total over the devices. Example: starting value
// 10, own share 3 locally and 4 in the cloud, another device's share 5. Adding 2 makes the own
// share max(3, 4) + 2 = 6, written to both stores, and returns 10 + 6 + 5 = 21.
int CloudManager::AddToCounter(int amount, const std::string& key) {
    StoreDebugKey(key);
    // Counts only grow: a negative amount is a broken call, not a refund.
    const int add = std::max(amount, 0);
    return Guarded<int>("count", key, 0, [&]() -> int {
        if (!HaveLocal("count", key)) return 0;
        // The starting share: the value stored before shares, merged as it always was. It is
        // never raised by counting, so no device's play is counted twice.
        const std::int64_t base = std::max(SyncedLoad<IntKind>(key, true), 0);
        const std::string id = ShareId();
        const std::string ownKey = key + "@" + id;
        StoreDebugKey(ownKey);
        const bool cloud = Platform::cloud != nullptr;
        const int localOwn = std::max(IntKind::Local(ownKey), 0);
        const int cloudOwn = cloud ? std::max(IntKind::Cloud(ownKey), 0) : 0;
        // A share only grows, so the larger copy is the newer one (a kill may leave either behind).
        const int own = ClampToInt(static_cast<std::int64_t>(std::max(localOwn, cloudOwn)) + add);
        // Writing only what differs lets LoadCounter, which adds 0, leave shares that agree
        // untouched.
        if (own != localOwn) IntKind::SetLocal(ownKey, own);
        if (cloud && own != cloudOwn) IntKind::SetCloud(ownKey, own);
        // Summed in 64 bits, so several shares near int's maximum do not overflow before the
        // clamp.
        std::int64_t total = base + own;
        if (cloud) {
            for (const std::string& k : Platform::cloud->KeysWithPrefix(key + "@")) {
                // The own share is in the total already. A second @ marks the share of a longer
                // counter name: for counter A, the key A@b@c belongs to counter A@b and is passed
                // over.
                if (k == ownKey || k.find('@', key.size() + 1) != std::string::npos) continue;
                total += std::max(IntKind::Cloud(k), 0);
            }
        }
        return ClampToInt(total);
    });
}

// Adding 0 still evens out the two copies of this device's share, so a load may write to either
// store.
int CloudManager::LoadCounter(const std::string& key) { return AddToCounter(0, key); }

// Reads the preferences alone: the starting value plus this device's share, without those of other
// devices. The id is looked up directly instead of through ShareId, so that a read creates none;
// without an id the own share is 0.
int CloudManager::LocalCounterShare(const std::string& key) {
    return Guarded<int>("load", key, 0, [&]() -> int {
        if (!HaveLocal("load", key)) return 0;
        const std::string id = Platform::prefs->GetString(shareIdKey, "");
        const std::int64_t own = id.empty() ? 0 : std::max(IntKind::Local(key + "@" + id), 0);
        return ClampToInt(std::max(IntKind::Local(key), 0) + own);
    });
}

// Fills the list of keys that ClearSaveData removes from the cloud, once per key and only while
// debug mode is on.
void CloudManager::StoreDebugKey(const std::string& key) {
    if (!DebugManager::Instance || !DebugManager::Instance->enableDebugMode) return;
    if (std::find(loadedKeys.begin(), loadedKeys.end(), key) == loadedKeys.end()) loadedKeys.push_back(key);
}

void CloudManager::ClearSaveData() {
    // Change events raised during the wipe would otherwise reload the level records from
    // half-cleared stores. Guarded swallows exceptions, so the reset below is still reached after
    // a failure.
    ignoreRefresh = true;
    for (const std::string& key : loadedKeys) {
        Guarded<int>("wipe", key, 0, [&]() {
            if (Platform::cloud) Platform::cloud->Remove(key);
            if (Platform::prefs) Platform::prefs->DeleteKey(key);
            return 0;
        });
    }
    Guarded<int>("wipe", "*", 0, [&]() {
        if (Platform::prefs) {
            // Goes beyond the listed keys: the device's share id is deleted too, and the next call
            // of ShareId draws a new one.
            Platform::prefs->DeleteAll();
            Platform::prefs->Save();
        }
        if (Platform::cloud) Platform::cloud->Synchronize();
        return 0;
    });
    ignoreRefresh = false;
    Log::Info("CloudManager: save data cleared; quitting");
    engine::Application::Quit();
}

void CloudManager::SaveToDisk() {
    Guarded<int>("write to disk", "*", 0, [&]() {
        if (Platform::prefs && !Platform::prefs->Save())
            Log::Warning("CloudManager: local preferences could not be written now; they are retried");
        return 0;
    });
}

std::optional<std::int64_t> CloudManager::ParseLong(std::string_view text) {
    // from_chars accepts no leading plus, so it is removed here. The test for a minus is then
    // needed because +-5 would otherwise parse as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    // Both tests are needed: ec reports missing digits or a value outside 64 bits, while the end
    // position catches trailing characters, as in 12x.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

void CloudManager::OnKeyValueStoreChanged(const CloudChange& change) {
    if (change.changedKeys.empty() || !GameManager::Instance || ignoreRefresh) return;
    // Refused writes are this device's own values: nothing changed in the cloud, and reloading
    // would write them again and be refused again, once per poll.
    if (change.reason == CloudChangeReason::quotaViolation) return;
    for (const std::string& key : change.changedKeys) {
        // Level ids contain LEVEL and prefix the keys of their records. One reload serves the
        // whole change, so the search ends at the first match.
        if (key.find("LEVEL") != std::string::npos) {
            GameManager::Instance->Load(false);
            return;
        }
    }
}

ENGINE_COMPONENT(CloudManager) {
    type.Base<Manager>().Method("ClearSaveData", &CloudManager::ClearSaveData).Method("SaveToDisk", &CloudManager::SaveToDisk);
}
