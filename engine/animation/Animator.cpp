/*
 * Plays an AnimatorController on a game object. UpdateAll updates the enabled animators in the
 * order they were made. One Update adopts a newly assigned controller, binds its curves to targets
 * as channels, steps every layer, writes the mixed pose and then calls the methods named by the
 * events that were passed. Parameter values and layers are indexed like the controller's own
 * lists, so both are rebuilt when another controller is adopted. Setters adopt the controller too,
 * while const getters read its defaults until then. A pose resting on constant curves can be
 * skipped while its targets still hold it.
 */
#include "engine/animation/Animator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace engine {

ENGINE_ENUM(AnimatorUpdateMode) {
    type.Value("Normal", AnimatorUpdateMode::Normal).Value("UnscaledTime", AnimatorUpdateMode::UnscaledTime);
}
ENGINE_ENUM(AnimatorCullingMode) {
    type.Value("AlwaysAnimate", AnimatorCullingMode::AlwaysAnimate)
        .Value("CullUpdateTransforms", AnimatorCullingMode::CullUpdateTransforms)
        .Value("CullCompletely", AnimatorCullingMode::CullCompletely);
}
ENGINE_COMPONENT(Animator) {
    type.Base<Behaviour>()
        .Field("runtimeAnimatorController", &Animator::runtimeAnimatorController)
        .Field("speed", &Animator::speed)
        .Field("updateMode", &Animator::updateMode)
        .Field("cullingMode", &Animator::cullingMode)
        .Field("keepAnimatorStateOnDisable", &Animator::keepAnimatorStateOnDisable);
}

namespace {

using PT = AnimatorControllerParameterType;

// The animators between OnEnable and OnDisable, in the order they were made: a frame updates
// these, not every animator of every hidden object. Both lists outlive animators destroyed at exit.
struct AnimatorLists {
    // Sorted by m_seq, which List and Unlist rely on for their binary search.
    std::vector<Animator*> enabled;
    std::vector<Ref<Animator>> batch; // UpdateAll's copy of enabled
    std::size_t made = 0;             // animators alive
};
AnimatorLists& Lists() {
    static auto* lists = new AnimatorLists;
    return *lists;
}
std::uint64_t g_nextAnimatorSeq = 0;

void SetAxis(Vector3& v, int axis, float f) { (axis == 0 ? v.x : (axis == 1 ? v.y : v.z)) = f; }
float ColorPart(const Color& c, int i) { return i == 0 ? c.r : (i == 1 ? c.g : (i == 2 ? c.b : c.a)); }
void SetColorPart(Color& c, int i, float f) { (i == 0 ? c.r : (i == 1 ? c.g : (i == 2 ? c.b : c.a))) = f; }
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// Walks each component's type up through its bases, so a curve that names a base type also finds a
// derived component. The first match in component order wins, and components about to be destroyed
// are passed over.
Component* FindComponentOfType(GameObject* go, const std::string& typeName) {
    const auto& comps = go->components();
    for (const auto& c : comps) {
        if (c->IsDestroyRequested()) continue;
        for (const TypeInfo* t = Registry::TypeOf(c.get()); t; t = t->base())
            if (t->name() == typeName) return c.get();
    }
    return nullptr;
}

} // namespace

Animator::Animator() : m_seq(++g_nextAnimatorSeq) {
    AnimatorLists& l = Lists();
    ++l.made;
    // Room for every animator up front: objects coming alive during a run cost no heap.
    if (l.enabled.capacity() < l.made) {
        const std::size_t room = std::max(l.made, 2 * l.enabled.capacity());
        l.enabled.reserve(room);
        l.batch.reserve(room);
    }
}

Animator::~Animator() {
    Unlist();
    --Lists().made;
}

// Inserts at the place given by m_seq rather than at the end, so an animator that was switched off
// and on again returns to its old position in the update order.
void Animator::List() {
    if (m_listed) return;
    auto& e = Lists().enabled;
    auto at = std::lower_bound(e.begin(), e.end(), m_seq, [](const Animator* a, std::uint64_t seq) { return a->m_seq < seq; });
    e.insert(at, this);
    m_listed = true;
}

void Animator::Unlist() {
    if (!m_listed) return;
    auto& e = Lists().enabled;
    auto at = std::lower_bound(e.begin(), e.end(), m_seq, [](const Animator* a, std::uint64_t seq) { return a->m_seq < seq; });
    if (at != e.end() && *at == this) e.erase(at);
    m_listed = false;
}

// An enabling that follows a disabling starts over through Rebind, unless
// keepAnimatorStateOnDisable asks to carry on where the animator left off. Without an earlier
// disabling, parameters and states set beforehand are kept.
void Animator::OnEnable() {
    List();
    m_initialized = true;
    if (m_wasDisabled && !keepAnimatorStateOnDisable) Rebind();
}

void Animator::OnDisable() {
    Unlist();
    m_wasDisabled = true;
}

// Logs each key once per animator, so a problem met every frame does not flood the log. Callers
// prefix the key with the kind of problem, such as "param:" or "type:", so two different problems
// with one name are both reported.
void Animator::Warn(const std::string& key, const std::string& text) const {
    if (!m_warned.insert(key).second) return;
    std::string who = gameObject() ? gameObject()->name : std::string("?");
    Log::Warning("Animator on \"" + who + "\": " + text);
}

