#include "game/run/Autoplay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <limits>
#include <memory>

#include "engine/app/Application.h"
#include "engine/app/CommandLine.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/InputRecorder.h"
#include "engine/ui/ScriptTapResolver.h"
#include "engine/input/Screen.h"
#include "engine/physics/Collider.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/UIQuery.h"
#include "game/content/LevelDecore_Animated.h"
#include "game/content/LevelObject.h"
#include "game/content/LevelObject_Animator.h"
#include "game/content/LevelObject_Breakable.h"
#include "game/content/LevelObject_Cannon.h"
#include "game/content/LevelObject_Collectable.h"
#include "game/content/LevelObject_Disappearing.h"
#include "game/content/LevelObject_Hammer.h"
#include "game/content/LevelObject_KillObject.h"
#include "game/content/LevelObject_Pendulum.h"
#include "game/frame/GameManager.h"
#include "game/frame/GameOptions.h"
#include "game/replay/ReplayClockRecorder.h"
#include "game/replay/ReplayRun.h"
#include "game/run/GameplayManager.h"
#include "game/run/Level.h"
#include "game/run/LevelManager.h"
#include "game/run/Player.h"
#include "game/run/Swipes.h"
#include "game/ui/Menu_MainMenu.h"
#include "game/ui/UIManager.h"

namespace {

constexpr float kTile = LevelManager::kTileLength;
// A run the bot dies in more often than this ends at the next death, checkpoint or not.
constexpr int kMostDeaths = 25;
constexpr int kBig = 1000;
// Where a jump over a gap starts, in units of run past its edge: the ground probes still see
// the edge until then, and the far side comes into reach before the jump is spent.
constexpr float kGapJump = 0.3f;

// How far the runner travels with its body raised in a jump (all but the last 0.15 s of it).
float RaisedRun(const Player& p) { return std::max(0.0f, p.jumpDuration * p.levelJumpMultiplier - 0.15f) * p.runSpeed; }
// Where a glide starts before the middle of a beam's tile: the body is low from a tenth of the
// glide to 96 % of it, so this centres the low stretch on the beam.
float GlideLead(const Player& p) { return 0.53f * p.slideDuration * p.levelGlideMultiplier * p.runSpeed; }

int LaneOf(float x) { return std::clamp(static_cast<int>(std::lround(x / kTile)), -1, 1); }

// A beam a runner sees: its ray's beam object shown.
bool BeamLit(const LevelDecore_Animated::KillObjectOverride& k) {
    return k.killCollider && k.killCollider->gameObject()->activeInHierarchy();
}

// The laser gates ahead, as the runner watches them: the moment each first lights a beam,
// its order, and from these the lanes its beams block while the runner passes. A gate that
// has not lit yet blocks nothing that the runner could know of.
void LookAtGates(const Level& level, const Player& player, float z, int firstTile, std::vector<Autoplay::Row>& rows,
                 std::vector<Autoplay::GateSight>& gates) {
    engine::Transform* space = player.followRoot->parent();
    auto toRun = [&](const engine::Vector3& world) { return space ? space->InverseTransformPoint(world) : world; };
    const float radius = player.playerCollider ? player.playerCollider->radius : 0.3f;
    const float holdTiles = LevelDecore_Animated::kRayHold * player.runSpeed / kTile;
    // Slack for the frame or two between a beam lighting and the runner seeing it.
    constexpr float kSlack = 0.2f;
    // Gates behind the runner are forgotten.
    gates.erase(std::remove_if(gates.begin(), gates.end(),
                               [&](const Autoplay::GateSight& g) {
                                   return !g.gate || !g.gate->transform() ||
                                          toRun(g.gate->transform()->position()).z < z - 2 * kTile;
                               }),
                gates.end());
    for (const engine::Ref<LevelDecore>& ref : level.levelDecore) {
        const auto* gate = dynamic_cast<const LevelDecore_Animated*>(ref.get());
        if (!gate || !gate->gameObject()->activeInHierarchy()) continue;
        const float gateZ = toRun(gate->transform()->position()).z;
        if (gateZ < z - 2 * kTile || gateZ > z + (Autoplay::kHorizon + 1) * kTile) continue;
        auto it = std::find_if(gates.begin(), gates.end(), [&](const Autoplay::GateSight& g) { return g.gate == gate; });
        if (it == gates.end()) {
            gates.push_back({gate, false, 0});
            it = gates.end() - 1;
        }
        float nearZ = gateZ, farZ = gateZ;
        bool lit = false;
        for (const auto& k : gate->animatedKillObjects) {
            if (!k.killCollider) continue;
            const engine::Bounds b = k.killCollider->bounds();
            const float c = toRun(b.center).z;
            nearZ = std::min(nearZ, c - b.extents.z);
            farZ = std::max(farZ, c + b.extents.z);
            lit = lit || BeamLit(k);
        }
        if (it->woke && z < it->wokeAt - 0.01f) it->woke = false; // the runner was set back
        if (lit && !it->woke) {
            it->woke = true;
            it->wokeAt = z;
        }
        if (!it->woke) continue;
        const int blocked = Autoplay::LitLanesWhilePassing(static_cast<int>(gate->animationType), it->wokeAt,
                                                           nearZ - radius - kSlack, farZ + radius + kSlack, holdTiles);
        const int i = static_cast<int>(std::floor(gateZ / kTile)) - firstTile;
        if (i < 0 || i >= Autoplay::kHorizon) continue;
        for (int l = -1; l <= 1; ++l)
            if (blocked & (1 << (l + 1))) rows[static_cast<std::size_t>(i)].lanes[static_cast<std::size_t>(l + 1)].hard = true;
    }
}

// How far past a tile's edges the runner's ground probes still reach it.
constexpr float kOnTileSlack = 0.5f;

// A deadly part whose underside is above a gliding runner's head: a beam to glide under. Taken
// in the object's own frame, so a beam still dropping into place counts too.
template <class ToRun>
bool HangsOverhead(const LevelObject& o, const ToRun& toRun) {
    (void)toRun;
    for (const LevelObject::KillObject& k : o.killObjects) {
        if (!k.killCollider || !o.objectTransform) continue;
        if (o.objectTransform->InverseTransformPoint(k.killCollider->transform()->position()).y > 1.0f) return true;
    }
    return false;
}

// What the bot makes of each kind of level object; an object's kind is fixed for its life, so
// it is worked out once per object instead of by a chain of casts every frame.
enum class Kind : std::uint8_t { collectable, disappearing, breakable, hammer, cannon, pendulum, animator, killObject, other };

struct KindEntry {
    std::uint64_t id = 0; // the object the entry was made for
    Kind kind = Kind::other;
    engine::Ref<engine::Collider> collider; // the one a floor tile was last seen with
};

Kind KindOf(LevelObject& o) {
    if (dynamic_cast<LevelObject_Collectable*>(&o)) return Kind::collectable;
    if (dynamic_cast<LevelObject_Disappearing*>(&o)) return Kind::disappearing;
    if (dynamic_cast<LevelObject_Breakable*>(&o)) return Kind::breakable;
    if (dynamic_cast<LevelObject_Hammer*>(&o)) return Kind::hammer;
    if (dynamic_cast<LevelObject_Cannon*>(&o)) return Kind::cannon;
    if (dynamic_cast<LevelObject_Pendulum*>(&o)) return Kind::pendulum;
    if (dynamic_cast<LevelObject_Animator*>(&o)) return Kind::animator;
    if (dynamic_cast<LevelObject_KillObject*>(&o)) return Kind::killObject;
    return Kind::other;
}

// Entries by the object's index in the level's list, room for the whole list taken at once; an
// entry made for another object is made again.
std::vector<KindEntry>& KindTable(std::size_t objects) {
    static std::vector<KindEntry> entries;
    if (entries.size() < objects) entries.resize(objects);
    return entries;
}

KindEntry& KindAt(std::vector<KindEntry>& table, std::size_t index, LevelObject& o) {
    KindEntry& e = table[index];
    if (e.id != o.GetInstanceID()) {
        e.id = o.GetInstanceID();
        e.kind = KindOf(o);
        e.collider = nullptr;
    }
    return e;
}

// The level's objects that are shown, by index from `from` on. Objects are switched on and off
// a few times a second while the bot looks every frame, and most objects ahead are still hidden;
// the list is made again only when some object anywhere changed its activity or place (or was
// made or destroyed), which every such change counts in the structure version.
struct ShownIndex {
    const Level* level = nullptr;
    std::size_t size = 0, from = 0;
    std::uint64_t version = 0;
    bool made = false;
    std::vector<std::uint32_t> shown;
};

const std::vector<std::uint32_t>& ShownFrom(const Level& level, std::size_t from) {
    static ShownIndex index;
    const std::uint64_t version = engine::Object::structureVersion();
    if (!index.made || index.level != &level || index.size != level.levelObjects.size() || index.version != version ||
        from < index.from) {
        index.level = &level;
        index.size = level.levelObjects.size();
        index.from = from;
        index.version = version;
        index.made = true;
        index.shown.clear();
        index.shown.reserve(level.levelObjects.size()); // room once per level, not on every rebuild
        for (std::size_t k = from; k < level.levelObjects.size(); ++k) {
            LevelObject* o = level.levelObjects[k].get();
            if (o && o->gameObject()->activeInHierarchy() && o->objectTransform)
                index.shown.push_back(static_cast<std::uint32_t>(k));
        }
    }
    return index.shown;
}

// Whether the object has a collider, as GetComponent says, asking again only once the one
// last found is gone.
bool HasCollider(KindEntry& e, LevelObject& o) {
    if (engine::Collider* c = e.collider.get(); c && !c->IsDestroyRequested()) return true;
    engine::Collider* c = o.GetComponent<engine::Collider>();
    e.collider = c;
    return c != nullptr;
}

} // namespace

