#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneRuntime.h"
#include "game/frame/GameManager.h"
#include "game/frame/ManagerSlots.h"
#include "game/persistence/CloudManager.h"
#include "game/persistence/PlayerStats.h"
#include "game/services/GameServiceManager.h"
#include "platform/Platform.h"
#include "platform/fake/FakeCloudStore.h"
#include "platform/fake/FakeLocalization.h"
#include "platform/fake/FakePrefs.h"
#include "platform/storage/RedisCloudStore.h"
#include "platform/storage/RedisLoop.h"
#include "platform/storage/RedisServer.h"
#include "platform/storage/SqliteCloudStore.h"

// Three devices of one player play random histories: runs, restarts, kills that lose a frame's
// writes in one store or both, and syncs of their clouds in random order. Once every device has
// met every other, each must show every counter as the sum of what all devices counted and every
// best as the best any device reached. The clouds are the fake's replicas, merged by the
// platform's rules, or one shared store (a Redis server, a SQLite file) that every device
// commits to and catches up from.
namespace {

constexpr int kDevices = 3;
constexpr int kLevels = 2;

// How the devices' clouds meet.
class Clouds {
public:
    virtual ~Clouds() = default;
    virtual ICloudStore& Store(int device) = 0;
    // A value every device's cloud holds before the history starts.
    virtual void Seed(const std::string& key, double value) = 0;
    // A frame of the device ends: its reports are delivered and its writes go out.
    virtual void EndFrame(int /*device*/) {}
    // The frame's writes go out and the process dies before another frame.
    virtual void Commit(int /*device*/) {}
    // What the device writes to its cloud from here on a kill may lose (LoseSinceMark).
    virtual void Mark(int device) = 0;
    virtual void LoseSinceMark(int device) = 0;
    // The device's process ends and starts again.
    virtual void Reopen(int /*device*/) {}
    // Device `to` takes in what `from` holds, silently.
    virtual std::vector<std::string> Meet(int to, int from) = 0;
    // Tells the device's game of a change of these keys.
    virtual void Announce(int device, const std::vector<std::string>& keys) = 0;
};

// Replicas of the fake that diverge and are merged in random order.
class FakeClouds : public Clouds {
public:
    ICloudStore& Store(int device) override { return m_replicas[static_cast<std::size_t>(device)]; }
    void Seed(const std::string& key, double value) override {
        for (FakeCloudStore& r : m_replicas) r.values[key] = value;
    }
    void Mark(int device) override { m_before = m_replicas[static_cast<std::size_t>(device)].values; }
    void LoseSinceMark(int device) override { m_replicas[static_cast<std::size_t>(device)].values = m_before; }
    std::vector<std::string> Meet(int to, int from) override {
        return m_replicas[static_cast<std::size_t>(to)].MergeFrom(m_replicas[static_cast<std::size_t>(from)]);
    }
    void Announce(int device, const std::vector<std::string>& keys) override {
        if (!keys.empty()) m_replicas[static_cast<std::size_t>(device)].SimulateChange(CloudChangeReason::serverChange, keys);
    }

private:
    std::array<FakeCloudStore, kDevices> m_replicas;
    std::map<std::string, CloudValue> m_before;
};

// One player's cloud shared by every device (a Redis server, or one SQLite file); every device a
// store of its own that a restart closes and opens again from the same data folder.
template <class StoreType>
class SharedClouds : public Clouds {
public:
    ICloudStore& Store(int device) override {
        auto& s = m_stores[static_cast<std::size_t>(device)];
        if (!s) s = Open(m_tmp / ("device" + std::to_string(device)));
        return *s;
    }
    void Seed(const std::string& key, double value) override {
        auto seed = Open(m_tmp / "seed");
        seed->SetDouble(key, value);
        EXPECT_TRUE(seed->Synchronize());
    }
    void EndFrame(int device) override {
        Store(device).Poll();
        Store(device).EndFrame();
    }
    void Commit(int device) override { Store(device).EndFrame(); }
    void Mark(int device) override { EndFrame(device); }
    // A kill before the frame ends: its writes never leave the device.
    void LoseSinceMark(int device) override { Get(device).LoseUnsentWrites(); }
    void Reopen(int device) override { m_stores[static_cast<std::size_t>(device)].reset(); }
    std::vector<std::string> Meet(int to, int from) override {
        EXPECT_TRUE(Store(from).Synchronize());
        EXPECT_TRUE(Store(to).Synchronize());
        return {};
    }
    // The store's own reports first, then the change as the fake reports it.
    void Announce(int device, const std::vector<std::string>& keys) override {
        Store(device).Poll();
        if (!keys.empty()) Store(device).changed.Invoke(CloudChange{CloudChangeReason::serverChange, keys});
        Store(device).EndFrame();
    }

protected:
    class Device : public StoreType {
    public:
        using StoreType::StoreType;
        void LoseUnsentWrites() { this->m_pending.clear(); }
    };
    virtual std::unique_ptr<Device> Open(const std::filesystem::path& dataDir) = 0;
    TempDir m_tmp;

private:
    Device& Get(int device) {
        Store(device);
        return *m_stores[static_cast<std::size_t>(device)];
    }

