#include "engine/input/ScriptedInput.h"

#include <algorithm>
#include <stdexcept>

namespace engine {

namespace {
// Frame times are sums of float steps; a line at @0.5 belongs to the frame that reads 0.4999999.
constexpr double kTimeSlack = 1e-6;
ScriptedInput::TapResolver& Resolver() {
    static ScriptedInput::TapResolver r;
    return r;
}
} // namespace

void ScriptedInput::SetTapResolver(TapResolver resolver) { Resolver() = std::move(resolver); }
bool ScriptedInput::HasTapResolver() { return static_cast<bool>(Resolver()); }

ScriptedInput::ScriptedInput(InputScript script) : m_script(std::move(script)) {
    const auto& ev = m_script.events;
    for (std::size_t i = 0; i < ev.size(); ++i) (ev[i].timed ? m_byTime : m_byFrame).push_back(i);
    std::stable_sort(m_byFrame.begin(), m_byFrame.end(), [&](std::size_t a, std::size_t b) { return ev[a].frame < ev[b].frame; });
    std::stable_sort(m_byTime.begin(), m_byTime.end(), [&](std::size_t a, std::size_t b) { return ev[a].seconds < ev[b].seconds; });
}

ScriptedInput::~ScriptedInput() { Detach(); }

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

void ScriptedInput::Pump(std::int64_t frame, double time) {
    const auto& ev = m_script.events;
    m_due.clear();
    while (m_nextFrame < m_byFrame.size() && ev[m_byFrame[m_nextFrame]].frame <= frame) m_due.push_back(m_byFrame[m_nextFrame++]);
    while (m_nextTime < m_byTime.size() && ev[m_byTime[m_nextTime]].seconds <= time + kTimeSlack)
        m_due.push_back(m_byTime[m_nextTime++]);
    std::sort(m_due.begin(), m_due.end());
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

std::int64_t ScriptedInput::lastFrame() const {
    if (m_byFrame.empty()) return -1;
    return m_script.events[m_byFrame.back()].frame;
}

} // namespace engine