// Takes over the assigned controller whenever it differs from the one in use, resets parameters
// and layer weights to its defaults and drops the binding. Only the pointer is compared, so
// changes made inside the same controller object are not picked up here. False means there is no
// controller, and m_params and m_layers must not be indexed.
bool Animator::EnsureController() {
    if (runtimeAnimatorController != m_controller) {
        m_controller = runtimeAnimatorController;
        m_params.clear();
        m_layers.clear();
        m_bound = false;
        if (m_controller) {
            for (const auto& p : m_controller->parameters) m_params.push_back({p.defaultFloat, p.defaultInt, p.defaultBool});
            m_layers.resize(m_controller->layers.size());
            for (std::size_t i = 0; i < m_layers.size(); ++i) m_layers[i].weight = m_controller->layers[i].defaultWeight;
        }
    }
    return m_controller != nullptr;
}

// Looks in the assigned controller, not the adopted one, so that the const getters work before
// adoption. Returns -1 for an unknown name or a wrong type, and warns only when asked.
int Animator::FindParam(const std::string& name, PT type, bool warn) const {
    const AnimatorController* c = runtimeAnimatorController.get();
    if (!c) return -1;
    int i = c->FindParameter(name);
    if (i < 0) {
        if (warn) Warn("param:" + name, "parameter \"" + name + "\" does not exist");
        return -1;
    }
    PT t = c->parameters[static_cast<std::size_t>(i)].type;
    // Bool and Trigger count as the same type because both are kept in Param::b, so SetBool works
    // on a trigger and SetTrigger on a bool.
    bool boolish = (type == PT::Bool || type == PT::Trigger) && (t == PT::Bool || t == PT::Trigger);
    if (t != type && !boolish) {
        if (warn) Warn("type:" + name, "parameter \"" + name + "\" has another type");
        return -1;
    }
    return i;
}

bool Animator::HasParameter(const std::string& name) const {
    return runtimeAnimatorController && runtimeAnimatorController->FindParameter(name) >= 0;
}

// EnsureController has to come first: it may rebuild m_params, and the index found afterwards is
// only valid for that list. The other setters follow the same order.
void Animator::SetBool(const std::string& name, bool value) {
    if (!EnsureController()) return;
    int i = FindParam(name, PT::Bool, true);
    if (i >= 0) m_params[static_cast<std::size_t>(i)].b = value;
}
void Animator::SetTrigger(const std::string& name) {
    if (!EnsureController()) return;
    int i = FindParam(name, PT::Trigger, true);
    if (i >= 0) m_params[static_cast<std::size_t>(i)].b = true;
}
void Animator::ResetTrigger(const std::string& name) {
    if (!EnsureController()) return;
    int i = FindParam(name, PT::Trigger, true);
    if (i >= 0) m_params[static_cast<std::size_t>(i)].b = false;
}
void Animator::SetFloat(const std::string& name, float value) {
    if (!EnsureController()) return;
    int i = FindParam(name, PT::Float, true);
    if (i >= 0) m_params[static_cast<std::size_t>(i)].f = value;
}
void Animator::SetInteger(const std::string& name, int value) {
    if (!EnsureController()) return;
    int i = FindParam(name, PT::Int, true);
    if (i >= 0) m_params[static_cast<std::size_t>(i)].i = value;
}

bool Animator::GetBool(const std::string& name) const {
    int i = FindParam(name, PT::Bool, false);
    if (i < 0) return false;
    // Until the assigned controller is adopted, m_params is empty or belongs to the previous one,
    // so the default is read from the controller itself. GetFloat and GetInteger do the same.
    if (m_controller != runtimeAnimatorController) return runtimeAnimatorController->parameters[static_cast<std::size_t>(i)].defaultBool;
    return m_params[static_cast<std::size_t>(i)].b;
}
float Animator::GetFloat(const std::string& name) const {
    int i = FindParam(name, PT::Float, false);
    if (i < 0) return 0;
    if (m_controller != runtimeAnimatorController) return runtimeAnimatorController->parameters[static_cast<std::size_t>(i)].defaultFloat;
    return m_params[static_cast<std::size_t>(i)].f;
}
int Animator::GetInteger(const std::string& name) const {
    int i = FindParam(name, PT::Int, false);
    if (i < 0) return 0;
    if (m_controller != runtimeAnimatorController) return runtimeAnimatorController->parameters[static_cast<std::size_t>(i)].defaultInt;
    return m_params[static_cast<std::size_t>(i)].i;
}

// A negative layer searches the layers in order and takes the first that has the state. The jump
// is immediate: there is no blend, and a transition under way is dropped even if the layer is
// already in that state.
void Animator::Play(const std::string& stateName, int layer, float normalizedTime) {
    if (!EnsureController()) return;
    int li = -1, si = -1;
    for (int l = 0; l < static_cast<int>(m_controller->layers.size()); ++l) {
        if (layer >= 0 && l != layer) continue;
        const auto& def = m_controller->layers[static_cast<std::size_t>(l)];
        std::string wanted = stateName;
        if (wanted.rfind(def.name + ".", 0) == 0) wanted = wanted.substr(def.name.size() + 1);
        int s = def.FindState(wanted);
        if (s >= 0) {
            li = l;
            si = s;
            break;
        }
    }
    if (si < 0) {
        Warn("play:" + stateName, "Play: no state \"" + stateName + "\"" +
                                      (layer >= 0 ? " on layer " + std::to_string(layer) : std::string()));
        return;
    }
    Layer& L = m_layers[static_cast<std::size_t>(li)];
    // Negative infinity means "do not restart": a layer already in the state keeps its time, and a
    // layer in another state starts this one at 0.
    bool keep = std::isinf(normalizedTime) && normalizedTime < 0 && L.current == si;
    if (!keep) {
        // NaN and infinities start at 0, and the clamp keeps the product finite. With 0.5 and a 2
        // s clip the state starts at 1 s.
        float nt = std::isfinite(normalizedTime) ? std::clamp(normalizedTime, -1e6f, 1e6f) : 0.0f;
        L.time = static_cast<double>(nt) * StateLength(li, si);
    }
    L.current = si;
    L.next = -1;
}

