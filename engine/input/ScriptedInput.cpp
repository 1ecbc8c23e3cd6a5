/*
 * Plays a parsed script into Input, frame by frame. The constructor sorts the lines into segments
 * separated by waits; on each Pump the started segments hand over their due lines, and a wait
 * whose element is shown starts the next segment. Lines due in one frame are pushed in file order,
 * with the releases of the previous frame's taps going first. The tap resolver and the visibility
 * probe are shared by all players and must be installed before a tap or wait line comes due.
 */
#include "engine/input/ScriptedInput.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Log.h"

namespace engine {

namespace {
// Frame times are sums of float steps; a line at @0.5 belongs to the frame that reads 0.4999999.
constexpr double kTimeSlack = 1e-6;
ScriptedInput::TapResolver& Resolver() {
    static ScriptedInput::TapResolver r;
    return r;
}
ScriptedInput::VisibleProbe& Probe() {
    static ScriptedInput::VisibleProbe p;
    return p;
}
} // namespace

void ScriptedInput::SetTapResolver(TapResolver resolver) { Resolver() = std::move(resolver); }
bool ScriptedInput::HasTapResolver() { return static_cast<bool>(Resolver()); }
void ScriptedInput::SetVisibleProbe(VisibleProbe probe) { Probe() = std::move(probe); }

// The segments hold indices into m_script.events, so that list must keep its order and size for
// the life of the player. A wait on the last line has no segment after it, which EndWait allows
// for.
ScriptedInput::ScriptedInput(InputScript script) : m_script(std::move(script)) {
    const auto& ev = m_script.events;
    int segments = 1;
    for (const ScriptedEvent& e : ev) segments = std::max(segments, e.segment + 1);
    m_segments.resize(static_cast<std::size_t>(segments));
    for (std::size_t i = 0; i < ev.size(); ++i) {
        Segment& s = m_segments[static_cast<std::size_t>(std::max(0, ev[i].segment))];
        (ev[i].timed ? s.byTime : s.byFrame).push_back(i);
    }
    for (Segment& s : m_segments) {
        std::stable_sort(s.byFrame.begin(), s.byFrame.end(), [&](std::size_t a, std::size_t b) { return ev[a].frame < ev[b].frame; });
        std::stable_sort(s.byTime.begin(), s.byTime.end(), [&](std::size_t a, std::size_t b) { return ev[a].seconds < ev[b].seconds; });
    }
    // The first segment follows no wait, so it runs from the start with frame and time offsets of
    // zero.
    m_segments[0].started = true;
}

ScriptedInput::~ScriptedInput() {
    Detach();
    if (m_waiting) {
        const ScriptedEvent& w = m_script.events[*m_waiting];
        // The number reported includes the wait line itself, because a wait is counted as
        // delivered only once it ends.
        Log::Warning(m_script.name + ":" + std::to_string(w.line) + ": the run ended while waiting for '" + w.waitPath +
                     "' to be shown; " + std::to_string(m_script.events.size() - m_delivered) + " script events were not played");
    }
}

void ScriptedInput::Attach() {
    if (m_attached) return;
    if (m_script.mouseAsTouch) Input::SetMouseAsTouch(*m_script.mouseAsTouch);
    Input::AddSource(this);
    m_attached = true;
}

void ScriptedInput::Detach() {
    if (!m_attached) return;
    Input::RemoveSource(this);
    m_attached = false;
}

// Moves the segment's two cursors past the lines now due. Lines count from the segment's own
// start: with frame0 at 120, a line written for frame 5 is due at frame 125. A wait goes to
// m_waiting instead of m_due, as it has no input to push.
void ScriptedInput::Collect(Segment& s, std::int64_t frame, double time) {
    const auto& ev = m_script.events;
    auto take = [&](std::size_t i) {
        if (ev[i].waitPath.empty()) m_due.push_back(i);
        else m_waiting = i;
    };
    while (s.nextFrame < s.byFrame.size() && ev[s.byFrame[s.nextFrame]].frame + s.frame0 <= frame) take(s.byFrame[s.nextFrame++]);
    while (s.nextTime < s.byTime.size() && ev[s.byTime[s.nextTime]].seconds + s.time0 <= time + kTimeSlack)
        take(s.byTime[s.nextTime++]);
}

bool ScriptedInput::EndWait(std::int64_t frame, double time) {
    const ScriptedEvent& w = m_script.events[*m_waiting];
    if (!Probe()) {
        // Cleared and counted before the throw, so that the destructor does not also report this
        // wait as unfinished.
        m_waiting.reset();
        ++m_delivered;
        throw std::runtime_error(m_script.name + ":" + std::to_string(w.line) + ": cannot wait for '" + w.waitPath +
                                 "': no UI is installed to find it");
    }
    if (!Probe()(w.waitPath)) return false;
    m_waiting.reset();
    ++m_delivered;
    const auto next = static_cast<std::size_t>(w.segment + 1);
    if (next < m_segments.size()) {
        m_segments[next].started = true;
        // The next segment counts from this very frame, so its lines at frame 0 are still
        // collected by the loop running in Pump.
        m_segments[next].frame0 = frame;
        m_segments[next].time0 = time;
    }
    return true;
}

void ScriptedInput::Pump(std::int64_t frame, double time) {
    const auto& ev = m_script.events;
    m_due.clear();
    // Earlier segments stay in the loop even while a later one waits, because lines above a wait
    // keep their own frames and may come due during it. One frame can pass through several waits
    // if their elements are already shown.
    for (std::size_t k = 0; k < m_segments.size() && m_segments[k].started; ++k) {
        Collect(m_segments[k], frame, time);
        if (m_waiting && static_cast<std::size_t>(ev[*m_waiting].segment) == k && !EndWait(frame, time)) break;
    }
    // Collect gathers frame lines before timed lines and goes segment by segment; sorting the
    // indices restores file order.
    std::sort(m_due.begin(), m_due.end());
    // Releases go first so that taps in consecutive frames reach finger 0 as up, then down.
    for (const InputEvent& up : m_tapUps) Input::Push(up);
    m_tapUps.clear();
    for (std::size_t i : m_due) {
        if (ev[i].tapPath.empty()) {
            Input::Push(ev[i].event);
            continue;
        }
        std::string why = "no UI is installed to find it";
        std::optional<Vector2> at;
        if (Resolver()) at = Resolver()(ev[i].tapPath, why);
        if (!at) {
            ++m_delivered;
            throw std::runtime_error(m_script.name + ":" + std::to_string(ev[i].line) + ": cannot tap '" + ev[i].tapPath +
                                     "': " + why);
        }
        InputEvent down = ev[i].event;
        down.position = *at;
        Input::Push(down);
        m_tapUps.push_back(InputEvent::TouchEvent(InputEventType::TouchUp, down.finger, *at));
    }
    m_delivered += m_due.size();
}

// Takes frame numbers as written, without the offset that a finished wait adds to the lines after
// it.
std::int64_t ScriptedInput::lastFrame() const {
    std::int64_t last = -1;
    for (const ScriptedEvent& e : m_script.events)
        if (!e.timed) last = std::max(last, e.frame);
    return last;
}

int ScriptedInput::waitingAtLine() const { return m_waiting ? m_script.events[*m_waiting].line : 0; }

} // namespace engine
