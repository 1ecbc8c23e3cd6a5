/*
 * Shows tutorial texts that count down as the player's camera comes near them. Start translates
 * the texts and lays out each count in advance; Update then works out every text's count from the
 * distance along z and rewrites a label only when its count changes. Death hides the canvas and a
 * restart shows it again, both through gameplay events.
 */
#include "game/run/TutorialHandler.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

#include "engine/animation/Animator.h"
#include "engine/core/Mathf.h"
#include "engine/core/Time.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "game/run/GameplayManager.h"
#include "platform/Localization.h"
#include "platform/Platform.h"

namespace {

// Without a localization the key itself is shown.
std::string Term(const std::string& key) {
    return Platform::localization ? Platform::localization->GetTerm(key) : key;
}

void ReplaceAll(std::string& s, std::string_view what, std::string_view with) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // words is not replaced again. The searched text must not be empty.
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

const std::string kActive = "Active";

} // namespace

const char* TutorialHandler::DirectionName(Direction d) {
    switch (d) {
    case Direction::left: return "left";
    case Direction::right: return "right";
    case Direction::up: return "up";
    case Direction::down: return "down";
    case Direction::none: break;
    }
    return "";
}

// Distance in steps of 1.5 units, less 3: a text at z 30 with the camera at 21 gives 20 - 14 - 3 =
// 3. The count reaches 0 while the text is still 4.5 units ahead.
int TutorialHandler::CountFor(float textZ, float cameraZ) {
    return engine::Mathf::RoundToInt(textZ / 1.5f - cameraZ / 1.5f) - 3;
}

void TutorialHandler::Start() {
    if (engine::Camera* cam = engine::Camera::main()) playerCamera = cam->transform();
    if (GameplayManager* gp = GameplayManager::Instance) {
        m_restart.Connect(gp, &GameplayManager::RestartLevel, [this] { Restart(); });
        m_died.Connect(gp, &GameplayManager::PlayerDied, [this] { PlayerDied(); });
    }
    for (TutorialText& t : texts) {
        // Up to here id is a term key; from here on it holds the translated text that ShowCount
        // copies.
        t.id = Term(t.id);
        if (t.direction == Direction::none) continue;
        std::string name = DirectionName(t.direction);
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // For the direction up this inserts the sprite "up", the term TUTORIAL_UP and a line
        // break.
        ReplaceAll(t.id, "<DIRECTION>", "<sprite name=" + name + "> " + Term("TUTORIAL_" + upper) + "\n");
    }
    now = Term("TUTORIALNOW");
    // The counts are written every few frames of a run: room for the longest is made here.
    std::size_t longest = 0;
    for (const TutorialText& t : texts) longest = std::max(longest, t.id.size());
    // Room for the longest text, the word for now and some spare characters, so that filling in
    // one <TIME> during a run needs no new storage.
    const std::size_t room = longest + now.size() + 16;
    m_scratch.reserve(room);
    for (TutorialText& t : texts) {
        if (!t.label) continue;
        t.label->text.reserve(room);
        if (!t.countDown) continue;
        // Each count laid out once now, so that its glyphs and layout storage are ready before
        // the run shows it.
        for (int c = 0; c <= 5; ++c) {
            ShowCount(t, c);
            t.label->glyphs();
        }
        // Empties the label after the trial layouts; the reserved storage stays for Update to
        // fill.
        t.label->text.clear();
    }
}

void TutorialHandler::ShowCount(TutorialText& t, int c) {
    m_scratch.assign(t.id);
    if (c >= 1) {
        // Holds the longest 32-bit int, 11 characters with its sign, and the closing zero.
        char digits[12];
        const int n = std::snprintf(digits, sizeof digits, "%d", c);
        ReplaceAll(m_scratch, "<TIME>", std::string_view(digits, static_cast<std::size_t>(n)));
    } else {
        ReplaceAll(m_scratch, "<TIME>", now);
    }
    t.label->text.assign(m_scratch);
}

// The handlers capture this, so they must be disconnected before the component goes away.
void TutorialHandler::OnDestroy() {
    m_restart.Disconnect();
    m_died.Disconnect();
}

void TutorialHandler::PlayerDied() {
    if (tutorialCanvas) tutorialCanvas->SetEnabled(false);
}

void TutorialHandler::Restart() {
    if (tutorialCanvas) tutorialCanvas->SetEnabled(true);
    // Update works the flag out again from the camera's position on its next call.
    for (TutorialText& t : texts)
        if (t.tutorialAnimator) t.tutorialAnimator->SetBool(kActive, false);
}

void TutorialHandler::Update() {
    if (tutorialCanvas) {
        const GameplayManager* gp = GameplayManager::Instance;
        // A time scale of 0 hides the canvas. It comes back only when time runs and the state is
        // playing, so this does not undo PlayerDied in any other state.
        if (tutorialCanvas->enabled() && engine::Time::timeScale == 0) tutorialCanvas->SetEnabled(false);
        else if (!tutorialCanvas->enabled() && gp && gp->GetGameplayState() == GameplayState::playing &&
                 engine::Time::timeScale > 0)
            tutorialCanvas->SetEnabled(true);
    }
    if (!playerCamera) return;
    const engine::Vector3 cameraPos = playerCamera->position();
    if (tutorialCamera) tutorialCamera->SetPosition(cameraPos);
    for (TutorialText& t : texts) {
        if (!t.textTransform) continue;
        const int c = CountFor(t.textTransform->position().z, cameraPos.z);
        // Active covers the counts 1 to 5; at 0 the label changes to the word for now while the
        // animator is already told to stop.
        if (t.tutorialAnimator) t.tutorialAnimator->SetBool(kActive, c >= 1 && c < 6);
        // A count outside 0 to 5 leaves the label and the stored index as they are. The same count
        // as before is skipped, so the label is not written again every frame.
        if (c < 0 || c >= 6 || c == t.countDownIndex) continue;
        if (t.countDown && t.label) ShowCount(t, c);
        t.countDownIndex = c;
    }
}

ENGINE_ENUM_NAMED(TutorialHandler::Direction, "TutorialHandler.Direction") {
    using D = TutorialHandler::Direction;
    type.Value("none", D::none).Value("left", D::left).Value("right", D::right).Value("up", D::up).Value("down", D::down);
}

ENGINE_STRUCT_NAMED(TutorialHandler::TutorialText, "TutorialHandler.TutorialText") {
    using T = TutorialHandler::TutorialText;
    type.Field("label", &T::label)
        .Field("tutorialAnimator", &T::tutorialAnimator)
        .Field("textTransform", &T::textTransform)
        .Field("direction", &T::direction)
        .Field("countDown", &T::countDown)
        .Field("countDownIndex", &T::countDownIndex)
        .Field("id", &T::id);
}

ENGINE_COMPONENT(TutorialHandler) {
    type.Base<engine::Behaviour>()
        .Field("tutorialCanvas", &TutorialHandler::tutorialCanvas)
        .Field("tutorialCamera", &TutorialHandler::tutorialCamera)
        .Field("texts", &TutorialHandler::texts)
        .Field("now", &TutorialHandler::now);
}