void Animator::StopPlayback() {
    for (Layer& L : m_layers) {
        L.current = -1;
        L.next = -1;
        L.time = L.nextTime = 0;
    }
}

void Animator::Rebind() {
    // Clearing the adopted controller makes EnsureController see a change, so parameters, weights
    // and states go back to their defaults. The next Update binds again and takes the pose of that
    // moment as the new default values.
    m_controller = nullptr;
    m_bound = false;
    EnsureController();
}

// A state without a clip counts as 1 s long, and very short clips are raised to 0.0001 s, so
// normalized times can be had by division without testing for 0.
float Animator::StateLength(int li, int si) const {
    const auto& st = m_controller->layers[static_cast<std::size_t>(li)].states[static_cast<std::size_t>(si)];
    if (st.clip < 0) return 1.0f;
    return std::max(m_controller->clips[static_cast<std::size_t>(st.clip)]->length, 1e-4f);
}

// The state's own speed times its float parameter, if it has one: 1.5 with a parameter at 2 gives
// 3. The animator's overall speed is not included, as Update has already put it into dt.
float Animator::StateSpeed(int li, int si) const {
    const auto& st = m_controller->layers[static_cast<std::size_t>(li)].states[static_cast<std::size_t>(si)];
    float s = st.speed;
    if (st.speedParameter >= 0 && static_cast<std::size_t>(st.speedParameter) < m_params.size())
        s *= m_params[static_cast<std::size_t>(st.speedParameter)].f;
    return s;
}

// The exit time and all conditions must hold together; a transition with neither passes at once.
// The two times are the state's normalized time before and after this step.
bool Animator::Passes(const AnimatorStateTransition& t, double prevNt, double nt) const {
    if (t.hasExitTime) {
        // With an exit time of 0.75, a step from 0.7 to 0.8 moves the floor of the difference from
        // -1 to 0 and counts as passing it, and so does 1.7 to 1.8 on the next loop. A step from
        // 0.8 to 0.9 does not.
        double e = t.exitTime;
        // Below 1 the exit time recurs on every pass and is taken only as it is passed; from 1
        // on the transition stays open once reached, so a condition that comes true late (a
        // load that ends after the clip) still leaves the state.
        bool crossed = e < 1 ? std::floor(nt - e) > std::floor(prevNt - e) : nt >= e;
        if (!crossed) return false;
    }
    for (const AnimatorCondition& c : t.conditions) {
        const Param& p = m_params[static_cast<std::size_t>(c.parameter)];
        PT type = m_controller->parameters[static_cast<std::size_t>(c.parameter)].type;
        float v = type == PT::Int ? static_cast<float>(p.i) : p.f;
        bool ok = false;
        switch (c.mode) {
        case AnimatorConditionMode::If: ok = p.b; break;
        case AnimatorConditionMode::IfNot: ok = !p.b; break;
        case AnimatorConditionMode::Greater: ok = v > c.threshold; break;
        case AnimatorConditionMode::Less: ok = v < c.threshold; break;
        case AnimatorConditionMode::Equals: ok = p.i == static_cast<int>(std::lround(c.threshold)); break;
        case AnimatorConditionMode::NotEqual: ok = p.i != static_cast<int>(std::lround(c.threshold)); break;
        }
        if (!ok) return false;
    }
    return true;
}

// Queues the events passed while the state's time went from t0 to t1; they are called later, by
// DispatchEvents. An event inside the clip that lies right on t1 is left for the step that starts
// there. A step that stands still or runs backwards queues nothing.
void Animator::CollectEvents(int li, int si, double t0, double t1) {
    if (!(t1 > t0)) return;
    const auto& st = m_controller->layers[static_cast<std::size_t>(li)].states[static_cast<std::size_t>(si)];
    if (st.clip < 0) return;
    const auto& clip = m_controller->clips[static_cast<std::size_t>(st.clip)];
    if (clip->events.empty()) return;
    double len = clip->length;
    if (clip->loop && len >= 1e-3) {
        // State time keeps growing over the loops, so k counts passes. For a 1 s clip going from
        // 0.9 to 1.2, passes 0 and 1 are tried, and an event at 0.1 fires from pass 1, at 1.1.
        auto k0 = static_cast<long long>(std::floor(t0 / len)), k1 = static_cast<long long>(std::floor(t1 / len));
        k0 = std::max(k0, k1 - 64); // a huge step still fires a bounded number of passes
        for (long long k = k0; k <= k1; ++k)
            for (const AnimationEvent& e : clip->events) {
                double te = static_cast<double>(k) * len + static_cast<double>(e.time);
                if (te >= t0 && te < t1) m_events.push_back({&e, clip});
            }
        return;
    }
    for (const AnimationEvent& e : clip->events) {
        bool inside = e.time >= t0 && e.time < t1;
        bool atEnd = e.time >= len && t0 < len && t1 >= len;
        if (inside || atEnd) m_events.push_back({&e, clip});
    }
}