bool Autoplay::StandsThrough(const LevelObject_Disappearing& d, float from, float to) {
    if (d.toggleIterations <= 0 || d.timeVisible <= 0) return true; // never blinks
    // Walk its toggles: shown while the count is even.
    int count = d.visibleInLevel ? d.toggleCount : 0;
    bool hideNext = d.visibleInLevel ? d.hideNext : true;
    float t = 0, next = d.visibleInLevel ? d.timer : d.timeVisible;
    for (int guard = 0; guard < 64; ++guard) {
        const bool shown = count % 2 == 0;
        const bool last = count >= d.toggleIterations || !(next > 0);
        const float end = last ? std::numeric_limits<float>::infinity() : t + next;
        if (!shown && end > from && t < to) return false;
        if (last || end >= to) return true;
        t = end;
        ++count;
        next = hideNext ? d.timeInvisible : d.timeVisible;
        hideNext = !hideNext;
    }
    return true;
}

int Autoplay::CellCost(const Row& row, int lane) {
    const Cell& c = row.lanes[static_cast<std::size_t>(lane + 1)];
    if (!row.known) return 0;
    if (c.hard) return kBig;
    int cost = 0;
    const bool gapEverywhere = !row.lanes[0].floor && !row.lanes[1].floor && !row.lanes[2].floor;
    if (!c.floor && !gapEverywhere) cost += kBig / 2; // a fall unless the whole row is jumped
    if (c.low || c.high) cost += kBig / 4;
    if (c.shaky) cost += 40;
    if (c.pickup) cost -= 20;
    return cost;
}

