#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/Event.h"

// Why the cloud store reports a change.
enum class CloudChangeReason {
    serverChange,    // another device of the player changed these keys
    initialSync,     // first start of this device against a cloud that already holds values
    quotaViolation,  // these writes were refused: a limit below would have been passed
    accountChange,   // the cloud differs from the one this device used last; these keys are its values
};

struct CloudChange {
    CloudChangeReason reason = CloudChangeReason::serverChange;
    std::vector<std::string> changedKeys;
};

// Limits of the store; a write that would pass one is refused and reported as quotaViolation.
struct CloudLimits {
    static constexpr std::size_t maxKeys = 1024;
    static constexpr std::size_t maxTotalBytes = 1024 * 1024;  // keys plus values
    static constexpr std::size_t maxKeyBytes = 64;
};

// The player's cloud key-value store, shared by all of the player's devices. Every call runs on
// the main loop and never throws; storage failures are logged inside. Writes are visible to
// reads at once and reach the shared store at the end of the frame (EndFrame) or at Synchronize.
// A missing key reads as 0, 0.0, false or the empty text. Numbers convert between the numeric
// kinds (a double read as an integer truncates toward zero); a text never reads as a number.
class ICloudStore {
public:
    virtual ~ICloudStore() = default;

    // Starts the store; safe to call more than once. True when values are shared through the
    // cloud, false for the in-memory fallback. Does not fire `changed` itself.
    virtual bool Initialize() = 0;

    // Double stored under key (numbers converted). Not for exact 64-bit counts: use GetLong.
    virtual double GetDouble(const std::string& key) const = 0;
    // 64-bit integer stored under key (a double truncates toward zero). Not for texts.
    virtual long long GetLong(const std::string& key) const = 0;
    // Bool stored under key (a number reads true when non-zero). Not for texts.
    virtual bool GetBool(const std::string& key) const = 0;
    // Text stored under key; empty for a missing key or a number. Not for numbers.
    virtual std::string GetString(const std::string& key) const = 0;
    // True when key holds a value. Not needed before a Get: missing keys read as zero.
    virtual bool HasKey(const std::string& key) const = 0;

    enum class Kind { none, floating, integer, flag, text };
    // Kind of the value under key as stored, none when missing. For diagnostics and tools, not
    // for game logic (which reads missing keys as zero).
    virtual Kind KindOf(const std::string& /*key*/) const { return Kind::none; }
    // Every key held, sorted. For diagnostics and tools, not for game logic.
    virtual std::vector<std::string> Keys() const { return {}; }
    // Every key held that begins with prefix, sorted: how a counter finds each device's share.
    // Not a search: prefix is matched byte for byte.
    virtual std::vector<std::string> KeysWithPrefix(const std::string& prefix) const {
        std::vector<std::string> out;
        for (std::string& k : Keys())
            if (k.compare(0, prefix.size(), prefix) == 0) out.push_back(std::move(k));
        return out;
    }

    // Stores a double under key; false, nothing written and a quotaViolation reported on a later
    // Poll when a limit would be passed (a write that other devices' writes push over a limit is
    // refused the same way when it is committed). Never for values that must stay on the device.
    virtual bool SetDouble(const std::string& key, double value) = 0;
    // Stores a 64-bit integer under key; refused like SetDouble.
    virtual bool SetLong(const std::string& key, long long value) = 0;
    // Stores a bool under key; refused like SetDouble.
    virtual bool SetBool(const std::string& key, bool value) = 0;
    // Stores a text under key; refused like SetDouble. Not for large blobs (1 MB for all values).
    virtual bool SetString(const std::string& key, const std::string& value) = 0;
    // Removes key; a missing key is no error. Other devices see it as a change of that key.
    virtual void Remove(const std::string& key) = 0;

    // Writes pending changes now and looks for other devices' changes at once; false when the
    // write failed (logged, retried). Not needed every frame: EndFrame and Poll do that work.
    virtual bool Synchronize() = 0;
    // Looks for other devices' changes on a timer (well under a second) and fires `changed` for
    // them and for queued reports. Called once per frame by the app loop only; never by game code.
    virtual void Poll() = 0;
    // Commits this frame's writes in one transaction when anything changed. Called once per
    // frame by the app loop only; game code never calls it.
    virtual void EndFrame() = 0;
    // True while this device's writes could not be written (read-only folder, full disk, no
    // server) and wait in memory for the next retry: what the game tells the player.
    virtual bool WritesWaiting() const { return false; }

    // Fired on the main loop, from Poll, with the reason and the keys concerned. Reports wait
    // until something is subscribed. A device's own writes are never reported to itself.
    engine::Event<const CloudChange&> changed;
};

// Text of a reason as logs and tests spell it ("serverChange", ...).
inline const char* CloudChangeReasonName(CloudChangeReason r) {
    switch (r) {
    case CloudChangeReason::serverChange: return "serverChange";
    case CloudChangeReason::initialSync: return "initialSync";
    case CloudChangeReason::quotaViolation: return "quotaViolation";
    case CloudChangeReason::accountChange: return "accountChange";
    }
    return "?";
}