// Advances one layer: move the times, queue events, then either continue a running transition or
// look for a new one. Events are queued before any switch, so those reached in a state's last step
// are still called.
void Animator::StepLayer(int li, float dt) {
    const auto& def = m_controller->layers[static_cast<std::size_t>(li)];
    Layer& L = m_layers[static_cast<std::size_t>(li)];
    if (def.states.empty()) return;
    if (L.current < 0) {
        L.current = def.defaultState;
        L.time = 0;
    }
    // A non-finite speed (a bad multiplier parameter) holds the state where it is.
    auto advance = [&](int state) {
        float a = dt * StateSpeed(li, state);
        return std::isfinite(a) ? a : 0.0f;
    };
    double t0 = L.time;
    L.time += advance(L.current);
    CollectEvents(li, L.current, t0, L.time);
    if (L.next >= 0) {
        double n0 = L.nextTime;
        L.nextTime += advance(L.next);
        CollectEvents(li, L.next, n0, L.nextTime);
        // The blend runs on dt alone, without the state speeds, and the absolute value lets it
        // finish when the animator plays backwards. With a duration of 0.25 and steps of 0.1 it
        // ends on the third step.
        L.elapsed += std::fabs(dt);
        if (L.elapsed >= L.duration) {
            L.current = L.next;
            L.time = L.nextTime;
            L.next = -1;
        }
        // While a transition runs, and on the step that ends it, no other is considered; triggers
        // set meanwhile stay set and are tested on a later step.
        return;
    }
    double len = StateLength(li, L.current);
    double prevNt = t0 / len, nt = L.time / len;
    const AnimatorStateTransition* chosen = nullptr;
    // Any-state transitions come before the state's own, and within each list the first that
    // passes wins, so list order is priority.
    for (const auto& t : def.anyStateTransitions) {
        if (t.destination == L.current && !t.canTransitionToSelf) continue;
        if (Passes(t, prevNt, nt)) {
            chosen = &t;
            break;
        }
    }
    if (!chosen)
        for (const auto& t : def.states[static_cast<std::size_t>(L.current)].transitions)
            if (Passes(t, prevNt, nt)) {
                chosen = &t;
                break;
            }
    if (!chosen) return;
    // Only the triggers of the transition taken are cleared; those tested by a refused one stay
    // set. Layers are stepped in order, so a trigger used up here is already false for the layers
    // after it.
    for (const AnimatorCondition& c : chosen->conditions)
        if (m_controller->parameters[static_cast<std::size_t>(c.parameter)].type == PT::Trigger)
            m_params[static_cast<std::size_t>(c.parameter)].b = false;
    double start = static_cast<double>(chosen->offset) * StateLength(li, chosen->destination);
    // Without a duration the switch is complete now, and ApplyPose shows the destination in this
    // same update. Otherwise the blend starts at 0, so this update still shows the old state in
    // full.
    if (chosen->duration <= 0) {
        L.current = chosen->destination;
        L.time = start;
    } else {
        L.next = chosen->destination;
        L.nextTime = start;
        L.elapsed = 0;
        L.duration = chosen->duration;
    }
}