std::vector<int> Autoplay::PlanLanes(const std::vector<Row>& rows, int start) {
    std::vector<int> path;
    PlanScratch scratch;
    PlanLanes(rows.data(), static_cast<int>(rows.size()), start, path, scratch);
    return path;
}

void Autoplay::PlanLanes(const Row* rows, int n, int start, std::vector<int>& path, PlanScratch& scratch) {
    path.clear();
    if (n <= 0) return;
    start = std::clamp(start, -1, 1);
    constexpr int kInf = std::numeric_limits<int>::max() / 4;
    // Cost, then the sum of the tiles where the lane changes: of equal paths the one that
    // moves sooner wins, since the move then has more time.
    using Score = std::pair<int, int>;
    const Score none{kInf, 0};
    auto& best = scratch.best;
    auto& from = scratch.from;
    best.resize(static_cast<std::size_t>(n));
    from.resize(static_cast<std::size_t>(n));
    auto at = [](auto& v, int t, int l) -> auto& { return v[static_cast<std::size_t>(t)][static_cast<std::size_t>(l + 1)]; };
    for (int l = -1; l <= 1; ++l) at(best, 0, l) = l == start ? Score{CellCost(rows[0], l), 0} : none;
    for (int t = 1; t < n; ++t) {
        const Row& row = rows[t];
        const Row& prevRow = rows[t - 1];
        for (int l = -1; l <= 1; ++l) {
            Score bestScore = none;
            int bestFrom = l;
            for (int p = std::max(-1, l - 1); p <= std::min(1, l + 1); ++p) {
                const Score prev = at(best, t - 1, p);
                if (prev.first >= kInf) continue;
                Score c{prev.first + CellCost(row, l), prev.second};
                // While moving the runner stands in both lanes on both tiles of the change.
                if (p != l) {
                    c.first += 2 + std::max(0, CellCost(row, p)) + std::max(0, CellCost(prevRow, l));
                    c.second += t;
                }
                if (c < bestScore) {
                    bestScore = c;
                    bestFrom = p;
                }
            }
            at(best, t, l) = bestScore;
            at(from, t, l) = bestFrom;
        }
    }
    int lane = start;
    for (int l = -1; l <= 1; ++l)
        if (at(best, n - 1, l) < at(best, n - 1, lane)) lane = l;
    path.resize(static_cast<std::size_t>(n));
    for (int t = n - 1; t >= 0; --t) {
        path[static_cast<std::size_t>(t)] = lane;
        if (t > 0) lane = at(from, t, lane);
    }
}

int Autoplay::LitLanesWhilePassing(int type, float wokeAt, float nearZ, float farZ, float holdTiles) {
    // The lanes (bit lane + 1) each slot of a gate's bar lights, per animation type; a slot
    // is one beat, so one tile of run.
    static constexpr int kSlots[4][4] = {{1, 2, 4, 0}, {4, 2, 1, 0}, {2, 5, 0, 0}, {5, 2, 0, 0}};
    if (type < 0 || type > 3) return 7;
    const float b0 = (nearZ - wokeAt) / kTile, b1 = (farZ - wokeAt) / kTile;
    int lit = 0;
    for (int k = 0; k < 4; ++k) {
        const int lanes = kSlots[type][k];
        if (!lanes) continue;
        for (float on = static_cast<float>(k); on <= b1; on += 4)
            if (on + 1 + holdTiles >= b0) lit |= lanes;
    }
    return lit;
}

std::vector<Autoplay::Row> Autoplay::Look(const LevelManager& lm, int firstTile, float* runnerZ) {
    std::vector<Row> rows;
    Look(lm, firstTile, runnerZ, rows, nullptr);
    return rows;
}