    std::array<std::unique_ptr<Device>, kDevices> m_stores;
};

// With `sharedLoop`, the devices run on one RedisLoop, as many devices of one process do.
class RedisClouds : public SharedClouds<RedisCloudStore> {
public:
    RedisClouds(const RedisServer& server, const std::string& player, bool sharedLoop) {
        std::string why;
        m_address = *RedisAddress::Parse(server.Url(player), &why);
        if (sharedLoop) m_options.loop = std::make_shared<RedisLoop>(m_address, m_options.connectTimeout, m_options.commandTimeout);
    }

protected:
    std::unique_ptr<Device> Open(const std::filesystem::path& dataDir) override {
        return std::make_unique<Device>(dataDir, m_address, m_options);
    }

private:
    RedisAddress m_address;
    RedisCloudStore::Options m_options;
};

// Every device a process on one cloud file that looks for changes at every Poll.
class SqliteClouds : public SharedClouds<SqliteCloudStore> {
protected:
    std::unique_ptr<Device> Open(const std::filesystem::path& dataDir) override {
        auto d = std::make_unique<Device>(dataDir, m_tmp / "cloud");
        d->SetPollInterval(std::chrono::milliseconds(0));
        return d;
    }
};

struct Expected {
    std::array<long long, kLevels> retries{}, seconds{}, checkpoints{}, shields{};
    std::array<float, kLevels> best{};
    std::array<bool, kLevels> completed{};
    long long sessions = 0, deaths = 0;
};

struct Device {
    int index = 0;
    FakePrefs prefs;
    GameManager* gm = nullptr;
    GameServiceManager* gsm = nullptr;
    std::vector<engine::GameObject*> objects;
};

class History {
public:
    History(unsigned seed, Clouds& clouds) : m_rng(seed), m_clouds(clouds) {
        for (int i = 0; i < kDevices; ++i) m_devices[static_cast<std::size_t>(i)].index = i;
    }

    void Run(int steps) {
        SeedLegacyCounts();
        for (Device& d : m_devices) Start(d);
        for (int i = 0; i < steps; ++i) Step();
        // Every device meets every other (twice round, so news travels through the middle one),
        // then every device loads what it now sees.
        for (int round = 0; round < 2; ++round) {
            MeetAll();
            for (Device& d : m_devices) Restart(d);
        }
        // The last sessions reach every cloud and are read again: a reload is no session.
        MeetAll();
        for (Device& d : m_devices) {
            Use(d);
            m_clouds.Announce(d.index, {Id(0) + "_totalRetries"});
            d.gsm->LoadProgress(true);
        }
        for (int i = 0; i < kDevices; ++i) Check(i);
        for (Device& d : m_devices) Stop(d);
    }

private:
    std::mt19937 m_rng;
    Clouds& m_clouds;
    std::array<Device, kDevices> m_devices;
    FakeLocalization m_localization;
    Expected m_expected;

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    bool Chance(double p) { return std::bernoulli_distribution(p)(m_rng); }