// Storage is reused in place: binding the same controller again allocates nothing.
void Animator::Bind() {
    // Builds one channel per target property and, for each clip, a list that maps curve i to its
    // channel. The two counts mark how much of the reused vectors belongs to this pass; entries
    // beyond them are left from an earlier binding and must not be read.
    std::size_t channelCount = 0, groupCount = 0;
    const std::size_t clipCount = m_controller->clips.size();
    if (m_clipChannels.size() > clipCount) m_clipChannels.resize(clipCount);
    while (m_clipChannels.size() < clipCount) m_clipChannels.emplace_back();
    for (std::size_t ci = 0; ci < clipCount; ++ci) {
        const auto& clip = m_controller->clips[ci];
        auto& slot = m_clipChannels[ci];
        slot.clear();
        slot.reserve(clip->curves.size());
        for (const auto& cv : clip->curves) {
            Transform* t = cv.path.empty() ? transform() : transform()->Find(cv.path);
            if (!t) {
                Warn("path:" + cv.path, "clip \"" + clip->name + "\": no child \"" + cv.path + "\"");
                // -1 keeps the list parallel to the clip's curves, which SampleInto and AtRest
                // index with the same i.
                slot.push_back(-1);
                continue;
            }
            int existing = -1;
            // Clips that drive the same property of the same object share a channel, which is what
            // lets ApplyPose blend one state's value into the other's.
            for (std::size_t c = 0; c < channelCount && existing < 0; ++c)
                if (m_channels[c].transform.get() == t && m_channels[c].source->propertyName == cv.propertyName)
                    existing = static_cast<int>(c);
            if (existing >= 0) {
                slot.push_back(existing);
                continue;
            }
            if (channelCount == m_channels.size()) m_channels.emplace_back();
            Channel& ch = m_channels[channelCount];
            ch.source = &cv;
            ch.axis = cv.property.axis;
            ch.transform = t;
            ch.renderer = nullptr;
            ch.component = nullptr;
            ch.field = BoundField();
            ch.property = cv.property.name;
            ch.defaultValue = 0;
            ch.touched = 0;
            bool ok = true;
            switch (cv.property.kind) {
            case AnimatedProperty::Kind::position:
                ch.kind = ChannelKind::position;
                // The value found at binding is the channel's default: layers mix on top of it,
                // and it stands in when only one side of a transition drives the property.
                ch.defaultValue = t->localPosition[ch.axis];
                break;
            case AnimatedProperty::Kind::scale:
                ch.kind = ChannelKind::scale;
                ch.defaultValue = t->localScale[ch.axis];
                break;
            case AnimatedProperty::Kind::euler:
                ch.kind = ChannelKind::euler;
                ch.defaultValue = t->localEulerAngles()[ch.axis];
                break;
            case AnimatedProperty::Kind::active:
                ch.kind = ChannelKind::active;
                ch.defaultValue = t->gameObject()->activeSelf() ? 1.0f : 0.0f;
                break;
            case AnimatedProperty::Kind::materialFloat:
            case AnimatedProperty::Kind::materialColor: {
                Renderer* r = t->gameObject()->GetComponent<Renderer>();
                if (!r) {
                    ok = false;
                    Warn("renderer:" + cv.path, "clip \"" + clip->name + "\": \"" + cv.path + "\" has no renderer");
                    break;
                }
                ch.renderer = r;
                bool isFloat = cv.property.kind == AnimatedProperty::Kind::materialFloat;
                ch.kind = isFloat ? ChannelKind::materialFloat : ChannelKind::materialColor;
                ch.defaultValue = isFloat ? r->GetEffectiveFloat(ch.property)
                                          : ColorPart(r->GetEffectiveColor(ch.property), ch.axis);
                break;
            }
            case AnimatedProperty::Kind::field: {
                Component* c = FindComponentOfType(t->gameObject(), cv.property.name);
                BoundField f = c ? Registry::BindField(c, cv.property.field) : BoundField();
                float v = 0;
                if (!f || !f.GetFloat(v)) {
                    ok = false;
                    Warn("field:" + cv.path + ":" + cv.propertyName,
                         "clip \"" + clip->name + "\": no numeric " + cv.propertyName + " on \"" + t->gameObject()->name + "\"");
                    break;
                }
                ch.kind = ChannelKind::field;
                ch.component = c;
                ch.field = f;
                ch.defaultValue = v;
                break;
            }
            }
            // channelCount has not moved yet, so the half-filled entry is simply used again for
            // the next curve.
            if (!ok) {
                slot.push_back(-1);
                continue;
            }
            int index = static_cast<int>(channelCount++);
            ch.value = ch.defaultValue;
            slot.push_back(index);
            if (cv.property.kind == AnimatedProperty::Kind::euler) {
                std::size_t g = 0;
                while (g < groupCount && m_eulerGroups[g].transform.get() != t) ++g;
                if (g == groupCount) {
                    if (groupCount == m_eulerGroups.size()) m_eulerGroups.emplace_back();
                    EulerGroup& fresh = m_eulerGroups[groupCount++];
                    fresh.transform = t;
                    fresh.channel[0] = fresh.channel[1] = fresh.channel[2] = -1;
                }
                m_eulerGroups[g].channel[cv.property.axis] = index;
            }
        }
    }
    m_channels.resize(channelCount);
    m_eulerGroups.resize(groupCount);
    m_a.assign(m_channels.size(), 0);
    m_b.assign(m_channels.size(), 0);
    m_markA.assign(m_channels.size(), 0);
    m_markB.assign(m_channels.size(), 0);
    std::size_t events = 0;
    for (const auto& clip : m_controller->clips) events += clip->events.size();
    // A frame in a transition collects from two states.
    m_events.reserve(2 * events);
    m_bound = true;
    m_restValid = false;
    m_rest.reserve(m_layers.size());
}

// Does the allocating part of the first update ahead of time. Animators without a controller or
// already bound are left alone, and parameter values and states are not touched.
void Animator::Prepare() {
    if (!runtimeAnimatorController || m_bound) return;
    m_params.reserve(runtimeAnimatorController->parameters.size());
    m_layers.reserve(runtimeAnimatorController->layers.size());
    m_rest.reserve(runtimeAnimatorController->layers.size());
    // Bind with the controller to size the storage, then leave the binding to the first update,
    // which takes the pose the object has by then.
    std::shared_ptr<AnimatorController> current = m_controller;
    m_controller = runtimeAnimatorController;
    Bind();
    m_controller = std::move(current);
    m_bound = false;
}

void Animator::PrepareAll(GameObject* root) {
    if (!root) return;
    for (const auto& c : root->components())
        if (auto* a = dynamic_cast<Animator*>(c.get()); a && !a->IsDestroyRequested()) a->Prepare();
    for (Transform* child : root->transform()->children()) PrepareAll(child->gameObject());
}