void Autoplay::Look(const LevelManager& lm, int firstTile, float* runnerZ, std::vector<Row>& rows,
                    std::vector<GateSight>* gates) {
    rows.assign(static_cast<std::size_t>(kHorizon), Row{});
    Level* level = lm.GetLoadedLevel();
    Player* player = lm.player.get();
    if (!level || !player || !player->followRoot) return;
    engine::Transform* space = player->followRoot->parent();
    auto toRun = [&](const engine::Vector3& world) { return space ? space->InverseTransformPoint(world) : world; };
    const float z = player->followRoot->localPosition.z;
    if (runnerZ) *runnerZ = z;
    int farthest = -1;
    auto rowAt = [&](int tile) -> Row* {
        const int i = tile - firstTile;
        return i >= 0 && i < kHorizon ? &rows[static_cast<std::size_t>(i)] : nullptr;
    };
    auto mark = [&](int tile, int lane, auto&& f) {
        if (Row* r = rowAt(tile)) f(r->lanes[static_cast<std::size_t>(lane + 1)]);
    };
    // What lies before the tween pass's first index is more than three tiles behind the runner.
    const std::size_t first = static_cast<std::size_t>(std::clamp(lm.startUpdateIndex, 0, static_cast<int>(level->levelObjects.size())));
    std::vector<KindEntry>& kinds = KindTable(level->levelObjects.size());
    const std::vector<std::uint32_t>& shown = ShownFrom(*level, first);
    for (auto at = std::lower_bound(shown.begin(), shown.end(), first); at != shown.end(); ++at) {
        const std::size_t k = *at;
        LevelObject* o = level->levelObjects[k].get();
        const engine::Vector3 p = toRun(o->objectTransform->position());
        const int tile = static_cast<int>(std::floor(p.z / kTile));
        if (tile < firstTile - 1) continue;
        if (tile >= firstTile + kHorizon + 8) break; // sorted along the run
        farthest = std::max(farthest, tile);
        const int lane = LaneOf(p.x);
        KindEntry& e = KindAt(kinds, k, *o);
        switch (e.kind) {
        case Kind::collectable:
            if (!static_cast<LevelObject_Collectable*>(o)->collected) mark(tile, lane, [](Cell& c) { c.pickup = true; });
            break;
        case Kind::disappearing: {
            // On the tile from a little before its near edge to a little past its far edge.
            const auto* d = static_cast<LevelObject_Disappearing*>(o);
            const float speed = std::max(player->runSpeed, 0.1f);
            const float enter = (tile * kTile - kOnTileSlack - z) / speed, leave = ((tile + 1) * kTile + kOnTileSlack - z) / speed;
            const bool stands = StandsThrough(*d, std::max(0.0f, enter), std::max(0.0f, leave));
            mark(tile, lane, [stands](Cell& c) {
                c.shaky = true;
                c.floor = c.floor || stands;
            });
            break;
        }
        case Kind::breakable: mark(tile, lane, [](Cell& c) { c.hard = true; }); break;
        case Kind::hammer:
            for (int t = tile - 1; t <= tile + 1; ++t) mark(t, lane, [](Cell& c) { c.hard = true; });
            break;
        case Kind::cannon:
            // Its shots fly down its lane towards the runner.
            for (int t = firstTile - 1; t <= tile; ++t) mark(t, lane, [](Cell& c) { c.hard = true; });
            break;
        case Kind::pendulum:
            if (Row* r = rowAt(tile)) {
                r->jumpAcross = true;
                r->jumpAt = p.z - 0.85f;
            }
            break;
        case Kind::animator:
            // A spinning block reaches further along the run as it turns: it is gone round.
            if (!HangsOverhead(*o, toRun)) mark(tile, lane, [](Cell& c) { c.hard = true; });
            else mark(tile, lane, [](Cell& c) { c.high = true; });
            break;
        case Kind::killObject:
            if (HangsOverhead(*o, toRun)) mark(tile, lane, [](Cell& c) { c.high = true; });
            else mark(tile, lane, [](Cell& c) { c.low = true; });
            break;
        case Kind::other:
            if (HasCollider(e, *o) && o->gameObject()->layer == 8) mark(tile, lane, [](Cell& c) { c.floor = true; });
            break;
        }
    }
    for (int i = 0; i < kHorizon; ++i) rows[static_cast<std::size_t>(i)].known = firstTile + i <= farthest;
    if (gates) LookAtGates(*level, *player, z, firstTile, rows, *gates);
}

namespace {

// Feeds finger gestures into the input queue: down, then a move past the threshold on the
// next frame (the frame the swipe counts), then up. Gestures overlap on separate fingers.
class Fingers {
public:
    explicit Fingers(int firstFinger = 0) : m_next(firstFinger) {}
    void Start(Autoplay::Gesture g) { m_queue.push_back(g); }

    // A finger down at `at` and up there in the next frame, as a tap on a button.
    void Tap(engine::Vector2 at) { m_tapsDue.push_back(at); }

    void Pump() {
        for (const TapDown& t : m_tapsDown) {
            engine::Input::PushTouch(engine::InputEventType::TouchUp, t.finger, t.at);
            m_free.push_back(t.finger);
        }
        m_tapsDown.clear();
        for (const engine::Vector2& at : m_tapsDue) {
            const TapDown t{NextFinger(), at};
            engine::Input::PushTouch(engine::InputEventType::TouchDown, t.finger, t.at);
            m_tapsDown.push_back(t);
        }
        m_tapsDue.clear();
        const engine::Vector2 centre(engine::Screen::width * 0.5f, engine::Screen::height * 0.5f);
        const float len = std::max(60.0f, 0.4f * (engine::Screen::dpi > 0 ? engine::Screen::dpi : 250.0f));
        for (auto it = m_live.begin(); it != m_live.end();) {
            if (it->moved) {
                engine::Input::PushTouch(engine::InputEventType::TouchUp, it->finger, it->at);
                m_free.push_back(it->finger);
                it = m_live.erase(it);
                continue;
            }
            it->at = centre + it->dir * len;
            engine::Input::PushTouch(engine::InputEventType::TouchMove, it->finger, it->at);
            it->moved = true;
            ++it;
        }
        if (!m_queue.empty()) {
            const Autoplay::Gesture g = m_queue.front();
            m_queue.erase(m_queue.begin());
            Live l;
            l.finger = NextFinger();
            l.dir = g == Autoplay::Gesture::left ? engine::Vector2(-1, 0)
                    : g == Autoplay::Gesture::right ? engine::Vector2(1, 0)
                    : g == Autoplay::Gesture::up ? engine::Vector2(0, 1)
                                                 : engine::Vector2(0, -1);
            l.at = centre;
            engine::Input::PushTouch(engine::InputEventType::TouchDown, l.finger, centre);
            m_live.push_back(l);
        }
    }
    bool Idle() const { return m_queue.empty() && m_live.empty() && m_tapsDue.empty() && m_tapsDown.empty(); }

private:
    struct TapDown {
        int finger = 0;
        engine::Vector2 at;
    };
    std::vector<engine::Vector2> m_tapsDue;
    std::vector<TapDown> m_tapsDown;
    struct Live {
        int finger = 0;
        engine::Vector2 dir, at;
        bool moved = false;
    };
    int NextFinger() {
        if (!m_free.empty()) {
            std::sort(m_free.begin(), m_free.end());
            const int f = m_free.front();
            m_free.erase(m_free.begin());
            return f;
        }
        return m_next++;
    }
    std::vector<Autoplay::Gesture> m_queue;
    std::vector<Live> m_live;
    std::vector<int> m_free;
    int m_next = 0;
};

// Hands the bot's swipes to the fingers while a run is being played, through a Human when the
// bot plays with less than full skill.
class Driver {
public:
    Driver() = default;
    Driver(float skill, std::uint32_t seed) {
        if (skill < 1) m_human.emplace(Autoplay::LimitsFor(skill), seed);
    }
    void Frame(Fingers& fingers) {
        LevelManager* lm = LevelManager::Instance;
        GameplayManager* gp = GameplayManager::Instance;
        if (!lm || !gp || !lm->player || gp->GetGameplayState() != GameplayState::playing || lm->IsPaused()) return;
        m_clock += engine::Time::deltaTime;
        if (!fingers.Idle()) return; // the runner has not seen the last swipe yet
        const auto g = m_bot.Decide(*lm, engine::Time::deltaTime);
        if (!m_human) {
            if (g) fingers.Start(*g);
            return;
        }
        const Player& p = *lm->player;
        const float z = p.followRoot ? p.followRoot->localPosition.z : 0;
        if (const auto h = m_human->Filter(g, m_bot.plan(), m_bot.timed(), m_clock, z, p.runSpeed)) fingers.Start(*h);
    }

private:
    Autoplay::Bot m_bot;
    std::optional<Autoplay::Human> m_human;
    float m_clock = 0;
};

} // namespace