    static std::string Id(int level) { return "LEVEL" + std::to_string(level + 1); }

    // Counts stored before counters were kept per device: the largest of them is where every
    // device's total starts.
    void SeedLegacyCounts() {
        const int retries = Pick(20), deaths = Pick(20);
        long long bestRetries = retries, bestDeaths = deaths;
        m_clouds.Seed(Id(0) + "_totalRetries", static_cast<double>(retries));
        m_clouds.Seed("achievements_deaths", static_cast<double>(deaths));
        for (Device& d : m_devices) {
            if (!Chance(0.5)) continue;
            const int local = Pick(30);
            d.prefs.values[Id(0) + "_totalRetries"] = local;
            bestRetries = std::max<long long>(bestRetries, local);
            const int localDeaths = Pick(30);
            d.prefs.values["achievements_deaths"] = localDeaths;
            bestDeaths = std::max<long long>(bestDeaths, localDeaths);
        }
        m_expected.retries[0] = bestRetries;
        m_expected.deaths = bestDeaths;
    }

    void Use(Device& d) {
        Platform::prefs = &d.prefs;
        Platform::cloud = &m_clouds.Store(d.index);
        Platform::localization = &m_localization;
        ClearManagerSlots();
        CloudManager::Instance = nullptr;
        GameManager::Instance = d.gm;
        GameServiceManager::Instance = d.gsm;
        if (d.gm) {
            for (engine::GameObject* go : d.objects)
                if (auto* cm = go->GetComponent<CloudManager>()) CloudManager::Instance = cm;
        }
    }

    void Start(Device& d) {
        Use(d);
        auto* cloudObject = engine::GameObject::Create("Cloud");
        cloudObject->AddComponent<CloudManager>()->Initialize();
        auto* game = engine::GameObject::Create("Game");
        game->AddComponent<PlayerStats>();
        d.gm = game->AddComponent<GameManager>();
        d.gm->diamondsPerLevel = 3;
        d.gm->crownsPerLevel = 1;
        d.gm->levels.resize(kLevels);
        for (int i = 0; i < kLevels; ++i) d.gm->levels[static_cast<std::size_t>(i)].levelId = Id(i);
        auto* services = engine::GameObject::Create("Services");
        d.gsm = services->AddComponent<GameServiceManager>();
        d.objects = {cloudObject, game, services};
        d.gm->Initialize();
        d.gsm->Initialize();
        d.gsm->Startup();
        m_clouds.EndFrame(d.index);
        ++m_expected.sessions;
    }

    void Stop(Device& d) {
        Use(d);
        for (engine::GameObject* go : d.objects) engine::Object::DestroyImmediate(go);
        d.objects.clear();
        d.gm = nullptr;
        d.gsm = nullptr;
        ClearManagerSlots();
        CloudManager::Instance = nullptr;
    }

    void Restart(Device& d) {
        Stop(d);
        m_clouds.Reopen(d.index);
        Start(d);
    }

    void MeetAll() {
        for (Device& a : m_devices)
            for (Device& b : m_devices)
                if (&a != &b) m_clouds.Meet(a.index, b.index);
    }