// Evaluates a state's clip at a time and puts each value in its channel's place in out. Stamping
// mark instead of clearing the arrays tells the caller which places were filled by this call; the
// rest hold old values.
void Animator::SampleInto(int li, int si, double time, std::vector<float>& out, std::vector<std::uint32_t>& mark,
                          std::uint32_t stamp) {
    const auto& st = m_controller->layers[static_cast<std::size_t>(li)].states[static_cast<std::size_t>(si)];
    if (st.clip < 0) return;
    const auto& clip = m_controller->clips[static_cast<std::size_t>(st.clip)];
    const auto& slots = m_clipChannels[static_cast<std::size_t>(st.clip)];
    // A clip of curves that each hold one value (an idle pose) needs no time within it.
    bool flat = true;
    float held = 0;
    for (std::size_t i = 0; i < clip->curves.size() && flat; ++i)
        flat = slots[i] < 0 || clip->curves[i].curve.IsFlat(held);
    double len = clip->length;
    double ct = 0;
    if (flat) {
    } else if (clip->loop && len > 0) {
        // fmod keeps the sign, hence the correction: with a 1 s loop, 3.2 becomes 0.2 and -0.25
        // becomes 0.75.
        ct = std::fmod(time, len);
        if (ct < 0) ct += len;
    } else {
        ct = std::clamp(time, 0.0, len);
    }
    for (std::size_t i = 0; i < clip->curves.size(); ++i) {
        int ch = slots[i];
        if (ch < 0) continue;
        out[static_cast<std::size_t>(ch)] = clip->curves[i].curve.Evaluate(static_cast<float>(ct));
        mark[static_cast<std::size_t>(ch)] = stamp;
    }
}

// True when time passing cannot change the pose: no layer that counts is in a transition, and
// every bound curve of its current clip holds a single value. Layers with no weight or no state
// are ignored, just as in ApplyPose.
bool Animator::AtRest() const {
    for (int li = 0; li < static_cast<int>(m_layers.size()); ++li) {
        const Layer& L = m_layers[static_cast<std::size_t>(li)];
        const float w = li == 0 ? 1.0f : std::clamp(L.weight, 0.0f, 1.0f);
        if (w <= 0 || L.current < 0) continue;
        if (L.next >= 0) return false;
        const auto& st = m_controller->layers[static_cast<std::size_t>(li)].states[static_cast<std::size_t>(L.current)];
        if (st.clip < 0) continue;
        const auto& clip = m_controller->clips[static_cast<std::size_t>(st.clip)];
        const auto& slots = m_clipChannels[static_cast<std::size_t>(st.clip)];
        float held = 0;
        for (std::size_t i = 0; i < clip->curves.size(); ++i)
            if (slots[i] >= 0 && !clip->curves[i].curve.IsFlat(held)) return false;
    }
    return true;
}

// Says whether the layers are in the same states with the same weights as when NoteRest last ran.
// The bytes of the weight are compared, so an unchanged NaN weight equals itself.
bool Animator::SameRest() const {
    if (m_rest.size() != m_layers.size()) return false;
    for (std::size_t li = 0; li < m_layers.size(); ++li) {
        const Layer& L = m_layers[li];
        if (m_rest[li].state != L.current || std::memcmp(&m_rest[li].weight, &L.weight, sizeof(float)) != 0) return false;
    }
    return true;
}

void Animator::NoteRest() {
    m_rest.resize(m_layers.size());
    for (std::size_t li = 0; li < m_layers.size(); ++li) m_rest[li] = {m_layers[li].current, m_layers[li].weight};
}

// Whether every target still holds, to the bit, what the last pass wrote there.
bool Animator::HoldsPose() const {
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; };
    auto axis = [](const Vector3& v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); };
    for (const Channel& ch : m_channels) {
        if (ch.touched != m_poseStamp) continue;
        const Transform* t = ch.transform.get();
        if (!t) continue;
        switch (ch.kind) {
        case ChannelKind::position:
            if (!same(axis(t->localPosition, ch.axis), ch.value)) return false;
            break;
        case ChannelKind::scale:
            if (!same(axis(t->localScale, ch.axis), ch.value)) return false;
            break;
        case ChannelKind::euler: return false; // set through a rotation, which does not give the angles back
        case ChannelKind::active:
            if (t->gameObject()->activeSelf() != (ch.value > 0.5f)) return false;
            break;
        case ChannelKind::materialFloat:
            if (const Renderer* r = ch.renderer.get()) {
                float v = 0;
                // Reads the property block, which is where ApplyPose writes, not the effective
                // value. A missing entry means the pose is no longer held and must be written
                // again.
                if (!r->propertyBlock().TryGetFloat(ch.property, v) || !same(v, ch.value)) return false;
            }
            break;
        case ChannelKind::materialColor:
            if (const Renderer* r = ch.renderer.get()) {
                Color c;
                if (!r->propertyBlock().TryGetColor(ch.property, c) || !same(ColorPart(c, ch.axis), ch.value)) return false;
            }
            break;
        case ChannelKind::field:
            if (ch.component.get()) {
                float v = 0;
                if (!ch.field.GetFloat(v) || !same(v, ch.value)) return false;
            }
            break;
        }
    }
    return true;
}