Autoplay::Bot::Bot() {
    m_rows.reserve(kHorizon);
    m_path.reserve(kHorizon);
    m_scratch.best.reserve(kHorizon);
    m_scratch.from.reserve(kHorizon);
    m_gates.reserve(8);
}

std::optional<Autoplay::Gesture> Autoplay::Bot::Decide(const LevelManager& lm, float frameTime) {
    if (!lm.player) return std::nullopt;
    const Player& p = *lm.player;
    if (p.enteredPortal) return std::nullopt;
    const float z = p.followRoot ? p.followRoot->localPosition.z : 0;
    const int tile = static_cast<int>(std::floor(z / kTile));
    float runnerZ = z;
    // One row behind the runner, so that a gap under the runner is seen from its start.
    Look(lm, tile - 1, &runnerZ, m_rows, &m_gates);
    const std::vector<Row>& rows = m_rows;
    PlanLanes(rows.data() + 1, static_cast<int>(rows.size()) - 1, p.currentLane, m_path, m_scratch);
    const std::vector<int>& path = m_path;
    m_plan.count = 0;
    m_plan.seenTo = -1000;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].known) m_plan.seenTo = tile - 1 + static_cast<int>(i);
    for (int l = p.currentLane; int next : path)
        if (next != l && m_plan.count < kHorizon) {
            m_plan.changes[static_cast<std::size_t>(m_plan.count++)] = next < l ? Gesture::left : Gesture::right;
            l = next;
        }
    if (path.size() < 2) return std::nullopt;

    // A jump for what lies in the lane ahead: a gap the whole row shares, a swinging blade,
    // or a low obstacle the plan could not go round.
    const bool canJump = p.jumpTimer <= 0.1f && p.fallLength > -0.2f;
    bool jumpSoon = false;
    m_timed.valid = false;
    auto gapRow = [](const Row& r) { return r.known && !r.lanes[0].floor && !r.lanes[1].floor && !r.lanes[2].floor; };
    for (std::size_t i = 1; i < rows.size() && i < 5; ++i) {
        const Row& r = rows[i];
        if (!r.known) break;
        const int t = tile - 1 + static_cast<int>(i);
        const auto& cell = r.lanes[static_cast<std::size_t>(p.currentLane + 1)];
        float at = -1;
        bool glide = false;
        if (gapRow(r) && !gapRow(rows[i - 1]))
            at = t * kTile + kGapJump;
        else if (r.jumpAcross)
            at = r.jumpAt;
        else if (cell.low)
            at = (t + 0.5f) * kTile - 0.5f * RaisedRun(p); // the raised body centred on the obstacle
        else if (cell.high) {
            at = (t + 0.5f) * kTile - GlideLead(p);
            glide = true;
        }
        if (at < 0) continue;
        m_timed = {true, t, glide, at};
        // The swipe counts on the next frame.
        const float next = runnerZ + p.runSpeed * std::max(frameTime, 1.0f / 120.0f);
        if (next >= at - 0.6f && m_jumpedFor != t) jumpSoon = true;
        if (next >= at && next < at + 0.6f && m_jumpedFor != t && (glide || canJump)) {
            m_jumpedFor = t;
            return glide ? Gesture::down : Gesture::up;
        }
        break; // the nearest jump or glide decides; the lane waits for it
    }

    const int want = path[1] != p.currentLane ? path[1] : path[0];
    // Over a gap the runner cannot change lanes.
    const bool canMove = p.fallLength > -0.2f && p.jumpTimer <= 0.35f && !jumpSoon && !gapRow(rows[1]);
    if (want != p.currentLane && canMove) return want < p.currentLane ? Gesture::left : Gesture::right;
    return std::nullopt;
}

Autoplay::Limits Autoplay::LimitsFor(float skill) {
    const float k = 1 - std::clamp(skill, 0.0f, 1.0f);
    return {0.6f * k, 0.12f * k, 0.3f * k};
}