    // One run of a random level: what it counts and the best it reaches.
    void Play(Device& d, Expected& e) {
        Use(d);
        const int level = Pick(kLevels);
        GameManager::Level& l = d.gm->levels[static_cast<std::size_t>(level)];
        d.gm->selectedLevel = &l;
        const int checkpoints = Pick(3), shields = Pick(3);
        for (int i = 0; i < checkpoints; ++i) d.gm->CheckpointUsed();
        for (int i = 0; i < shields; ++i) d.gm->ShieldUsed();
        const float fraction = Chance(0.3) ? 1.0f : static_cast<float>(Pick(1001)) / 1000.0f;
        const float playTime = static_cast<float>(Pick(600)) / 10.0f;
        d.gm->GameOver(fraction, Pick(4), Pick(2), playTime, checkpoints + shields > 0);
        d.gsm->IncreaseProgress(GameServiceManager::AchievementType::Die, 1, false);
        e.retries[level] += 1;
        e.seconds[level] += static_cast<long long>(std::nearbyint(playTime));
        e.checkpoints[level] += checkpoints;
        e.shields[level] += shields;
        e.deaths += 1;
        const bool complete = GameManager::IsCompletion(fraction);
        e.best[level] = std::max(e.best[level], complete ? 1.0f : fraction);
        e.completed[level] = e.completed[level] || complete;
    }

    void Step() {
        const int which = Pick(kDevices);
        Device& d = m_devices[static_cast<std::size_t>(which)];
        switch (Pick(5)) {
        case 0:
        case 1: {
            // A run; now and then the process is killed before the frame's writes reach one
            // store or both, and it starts again.
            const auto prefsBefore = d.prefs.values;
            m_clouds.Mark(d.index);
            Expected e = m_expected;
            Play(d, e);
            const int kill = Chance(0.25) ? 1 + Pick(3) : 0; // 1: local lost, 2: cloud lost, 3: both
            if (kill & 1) d.prefs.values = prefsBefore;
            if (kill & 2) m_clouds.LoseSinceMark(d.index);
            else if (kill) m_clouds.Commit(d.index);
            else m_clouds.EndFrame(d.index);
            // A share survives in either store, so only losing both loses the run.
            if (kill != 3) m_expected = e;
            if (kill) Restart(d);
            break;
        }
        case 2: Restart(d); break;
        default: {
            // The platform syncs one replica into another, in no particular order.
            Device& from = m_devices[static_cast<std::size_t>((which + 1 + Pick(kDevices - 1)) % kDevices)];
            const std::vector<std::string> keys = m_clouds.Meet(d.index, from.index);
            Use(d);
            m_clouds.Announce(d.index, keys);
            break;
        }
        }
    }

    void Check(int index) {
        Device& d = m_devices[static_cast<std::size_t>(index)];
        Use(d);
        SCOPED_TRACE("device " + std::to_string(index));
        for (int i = 0; i < kLevels; ++i) {
            const GameManager::Level& l = d.gm->levels[static_cast<std::size_t>(i)];
            const std::size_t k = static_cast<std::size_t>(i);
            EXPECT_EQ(l.totalRetries, m_expected.retries[k]) << Id(i);
            EXPECT_EQ(l.timeSpentInSeconds, m_expected.seconds[k]) << Id(i);
            EXPECT_EQ(l.checkpointsUsed, m_expected.checkpoints[k]) << Id(i);
            EXPECT_EQ(l.shieldsUsed, m_expected.shields[k]) << Id(i);
            EXPECT_FLOAT_EQ(l.percentageCompleted, m_expected.best[k]) << Id(i);
            EXPECT_EQ(l.rewardRecieved, m_expected.completed[k]) << Id(i);
        }
        EXPECT_EQ(d.gm->playerStats->sessions(), m_expected.sessions);
        EXPECT_EQ(d.gsm->GetProgress(GameServiceManager::AchievementType::Die), m_expected.deaths);
    }
};

enum class Cloud { fake, sqlite, redis, redisSharedLoop };

// Histories against fresh clouds: the fake's replicas, a new cloud file, or (with a server) a new
// player's cloud.
void RunHistories(int count, unsigned seed, Cloud kind = Cloud::fake, const RedisServer* server = nullptr) {
    engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
    for (int h = 0; h < count; ++h) {
        SCOPED_TRACE("history " + std::to_string(h) + " of seed " + std::to_string(seed));
        std::unique_ptr<Clouds> clouds;
        if (kind == Cloud::redis || kind == Cloud::redisSharedLoop)
            clouds = std::make_unique<RedisClouds>(*server, "h" + std::to_string(seed) + "-" + std::to_string(h),
                                                   kind == Cloud::redisSharedLoop);
        else if (kind == Cloud::sqlite) clouds = std::make_unique<SqliteClouds>();
        else clouds = std::make_unique<FakeClouds>();
        History(seed + static_cast<unsigned>(h), *clouds).Run(30);
        engine::SceneRuntime::Reset();
        if (::testing::Test::HasFailure()) break;
    }
    engine::SceneRuntime::Reset();
    engine::Log::SetSink(nullptr);
    Platform::prefs = nullptr;
    Platform::cloud = nullptr;
    Platform::localization = nullptr;
    ClearManagerSlots();
}

} // namespace