void Animator::ApplyPose() {
    // At rest (every playing state an idle pose, no transition) the pose is the one the last
    // pass wrote; while nothing else has changed its targets, writing it again changes nothing.
    const bool rest = AtRest();
    if (rest && m_restValid && SameRest() && HoldsPose()) return;
    // Marks channels written in this pass. Each sample below takes its own newer number from the
    // same counter, so the mark arrays need no clearing in between.
    std::uint32_t frame = ++m_stamp;
    m_poseStamp = frame;
    m_restValid = rest;
    if (rest) NoteRest();
    for (int li = 0; li < static_cast<int>(m_layers.size()); ++li) {
        const Layer& L = m_layers[static_cast<std::size_t>(li)];
        float w = li == 0 ? 1.0f : std::clamp(L.weight, 0.0f, 1.0f);
        if (w <= 0 || L.current < 0) continue;
        std::uint32_t sa = ++m_stamp;
        SampleInto(li, L.current, L.time, m_a, m_markA, sa);
        std::uint32_t sb = 0;
        float f = 0;
        if (L.next >= 0) {
            sb = ++m_stamp;
            SampleInto(li, L.next, L.nextTime, m_b, m_markB, sb);
            f = L.duration > 0 ? std::clamp(L.elapsed / L.duration, 0.0f, 1.0f) : 1.0f;
        }
        for (std::size_t c = 0; c < m_channels.size(); ++c) {
            bool ha = m_markA[c] == sa, hb = sb != 0 && m_markB[c] == sb;
            if (!ha && !hb) continue;
            Channel& ch = m_channels[c];
            // The base is what lower layers left in this pass, or the default if they did not
            // drive the channel. A state that lacks the channel uses the base as its value.
            float base = ch.touched == frame ? ch.value : ch.defaultValue;
            float v = ha ? m_a[c] : base;
            if (sb != 0) v = Lerp(v, hb ? m_b[c] : base, f);
            // With base 0, current 2, next 4, f 0.25 and weight 0.5, the mixed state value is 2.5
            // and the channel ends at 1.25.
            ch.value = Lerp(base, v, w);
            ch.touched = frame;
        }
    }
    for (std::size_t ci = 0; ci < m_channels.size(); ++ci) {
        Channel& ch = m_channels[ci];
        if (ch.touched != frame) continue;
        Transform* t = ch.transform.get();
        if (!t) continue;
        switch (ch.kind) {
        case ChannelKind::position: SetAxis(t->localPosition, ch.axis, ch.value); break;
        case ChannelKind::scale: SetAxis(t->localScale, ch.axis, ch.value); break;
        case ChannelKind::euler: break; // below, per transform
        case ChannelKind::active: {
            bool on = ch.value > 0.5f;
            if (t->gameObject()->activeSelf() != on) t->gameObject()->SetActive(on);
            break;
        }
        case ChannelKind::materialFloat:
            if (Renderer* r = ch.renderer.get()) r->propertyBlock().SetFloat(ch.property, ch.value);
            break;
        case ChannelKind::materialColor:
            if (Renderer* r = ch.renderer.get()) {
                Color c = r->GetEffectiveColor(ch.property);
                SetColorPart(c, ch.axis, ch.value);
                // The other parts of the same colour that follow are set in the same pass: one
                // look-up and one store for the colour instead of one per part.
                while (ci + 1 < m_channels.size()) {
                    const Channel& next = m_channels[ci + 1];
                    if (next.touched != frame || next.kind != ChannelKind::materialColor || next.renderer.get() != r ||
                        !next.transform.get() || next.property != ch.property)
                        break;
                    SetColorPart(c, next.axis, next.value);
                    ++ci;
                }
                r->propertyBlock().SetColor(ch.property, c);
            }
            break;
        case ChannelKind::field:
            if (ch.component.get()) ch.field.SetFloat(ch.value);
            break;
        }
    }
    for (const EulerGroup& g : m_eulerGroups) {
        Transform* t = g.transform.get();
        if (!t) continue;
        bool any = false, all = true;
        for (int a = 0; a < 3; ++a) {
            bool touched = g.channel[a] >= 0 && m_channels[static_cast<std::size_t>(g.channel[a])].touched == frame;
            any |= touched;
            all &= touched;
        }
        if (!any) continue;
        // With all three axes driven nothing has to be read back. Otherwise the undriven axes are
        // taken from the current angles, so the rotation as a whole can be set.
        Vector3 e = all ? Vector3() : t->localEulerAngles();
        for (int a = 0; a < 3; ++a)
            if (g.channel[a] >= 0 && m_channels[static_cast<std::size_t>(g.channel[a])].touched == frame)
                SetAxis(e, a, m_channels[static_cast<std::size_t>(g.channel[a])].value);
        t->SetLocalEulerAngles(e);
    }
}

// The queue is swapped out first, so the list being walked is a local one while the called methods
// run. Every component of the object that has the method is called, in component order.
void Animator::DispatchEvents() {
    if (m_events.empty()) return;
    std::vector<PendingEvent> events;
    events.swap(m_events);
    for (const PendingEvent& pe : events) {
        const AnimationEvent& e = *pe.event;
        MethodArg arg;
        switch (e.arg) {
        case AnimationEvent::Arg::none: break;
        case AnimationEvent::Arg::intArg: arg = e.intParameter; break;
        case AnimationEvent::Arg::floatArg: arg = e.floatParameter; break;
        case AnimationEvent::Arg::stringArg: arg = e.stringParameter; break;
        }
        GameObject* go = gameObject();
        if (!go) break;
        bool received = false;
        // The size and the pointer are fetched anew on each turn, because a called method may add
        // or remove components.
        for (std::size_t i = 0; i < go->components().size(); ++i) {
            Component* c = go->components()[i].get();
            if (c->IsDestroyRequested() || !Registry::HasMethod(c, e.functionName)) continue;
            received = true;
            if (!Registry::Invoke(c, e.functionName, arg))
                Warn("arg:" + e.functionName, "animation event \"" + e.functionName + "\" of clip \"" + pe.clip->name +
                                                  "\" has an argument the method does not take");
        }
        if (!received)
            Warn("event:" + e.functionName, "animation event \"" + e.functionName + "\" of clip \"" + pe.clip->name +
                                                "\" has no receiver");
    }
    events.clear();
    if (m_events.empty()) m_events.swap(events); // keep the capacity
}