namespace {

// Spreads a seed over the whole state, so that neighbouring seeds (a run and its tries from a
// checkpoint) draw unrelated numbers; a plain multiple of the seed gives them almost the same draws.
std::uint64_t MixSeed(std::uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

Autoplay::Draws::Draws(std::uint32_t seed) : m_state(MixSeed(seed)) {}

Autoplay::Human::Human(Limits limits, std::uint32_t seed) : m_limits(limits), m_draws(seed) {}

double Autoplay::Draws::Uniform() {
    m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(m_state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

float Autoplay::Human::SeenAt(int tile) const { return m_seenAt[static_cast<std::size_t>(((tile % kSeenSlots) + kSeenSlots) % kSeenSlots)]; }

std::optional<Autoplay::Gesture> Autoplay::Human::Filter(std::optional<Gesture> wish, const Plan& plan, const Timed& timed, float now,
                                                         float runnerZ, float speed) {
    // A run that goes on from a checkpoint is a new try: what stands ahead is answered again.
    if (runnerZ < m_lastZ - 1.5f) {
        m_seenTo = -1000;
        m_timedTile = m_firedTile = -1000;
        m_pendingCount = 0;
    }
    m_lastZ = runnerZ;
    for (int t = std::max(m_seenTo + 1, plan.seenTo - kSeenSlots + 1); t <= plan.seenTo; ++t)
        m_seenAt[static_cast<std::size_t>(((t % kSeenSlots) + kSeenSlots) % kSeenSlots)] = now;
    m_seenTo = std::max(m_seenTo, plan.seenTo);

    const bool rested = now - m_lastMove >= m_limits.minGap;
    // A jump or a glide: aimed at its moment, give or take, once its tile has been seen for a reaction time.
    if (timed.valid && timed.tile != m_timedTile) {
        m_timedTile = timed.tile;
        m_timedOffset = static_cast<float>(m_draws.Uniform()) * m_limits.timing;
    }
    const float seen = timed.tile <= m_seenTo && timed.tile > m_seenTo - kSeenSlots ? SeenAt(timed.tile) : now;
    if (timed.valid && timed.tile == m_timedTile && m_firedTile != m_timedTile && rested && now >= seen + m_limits.reaction &&
        runnerZ >= timed.at + m_timedOffset * speed) {
        m_firedTile = m_timedTile;
        m_lastMove = now;
        return timed.glide ? Gesture::down : Gesture::up;
    }
    // The lane changes: those the plan still asks for in the same order keep their answer
    // times; each new one is answered a reaction time after it first appears.
    int same = 0;
    while (same < m_pendingCount && same < plan.count && m_pending[static_cast<std::size_t>(same)] == plan.changes[static_cast<std::size_t>(same)])
        ++same;
    for (int i = same; i < plan.count; ++i) {
        m_pending[static_cast<std::size_t>(i)] = plan.changes[static_cast<std::size_t>(i)];
        m_pendingAt[static_cast<std::size_t>(i)] = now + m_limits.reaction + static_cast<float>(std::fabs(m_draws.Uniform())) * m_limits.timing;
    }
    m_pendingCount = plan.count;
    if (wish && (*wish == Gesture::left || *wish == Gesture::right) && m_pendingCount > 0 && *wish == m_pending[0] &&
        now >= m_pendingAt[0] && rested) {
        // The move is made: the rest of the plan keeps its answer times.
        for (int i = 1; i < m_pendingCount; ++i) {
            m_pending[static_cast<std::size_t>(i - 1)] = m_pending[static_cast<std::size_t>(i)];
            m_pendingAt[static_cast<std::size_t>(i - 1)] = m_pendingAt[static_cast<std::size_t>(i)];
        }
        --m_pendingCount;
        m_lastMove = now;
        return wish;
    }
    return std::nullopt;
}

namespace {

struct Totals {
    int diamonds = 0, crowns = 0;
};

Totals CountPickups(const Level* level) {
    Totals t;
    if (!level) return t;
    for (const auto& ref : level->levelObjects)
        if (auto* c = dynamic_cast<LevelObject_Collectable*>(ref.get()))
            (c->type == LevelObject_Collectable::Type::crown ? t.crowns : t.diamonds) += 1;
    return t;
}

} // namespace

std::optional<int> Autoplay::Run(const engine::AppOptions& app, const GameOptions& o) {
    if (!o.level && !app.scriptFile.empty()) {
        PlayEveryRun(true);
        return std::nullopt; // the app loop runs on with its own limits and result line
    }
    const int number = o.level.value_or(1);
    const std::string sceneName = GameManager::LevelSceneName(number - 1);
    if (number < 1 || number > 99 || !engine::SceneManager::SceneExists(sceneName)) {
        std::fprintf(stderr, "vorlen: --level %d: there is no level scene \"%s\"\n", number, sceneName.c_str());
        return 2;
    }
    PlayOptions p;
    p.level = number;
    p.skill = static_cast<float>(o.skill.value_or(1.0));
    p.seed = static_cast<std::uint32_t>(o.seed.value_or(0));
    p.drive = app.scriptFile.empty(); // a script replays recorded fingers instead
    p.maxFrames = app.frames;
    p.practice = Practice::FromOptions(o);
    // The run's input as it went in, for its replay: the --record file's, else a recorder's of its own.
    std::unique_ptr<engine::InputRecorder> recorder;
    if (app.recordFile.empty()) {
        recorder = std::make_unique<engine::InputRecorder>();
        recorder->Attach();
    }
    ReplayClockRecorder clock;
    clock.Install();
    clock.BeginWithNextFrame();
    const nlohmann::json result = Play(p);
    clock.Uninstall();
    std::string input;
    if (recorder) {
        recorder->Detach();
        input = recorder->text();
    } else {
        std::ifstream recorded(app.recordFile, std::ios::binary);
        std::ostringstream text;
        text << recorded.rdbuf();
        input = text.str();
    }
    const std::string state = result.value("state", "");
    if (state == "completed" || state == "died") {
        Replay replay = ReplayRun::Make(result, number, std::move(input));
        replay.clock = clock.clock();
        ReplayRun::Keep(app.dataDir, replay);
    }
    std::printf("%s\n", result.dump().c_str());
    std::fflush(stdout);
    return result.value("state", "") == "completed" ? 0 : 1;
}

nlohmann::json Autoplay::Play(const PlayOptions& options) {
    using engine::Application;
    const int number = options.level;
    const std::string sceneName = GameManager::LevelSceneName(number - 1);
    const bool drive = options.drive;
    Fingers fingers;
    Driver driver(options.skill, options.seed);
    int checkpointsUsed = 0;
    std::vector<int> deathTiles;
    const auto wall0 = std::chrono::steady_clock::now();
    const double sim0 = engine::Time::unscaledTime;
    const std::int64_t frame0 = engine::Time::frameCount;

    enum class Stage { startup, loading, start, playing, ended } stage = Stage::startup;
    int deaths = 0, lastTenth = 0;
    bool completed = false;
    std::string outcome = "timeout";
    float endPercentage = 0;
    int endDiamonds = 0, endCrowns = 0;
    bool helpers = false;
    std::int64_t startFrame = 0, diedFrame = -1;
    engine::Event<>::Token diedToken = 0, continueToken = 0;
    bool continued = false;      // the run went back to its checkpoint
    std::int64_t tappedFrame = -1; // when the bot last tapped the checkpoint popup's use button
    GameplayManager* subscribed = nullptr;

    const engine::Application::HookId inputHook = Application::AddInputHook([&] {
        if (!drive) return;
        // The in-game menu's swipe up; again after a while if the menu was still moving in.
        if (stage == Stage::start && engine::Time::frameCount >= startFrame && fingers.Idle()) {
            fingers.Start(Gesture::up);
            startFrame = engine::Time::frameCount + 30;
        }
        if (stage == Stage::playing) driver.Frame(fingers);
        fingers.Pump();
    });
    // The in-game menu turns the swipe up into the start of the run; without a UI in the
    // start-up scene this stands in for it.
    const engine::Application::HookId menuHook = Application::AddPostUpdateHook([&] {
        GameplayManager* gp = GameplayManager::Instance;
        LevelManager* lm = LevelManager::Instance;
        if (stage != Stage::start || !gp || !lm || !lm->player || !lm->player->swipes) return;
        if (gp->GetGameplayState() == GameplayState::playing) {
            stage = Stage::playing;
            return;
        }
        if (UIManager::Instance || gp->GetGameplayState() != GameplayState::waiting) return;
        Swipes& s = *lm->player->swipes;
        s.UpdateSwipes();
        if (s.up) {
            stage = Stage::playing;
            gp->PlaySelectedLevel();
        }
    });

    double limitSeconds = 60;
    const std::int64_t maxFrames = options.maxFrames.value_or(std::numeric_limits<std::int64_t>::max());
    while (!Application::IsQuitRequested() && stage != Stage::ended) {
        Application::RunFrame();
        const std::int64_t frames = engine::Time::frameCount - frame0;
        GameManager* gm = GameManager::Instance;
        GameplayManager* gp = GameplayManager::Instance;
        LevelManager* lm = LevelManager::Instance;
        if (gp && gp != subscribed) {
            subscribed = gp;
            continueToken = gp->MoveToCheckpoint.Subscribe([&] { continued = true; });
            diedToken = gp->PlayerDied.Subscribe([&] {
                ++deaths;
                diedFrame = engine::Time::frameCount;
                const LevelManager* l = LevelManager::Instance;
                if (l && l->player && l->player->followRoot)
                    deathTiles.push_back(static_cast<int>(std::floor(l->player->followRoot->localPosition.z / kTile)));
            });
        }
        UIManager* ui = UIManager::Instance;
        // A player picks a level once the first-start intro has given way to the main menu.
        if (stage == Stage::startup && gm && lm && gp && !gm->GetLevels().empty() && !gm->IsWatchingIntro() &&
            (!ui || !ui->IsAnyMenuInTransition()) && frames > 1) {
            if (number > static_cast<int>(gm->GetLevels().size()) || gm->GetLevels()[static_cast<std::size_t>(number - 1)].notYetAvailable) {
                std::fprintf(stderr, "vorlen: --level %d is not a playable level of the catalogue\n", number);
                outcome = "notInCatalogue";
                break;
            }
            // As the main menu's Play does: select and load the level, bring in the in-game menu,
            // and stop the menu's own background switching (its first transition would otherwise
            // bring back the background of the carousel's page over the chosen level's).
            gm->SelectLevel(&gm->GetLevels()[static_cast<std::size_t>(number - 1)], true);
            if (options.practice) gp->SetPractice(*options.practice);
            if (ui)
                for (const auto& m : ui->menus)
                    if (auto* main = dynamic_cast<Menu_MainMenu*>(m.menu.get())) main->clickedPlay = true;
            if (ui) ui->PushIn("MENU_INGAME");
            stage = Stage::loading;
        } else if (stage == Stage::loading && lm && lm->GetLoadedLevel() && lm->loadedLevelScene.name() == sceneName &&
                   gp && gp->GetGameplayState() == GameplayState::waiting) {
            Level* level = lm->GetLoadedLevel();
            const double tempo = options.practice ? options.practice->tempo : 1.0;
            limitSeconds = engine::Time::unscaledTime - sim0 + level->length * 60.0 / std::max(1.0f, level->levelBPM) / tempo + 20;
            stage = Stage::start;
            startFrame = engine::Time::frameCount + 10;
        } else if (stage == Stage::playing && gp && continued) {
            // Back at the checkpoint (the bot's tap or a replayed one): the run goes on with the
            // next swipe up.
            continued = false;
            ++checkpointsUsed;
            diedFrame = -1;
            tappedFrame = -1;
            driver = Driver(options.skill, options.seed + static_cast<std::uint32_t>(checkpointsUsed) * 7919u);
            stage = Stage::start;
            startFrame = engine::Time::frameCount + 30;
            limitSeconds += 60;
        } else if (stage == Stage::playing && gp && gp->GetGameplayState() == GameplayState::waiting) {
            // The run is over: the state machine has handed the result on and waits again.
            endPercentage = gp->GetPercentCompleted();
            endDiamonds = gp->GetDiamondsCollected();
            endCrowns = gp->GetCrownsCollected();
            helpers = gp->hasUsedCheckpoint || gp->hasUsedShield;
            completed = endPercentage >= 1;
            outcome = completed ? "completed" : "died";
            stage = Stage::ended;
        } else if (stage == Stage::playing && lm && lm->GetLoadedLevel()) {
            const int tenth = static_cast<int>(std::floor(gp->GetPercentCompleted() * 10 + 1e-4));
            if (tenth > lastTenth && options.progress) {
                lastTenth = tenth;
                std::fprintf(stderr, "autoplay: level %d: %d%% after %lld frames (%.1f s)\n", number, std::min(100, tenth * 10),
                             static_cast<long long>(frames), engine::Time::unscaledTime - sim0);
            }
            // Offered a checkpoint, the bot takes it as a player does: a second after the popup
            // shows, a finger on its use button (input, so that the run's replay has it too),
            // then the swipe up that goes on from there.
            constexpr const char* kUsePath = "UI/Popups/Popup_Checkpoint/Window/UseButton";
            if (drive && diedFrame >= 0 && gp->GetGameplayState() == GameplayState::died && ui &&
                ui->GetActivePopupID() == "POPUP_CHECKPOINT" && engine::Time::frameCount - diedFrame > 120 &&
                deaths <= kMostDeaths && (tappedFrame < 0 || engine::Time::frameCount - tappedFrame > 60)) {
                engine::GameObject* use = engine::UIQuery::Find(kUsePath);
                engine::Button* button = use ? use->GetComponent<engine::Button>() : nullptr;
                std::string why;
                if (button && use->activeInHierarchy() && button->IsInteractable())
                    if (const auto at = engine::ScriptTapResolver::Resolve(kUsePath, why)) {
                        fingers.Tap(*at);
                        tappedFrame = engine::Time::frameCount;
                    }
            }
            // No checkpoint popup answers: a death that does not end the run ends it here.
            if (diedFrame >= 0 && engine::Time::frameCount - diedFrame > 600) {
                outcome = "died";
                endPercentage = gp->GetPercentCompleted();
                endDiamonds = gp->GetDiamondsCollected();
                endCrowns = gp->GetCrownsCollected();
                break;
            }
        }
        if (engine::Time::unscaledTime - sim0 > limitSeconds || frames >= maxFrames) break;
    }
    // The frames after the end let the state machine hand the result on and the fingers lift.
    for (int i = 0; i < 3 && stage == Stage::ended; ++i) Application::RunFrame();

    Application::RemoveHook(inputHook);
    Application::RemoveHook(menuHook);
    if (subscribed && GameplayManager::Instance == subscribed) {
        subscribed->PlayerDied.Unsubscribe(diedToken);
        subscribed->MoveToCheckpoint.Unsubscribe(continueToken);
    }
    LevelManager* lm = LevelManager::Instance;
    const Level* level = lm ? lm->GetLoadedLevel() : nullptr;
    const Totals totals = CountPickups(level);
    GameplayManager* gp = GameplayManager::Instance;
    if (outcome == "timeout" && gp) {
        endPercentage = gp->GetPercentCompleted();
        endDiamonds = gp->GetDiamondsCollected();
        endCrowns = gp->GetCrownsCollected();
    }
    const bool perfect = completed && !helpers && endDiamonds == totals.diamonds && endCrowns == totals.crowns;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    return {{"level", number},
                                   {"levelBPM", level ? level->levelBPM : 0.0f},
                                   {"state", outcome},
                                   {"runState", gp ? GameplayStateName(gp->GetGameplayState()) : "none"},
                                   {"percentageCompleted", endPercentage},
                                   {"diamonds", {{"collected", endDiamonds}, {"total", totals.diamonds}}},
                                   {"crowns", {{"collected", endCrowns}, {"total", totals.crowns}}},
                                   {"perfectRun", perfect},
                                   {"deaths", deaths},
                                   {"checkpointsUsed", checkpointsUsed},
                                   {"deathTiles", deathTiles},
                                   {"skill", options.skill},
                                   {"frames", engine::Time::frameCount - frame0},
                                   {"simulatedSeconds", engine::Time::unscaledTime - sim0},
                                   {"wallSeconds", wall}};
}

namespace {

// The bot's side of a session: a fresh driver for every run, so that nothing it remembered of
// one run (gates, jumps) carries into the next.
struct RunAttendant {
    Fingers fingers{Autoplay::kSessionFinger};
    std::optional<Driver> driver;
    bool progress = true;
    int level = 0, lastTenth = 0;
    std::int64_t startFrame = 0;

    void Frame() {
        GameplayManager* gp = GameplayManager::Instance;
        if (!gp || gp->GetGameplayState() != GameplayState::playing) {
            driver.reset();
        } else if (!driver) {
            driver.emplace();
            level = GameManager::Instance ? GameManager::Instance->GetSelectedLevelIndex() + 1 : 0;
            lastTenth = 0;
            startFrame = engine::Time::frameCount;
        }
        if (driver) {
            driver->Frame(fingers);
            const int tenth = static_cast<int>(std::floor(gp->GetPercentCompleted() * 10 + 1e-4));
            if (progress && tenth > lastTenth) {
                lastTenth = tenth;
                std::fprintf(stderr, "autoplay: level %d: %d%% after %lld frames\n", level, std::min(100, tenth * 10),
                             static_cast<long long>(engine::Time::frameCount - startFrame));
            }
        }
        // Fingers still down when a run ends are lifted all the same.
        fingers.Pump();
    }
};

} // namespace

void Autoplay::PlayEveryRun(bool progress) {
    auto attendant = std::make_shared<RunAttendant>();
    attendant->progress = progress;
    engine::Application::AddInputHook([attendant] { attendant->Frame(); });
}


