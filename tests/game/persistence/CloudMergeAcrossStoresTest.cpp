// The merge rules of synchronised saves and loads, with the cloud value written by another device
// through a real store (the shared file, or a Redis server) and the result read by a third.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/app/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneRuntime.h"
#include "game/frame/DebugManager.h"
#include "game/frame/GameManager.h"
#include "game/persistence/CloudManager.h"
#include "game/persistence/PersistenceFixture.h"
#include "platform/storage/RedisCloudStore.h"
#include "platform/storage/SqliteCloudStore.h"
#include "platform/storage/RedisServer.h"

namespace {

enum class Store { sqlite, redis };

// A player's cloud of one kind; Open gives another device of it.
class PlayerCloud {
public:
    // Only the Redis kind can fail to be ready: it needs an installed server that starts. For
    // SQLite, m_ready keeps its initial true, so those cases always run.
    explicit PlayerCloud(Store kind) : m_kind(kind) {
        if (kind == Store::redis) m_ready = RedisServer::Installed() && m_server.Start();
    }
    bool Ready() const { return m_ready; }
    // Each device number gets a data folder of its own, while the cloud behind it is common to
    // all: the one "cloud" path for SQLite, or the one player "merge" on the server for Redis.
    // Devices 1, 2 and 3 can therefore share values only through the cloud. The returned store
    // works on this object's folder and server, so it has to be dropped before the PlayerCloud.
    std::unique_ptr<ICloudStore> Open(int device) {
        const auto data = m_tmp / ("device" + std::to_string(device));
        if (m_kind == Store::sqlite) return std::make_unique<SqliteCloudStore>(data, m_tmp / "cloud");
        std::string why;
        auto address = RedisAddress::Parse(m_server.Url("merge"), &why);
        return std::make_unique<RedisCloudStore>(data, *address);
    }

private:
    Store m_kind;
    // Members are destroyed in reverse order, so the server declared below goes away before this
    // folder does.
    TempDir m_tmp;
    RedisServer m_server;
    bool m_ready = true;
};

// One merge rule as a script. The test runs the fields in order, except that localAfter is checked
// before cloudAfter.
struct Case {
    const char* name;
    // An int is enough because only a LoadInt case sets it; nullopt leaves the key out of the
    // preferences altogether.
    std::optional<int> localBefore;                    // this device's preference before
    std::function<void(ICloudStore&)> otherDevice;     // what the cloud holds before
    std::function<void(CloudManager&)> thisDevice;     // the synchronised save or load
    std::function<bool(ICloudStore&)> cloudAfter;      // as a third device reads it
    std::function<bool(const FakePrefs&)> localAfter;  // this device's preference
};

// The checks also pin how each type is stored. Int and float go to the cloud as doubles, a bool is
// the int 1 in the preferences, and 64-bit numbers and time stamps are decimal text there. The
// floats 0.25 and 0.75 are exact in binary, so == is sound. In the load case with 2.9, the caller
// and the preferences get 2 while the cloud keeps 2.9, so truncation must not be written back.
const Case kCases[] = {
    {"IntSmallerSaveKeepsTheCloudsLarger", std::nullopt, [](ICloudStore& c) { c.SetDouble("k", 5); },
     [](CloudManager& m) { EXPECT_EQ(m.Save(3, "k", true), 5); },
     [](ICloudStore& c) { return c.GetDouble("k") == 5.0; },
     [](const FakePrefs& p) { return std::get<int>(p.values.at("k")) == 5; }},
    {"FloatLargerSaveWins", std::nullopt, [](ICloudStore& c) { c.SetDouble("k", 0.25); },
     [](CloudManager& m) { EXPECT_EQ(m.Save(0.75f, "k", true), 0.75f); },
     [](ICloudStore& c) { return c.GetDouble("k") == 0.75; },
     [](const FakePrefs& p) { return std::get<float>(p.values.at("k")) == 0.75f; }},
    {"BoolCloudTrueWins", std::nullopt, [](ICloudStore& c) { c.SetBool("k", true); },
     [](CloudManager& m) { EXPECT_TRUE(m.Save(false, "k", true)); },
     [](ICloudStore& c) { return c.GetBool("k"); },
     [](const FakePrefs& p) { return std::get<int>(p.values.at("k")) == 1; }},
    {"LongLargerCloudWins", std::nullopt, [](ICloudStore& c) { c.SetLong("k", 9000000000LL); },
     [](CloudManager& m) { EXPECT_EQ(m.Save(std::int64_t(5), "k", true), 9000000000LL); },
     [](ICloudStore& c) { return c.GetLong("k") == 9000000000LL; },
     [](const FakePrefs& p) { return std::get<std::string>(p.values.at("k")) == "9000000000"; }},
    {"TimeStampLaterWins", std::nullopt, [](ICloudStore& c) { c.SetLong("k", 100); },
     [](CloudManager& m) { EXPECT_EQ(m.Save(DateTime(500), "k", true).ticks, 500); },
     [](ICloudStore& c) { return c.GetLong("k") == 500; },
     [](const FakePrefs& p) { return std::get<std::string>(p.values.at("k")) == "500"; }},
    {"TextEmptyTakesTheClouds", std::nullopt, [](ICloudStore& c) { c.SetString("k", "xyz"); },
     [](CloudManager& m) { EXPECT_EQ(m.Save(std::string(), "k", true), "xyz"); },
     [](ICloudStore& c) { return c.GetString("k") == "xyz"; },
     [](const FakePrefs& p) { return std::get<std::string>(p.values.at("k")) == "xyz"; }},
    {"LoadWithTheCloudAheadRepairsTheLocalValue", std::nullopt, [](ICloudStore& c) { c.SetDouble("k", 2.9); },
     [](CloudManager& m) { EXPECT_EQ(m.LoadInt("k", true), 2); },
     [](ICloudStore& c) { return c.GetDouble("k") == 2.9; },
     [](const FakePrefs& p) { return std::get<int>(p.values.at("k")) == 2; }},
    {"LoadWithTheLocalValueAheadRepairsTheCloud", 7, [](ICloudStore& c) { c.SetDouble("k", 3); },
     [](CloudManager& m) { EXPECT_EQ(m.LoadInt("k", true), 7); },
     [](ICloudStore& c) { return c.GetDouble("k") == 7.0; },
     [](const FakePrefs& p) { return std::get<int>(p.values.at("k")) == 7; }},
};

class MergeAcrossStores : public PersistenceFixture, public ::testing::WithParamInterface<std::tuple<Store, Case>> {
protected:
    // The static instances are cleared before the scene reset destroys the objects they point to.
    // The base class goes last because it sets the platform's store pointers to null, and until
    // then they still lead to the fixture's fakes.
    void TearDown() override {
        CloudManager::Instance = nullptr;
        GameManager::Instance = nullptr;
        DebugManager::Instance = nullptr;
        engine::SceneRuntime::Reset();
        engine::Application::Shutdown();
        PersistenceFixture::TearDown();
    }
};

TEST_P(MergeAcrossStores, HoldsForTheRealStore) {
    const auto& [kind, c] = GetParam();
    PlayerCloud player(kind);
    if (!player.Ready()) GTEST_SKIP() << "no redis-server on this machine";
    {
        // The inner scope closes the other device before this one opens, and the asserted
        // Synchronize means its value has reached the shared cloud by then.
        auto other = player.Open(2);
        c.otherDevice(*other);
        ASSERT_TRUE(other->Synchronize());
    }
    if (c.localBefore) prefs.values["k"] = *c.localBefore;
    auto mine = player.Open(1);
    // The real store replaces the fixture's fake cloud before the CloudManager is created, while
    // the preferences stay the fake ones that localAfter inspects.
    Platform::cloud = mine.get();
    auto* cm = engine::GameObject::Create("Cloud")->AddComponent<CloudManager>();
    cm->Initialize();
    c.thisDevice(*cm);
    // Checked before the explicit Synchronize, so the merged value must already be in the
    // preferences when the save or load returns.
    EXPECT_TRUE(c.localAfter(prefs));
    ASSERT_TRUE(mine->Synchronize());
    // Device 3 starts with an unused data folder, so whatever it reads came from the shared cloud
    // and not from a local copy.
    auto third = player.Open(3);
    EXPECT_TRUE(c.cloudAfter(*third));
    // The store in mine dies with this function, but TearDown still has a scene with the
    // CloudManager to destroy, so the platform goes back to the fixture's cloud.
    Platform::cloud = &cloud;
}

// Two stores times eight cases give 16 tests.
INSTANTIATE_TEST_SUITE_P(
    Stores, MergeAcrossStores, ::testing::Combine(::testing::Values(Store::sqlite, Store::redis), ::testing::ValuesIn(kCases)),
    [](const ::testing::TestParamInfo<std::tuple<Store, Case>>& p) {
        // Yields names such as Sqlite_BoolCloudTrueWins; the prefix keeps them unique, since each
        // case appears once per store.
        return std::string(std::get<0>(p.param) == Store::sqlite ? "Sqlite_" : "Redis_") + std::get<1>(p.param).name;
    });

} // namespace