// One step of this animator. The pose is written before events are dispatched, so the called
// methods see the object as this update left it. A time of 0 still enters the default state, tests
// transitions and applies the pose.
void Animator::Update(float deltaTime) {
    if (m_updating || !EnsureController()) return;
    if (!m_bound) Bind();
    // Turns a nested Update, made from an event method or from SetActive, into no action;
    // otherwise it would step layers and queue events in the middle of this one.
    m_updating = true;
    float dt = std::isfinite(deltaTime) && deltaTime > 0 ? deltaTime * speed : 0.0f;
    if (!std::isfinite(dt)) dt = 0;
    for (int li = 0; li < static_cast<int>(m_layers.size()); ++li) StepLayer(li, dt);
    ApplyPose();
    DispatchEvents();
    m_updating = false;
}

int Animator::layerCount() const {
    return runtimeAnimatorController ? static_cast<int>(runtimeAnimatorController->layers.size()) : 0;
}

float Animator::GetLayerWeight(int layer) const {
    if (layer == 0) return 1;
    if (m_controller == runtimeAnimatorController && layer > 0 && layer < static_cast<int>(m_layers.size()))
        return m_layers[static_cast<std::size_t>(layer)].weight;
    if (layer > 0 && layer < layerCount()) return runtimeAnimatorController->layers[static_cast<std::size_t>(layer)].defaultWeight;
    return 0;
}

// Layer 0 cannot be changed. The weight is stored as given; ApplyPose and AtRest limit it to 0 to
// 1 when they use it.
void Animator::SetLayerWeight(int layer, float weight) {
    if (!EnsureController() || layer <= 0 || layer >= static_cast<int>(m_layers.size())) return;
    m_layers[static_cast<std::size_t>(layer)].weight = weight;
}

AnimatorStateInfo Animator::Info(int li, int si, double time) const {
    AnimatorStateInfo info;
    const auto& def = m_controller->layers[static_cast<std::size_t>(li)];
    const auto& st = def.states[static_cast<std::size_t>(si)];
    info.name = st.name;
    info.layerName = def.name;
    info.length = StateLength(li, si);
    // Not wrapped: 2.5 s into a looping 1 s clip gives 2.5, two full passes and a half.
    // StateLength keeps the divisor above 0.
    info.normalizedTime = static_cast<float>(time / info.length);
    info.speed = StateSpeed(li, si);
    info.loop = st.clip >= 0 && m_controller->clips[static_cast<std::size_t>(st.clip)]->loop;
    return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    if (layer < 0 || layer >= layerCount()) return {};
    if (m_controller != runtimeAnimatorController) {
        // Not started yet: the default state at its beginning.
        const auto& def = runtimeAnimatorController->layers[static_cast<std::size_t>(layer)];
        AnimatorStateInfo info;
        info.name = def.states[static_cast<std::size_t>(def.defaultState)].name;
        info.layerName = def.name;
        return info;
    }
    const Layer& L = m_layers[static_cast<std::size_t>(layer)];
    int si = L.current >= 0 ? L.current : m_controller->layers[static_cast<std::size_t>(layer)].defaultState;
    return Info(layer, si, L.current >= 0 ? L.time : 0);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    if (!IsInTransition(layer)) return {};
    const Layer& L = m_layers[static_cast<std::size_t>(layer)];
    return Info(layer, L.next, L.nextTime);
}

bool Animator::IsInTransition(int layer) const {
    return m_controller == runtimeAnimatorController && layer >= 0 && layer < static_cast<int>(m_layers.size()) &&
           m_layers[static_cast<std::size_t>(layer)].next >= 0;
}

bool Animator::HasState(int layer, const std::string& stateName) const {
    if (layer < 0 || layer >= layerCount()) return false;
    return runtimeAnimatorController->layers[static_cast<std::size_t>(layer)].FindState(stateName) >= 0;
}

// Updates a snapshot of the enabled animators, since an event method or SetActive can change the
// enabled list during the pass. Animators newly enabled meanwhile wait for the next call.
void Animator::UpdateAll(float deltaTime, float unscaledDeltaTime) {
    static bool running = false;
    // A nested call is ignored, because it would clear the shared batch under the outer loop.
    if (running) return;
    running = true;
    if (unscaledDeltaTime < 0) unscaledDeltaTime = Time::unscaledDeltaTime;
    AnimatorLists& l = Lists();
    std::vector<Ref<Animator>>& batch = l.batch;
    batch.clear();
    for (Animator* a : l.enabled)
        if (a->isActiveAndEnabled()) batch.emplace_back(a);
    for (const Ref<Animator>& r : batch) {
        Animator* a = r.get();
        // An animator earlier in the batch may have destroyed or disabled this one since the
        // snapshot, so its state is checked again.
        if (!a || a->IsDestroyRequested() || !a->isActiveAndEnabled()) continue;
        a->Update(a->updateMode == AnimatorUpdateMode::UnscaledTime ? unscaledDeltaTime : deltaTime);
    }
    batch.clear();
    running = false;
}

} // namespace engine
