#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "game/frame/Manager.h"
#include "game/persistence/DateTime.h"

struct CloudChange;
class ICloudStore;

// Every persisted value goes through here: the local preferences, and for synchronised keys
// also the cloud store, merged per type (numbers keep the larger, flags keep true, time stamps
// the later time, texts a non-empty local value). Store failures are logged, never thrown.
class CloudManager : public Manager {
public:
    static inline CloudManager* Instance = nullptr;
    // The slot empties with its manager, so nothing reaches a manager whose scene is gone.
    ~CloudManager() override { if (Instance == this) Instance = nullptr; }

    // Keys read while debug mode is on, first-read order, no duplicates.
    std::vector<std::string> loadedKeys;
    // Set while stored data is being wiped; cloud change notifications are ignored meanwhile.
    bool ignoreRefresh = false;

    void Initialize() override;
    void OnEnable() override;
    void OnDisable() override;

    // Merging saves: with syncToCloud the value is merged with the cloud's, written to both
    // stores and returned; keep the returned value as the in-memory one.
    int Save(int value, const std::string& key, bool syncToCloud);
    float Save(float value, const std::string& key, bool syncToCloud);
    bool Save(bool value, const std::string& key, bool syncToCloud);
    std::int64_t Save(std::int64_t value, const std::string& key, bool syncToCloud);
    DateTime Save(DateTime value, const std::string& key, bool syncToCloud);
    std::string Save(const std::string& value, const std::string& key, bool syncToCloud);
    std::string Save(const char* value, const std::string& key, bool syncToCloud) {
        return Save(std::string(value ? value : ""), key, syncToCloud);
    }

    // Overwriting saves: the only way to lower a synchronised number or clear a flag.
    void ForceSave(int value, const std::string& key, bool syncToCloud);
    void ForceSave(float value, const std::string& key, bool syncToCloud);
    void ForceSave(bool value, const std::string& key, bool syncToCloud);
    void ForceSave(std::int64_t value, const std::string& key, bool syncToCloud);
    void ForceSave(DateTime value, const std::string& key, bool syncToCloud);
    void ForceSave(const std::string& value, const std::string& key, bool syncToCloud);
    void ForceSave(const char* value, const std::string& key, bool syncToCloud) {
        ForceSave(std::string(value ? value : ""), key, syncToCloud);
    }

    // Loads: local only, or with syncFromCloud both stores, repairing whichever is behind.
    int LoadInt(const std::string& key, bool syncFromCloud);
    float LoadFloat(const std::string& key, bool syncFromCloud);
    bool LoadBool(const std::string& key, bool syncFromCloud);
    std::int64_t LoadLong(const std::string& key, bool syncFromCloud);
    std::string LoadString(const std::string& key, bool syncFromCloud);
    // A stored time, or when none is stored: saves fallbackTime (merging) and returns it.
    DateTime LoadDateTime(const std::string& key, DateTime fallbackTime, bool syncFromCloud);

    // Counters that add up across devices: each device keeps its own share under key + "@" +
    // its share id (a merging save, so any merge order converges), and the total is the stored
    // value under key itself (what the counter held before shares, kept as the starting share)
    // plus every device's share. Never mix with Save/Load of the same key.
    // Adds amount (0 or more) to this device's share and returns the new total.
    int AddToCounter(int amount, const std::string& key);
    // The total over every device; repairs this device's share in whichever store is behind.
    int LoadCounter(const std::string& key);
    // What this device's own preferences count (starting share and own share); 0 on a device
    // that never counted.
    int LocalCounterShare(const std::string& key);
    // This device's share id, made once and kept in the local preferences.
    std::string ShareId();
    static constexpr const char* shareIdKey = "counters_shareId";

    // Wipes recorded keys from the cloud and every local preference, then quits. Debug only.
    void ClearSaveData();
    // Asks the local preferences to reach the disk now.
    void SaveToDisk();

    // Strict decimal parse of a stored long: optional sign, digits, nothing else.
    static std::optional<std::int64_t> ParseLong(std::string_view text);

    void OnKeyValueStoreChanged(const CloudChange& change);


private:
    void StoreDebugKey(const std::string& key);

    engine::Event<const CloudChange&>::Token m_changedToken = 0;
    ICloudStore* m_subscribedTo = nullptr;
};
