#pragma once
#include <string>
#include <vector>

// The device's local preferences: a flat map from text keys to integers, floats or texts.
// Every call runs on the main loop and never throws; storage failures are logged inside.
// Writes are buffered: they are visible to reads at once and reach the disk in one transaction
// at the end of the frame (EndFrame) or at Save.
class IPrefs {
public:
    enum class Kind { none, integer, floating, text };

    virtual ~IPrefs() = default;

    // Integer stored under key; defaultValue when missing or of another kind. Not for 64-bit
    // values: store those as decimal text.
    virtual int GetInt(const std::string& key, int defaultValue = 0) const = 0;
    // Float stored under key; defaultValue when missing or of another kind. Never for integers.
    virtual float GetFloat(const std::string& key, float defaultValue = 0.0f) const = 0;
    // Text stored under key; defaultValue when missing or of another kind. Not for binary blobs.
    virtual std::string GetString(const std::string& key, const std::string& defaultValue = "") const = 0;

    // Stores an integer under key, replacing any value of any kind. Not durable before EndFrame/Save.
    virtual void SetInt(const std::string& key, int value) = 0;
    // Stores a float under key, replacing any value of any kind. Not durable before EndFrame/Save.
    virtual void SetFloat(const std::string& key, float value) = 0;
    // Stores a text under key, replacing any value of any kind. Not durable before EndFrame/Save.
    virtual void SetString(const std::string& key, const std::string& value) = 0;

    // True when key holds a value of any kind (pending writes included). Not a type test: use KindOf.
    virtual bool HasKey(const std::string& key) const = 0;
    // Kind of the value under key, none when missing. For diagnostics and tests, not for game logic.
    virtual Kind KindOf(const std::string& key) const = 0;
    // Every key held (pending writes included), sorted. For diagnostics and tools, not for game logic.
    virtual std::vector<std::string> Keys() const { return {}; }
    // Removes key; a missing key is no error. Durable at the end of the frame like a write.
    virtual void DeleteKey(const std::string& key) = 0;
    // Removes every key. Durable at the end of the frame like a write. Debug wipes only.
    virtual void DeleteAll() = 0;

    // Writes pending changes to disk now; false when that failed (it is logged and retried).
    // Not needed for durability: EndFrame already commits once per frame.
    virtual bool Save() = 0;
    // Commits this frame's changes in one transaction when anything changed. Called once per
    // frame by the app loop only; game code never calls it.
    virtual void EndFrame() = 0;
    // True when values survive the process (false for the in-memory fallback and fakes).
    virtual bool IsPersistent() const = 0;
    // True while changes could not be written (read-only folder, full disk) and wait in memory
    // for the next retry: what the game tells the player. False for stores that never write.
    virtual bool WritesWaiting() const { return false; }
};