TEST(DeviceConvergence, RandomHistoriesAddUpCountersAndKeepTheBest) { RunHistories(200, 1); }

// The same over many more histories (slow label).
TEST(DeviceConvergence, ManyHistoriesAddUpCountersAndKeepTheBest) { RunHistories(10000, 100000); }

// The same with every device on one Redis server of the test's own.
class RedisDeviceConvergence : public ::testing::Test {
protected:
    void SetUp() override {
        if (!RedisServer::Installed() || !server.Start()) GTEST_SKIP() << "no redis-server on this machine";
    }
    RedisServer server;
};

TEST_F(RedisDeviceConvergence, RandomHistoriesAddUpCountersAndKeepTheBest) { RunHistories(8, 1, Cloud::redis, &server); }

// The same with the three devices on one loop.
TEST_F(RedisDeviceConvergence, RandomHistoriesOnOneLoopAddUpCountersAndKeepTheBest) {
    RunHistories(8, 2, Cloud::redisSharedLoop, &server);
}

// Many more (slow label).
TEST_F(RedisDeviceConvergence, ManyHistoriesAddUpCountersAndKeepTheBest) {
    RunHistories(200, 100000, Cloud::redis, &server);
}

// The same with every device a process on one cloud file.
TEST(SqliteDeviceConvergence, RandomHistoriesAddUpCountersAndKeepTheBest) { RunHistories(8, 1, Cloud::sqlite); }

// Many more (slow label).
TEST(SqliteDeviceConvergence, ManyHistoriesAddUpCountersAndKeepTheBest) { RunHistories(300, 100000, Cloud::sqlite); }

// The platform's merge of replicas converges whatever the order: commutative, associative and
// idempotent on random replica contents.
TEST(DeviceConvergence, ReplicaMergeIsCommutativeAssociativeAndIdempotent) {
    std::mt19937 rng(7);
    auto random = [&](FakeCloudStore& s) {
        for (int i = 0; i < 12; ++i) {
            const std::string key = "k" + std::to_string(rng() % 6);
            switch (rng() % 4) {
            case 0: s.values[key] = static_cast<double>(rng() % 5); break;
            case 1: s.values[key] = static_cast<long long>(rng() % 5); break;
            case 2: s.values[key] = (rng() % 2) == 0; break;
            default: s.values[key] = std::string(rng() % 3, 'x'); break;
            }
        }
    };
    for (int round = 0; round < 500; ++round) {
        FakeCloudStore a, b, c;
        random(a);
        random(b);
        random(c);
        FakeCloudStore ab = a, ba = b;
        ab.MergeFrom(b);
        ba.MergeFrom(a);
        EXPECT_EQ(ab.values, ba.values) << "commutative, round " << round;
        FakeCloudStore left = ab, bc = b;
        left.MergeFrom(c);
        bc.MergeFrom(c);
        FakeCloudStore right = a;
        right.MergeFrom(bc);
        EXPECT_EQ(left.values, right.values) << "associative, round " << round;
        FakeCloudStore twice = ab;
        EXPECT_TRUE(twice.MergeFrom(ab).empty()) << "idempotent, round " << round;
        EXPECT_EQ(twice.values, ab.values);
    }
}
