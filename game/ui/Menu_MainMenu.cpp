/*
 * Runs the level carousel of the main menu: one page per level plus a last page without a level.
 * Buttons, keys and swipes all end in UpdateSelectedLevel, which changes currentIndex, refreshes
 * the texts and starts a tile transition. TransitionStep, called from Tick, closes the tiles over
 * the view, has GameManager switch the background behind them and opens them again. camOffset
 * links the parts: ReadTouch sets it from the finger, TransitionStep flips it at the switch, and
 * Tick puts it on the camera. Initialize has to build the pages before Setup chooses one.
 */
#include "game/ui/Menu_MainMenu.h"

#include <algorithm>
#include <cmath>

#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "game/frame/GameKeys.h"
#include "game/presentation/MenuMusic.h"
#include "engine/reflect/CurveField.h"
#include "game/run/GameplayManager.h"
#include "game/run/ShareImage.h"
#include "game/ui/ScreenText.h"
#include "game/ui/UIManager.h"

namespace {
// White with alpha 0, so blending it with opaque white changes the alpha alone.
const engine::Color kClearWhite{1, 1, 1, 0};
}

// The clamp keeps a negative value from showing as, say, "-3%".
std::string Menu_MainMenu::PercentText(float percentageCompleted) {
    return std::to_string(std::max(0LL, ScreenText::Percent(percentageCompleted))) + "%";
}

std::string Menu_MainMenu::CollectablesText(int diamonds, int crowns) {
    return "<sprite name=diamond> " + std::to_string(diamonds) + "   <sprite name=crown> " + std::to_string(crowns);
}

void Menu_MainMenu::Initialize() {
    Menu::Initialize();
    GameManager* gm = GameManager::Instance;
    if (gm && !m_subscribed) {
        m_statsToken = gm->LevelStatsUpdated.Subscribe([this] { RefreshLevels(); });
        m_languageToken = gm->ChangedLanguage.Subscribe([this] { SetupLanguageStrings(); });
        m_subscribed = true;
    }
    // The loop below runs to count inclusive: with 7 levels there are 8 entries, and index 7 holds
    // a null level as the follow page. The entries point into gm->levels, so that vector must not
    // reallocate while they are in use.
    levels.clear();
    const std::size_t count = gm ? gm->levels.size() : 0;
    for (std::size_t i = 0; i <= count; ++i) {
        Level entry;
        entry.level = i < count ? &gm->levels[i] : nullptr;
        if (levelDotTemplate) {
            engine::GameObject* dot = engine::Object::Instantiate(levelDotTemplate->gameObject(), levelDotTemplate->transform()->parent());
            dot->name = "Dot" + std::to_string(i);
            dot->transform()->localScale = engine::Vector3::one();
            entry.levelDot = dot->GetComponent<Menu_MainMenu_LevelDot>();
        }
        levels.push_back(entry);
    }
    // SetTint recolours this one material, so the fade reaches just the tiles that share it with
    // the first tile.
    if (!transitionHexagons.empty() && transitionHexagons[0].tile)
        if (auto* r = transitionHexagons[0].tile->gameObject()->GetComponent<engine::MeshRenderer>())
            transitionMaterial = r->sharedMaterial();
    if (levelDotTemplate) levelDotTemplate->gameObject()->SetActive(false);
    // Counts as a finished transition, so the first UpdateSelectedLevel from Setup starts a new
    // one at 0.
    transitionTimer = transitionDuration;
}

// The handlers capture this, so they must be gone before the menu is. Clearing the flag lets a
// later Initialize subscribe again.
void Menu_MainMenu::OnDestroy() {
    if (m_subscribed && GameManager::Instance) {
        GameManager::Instance->LevelStatsUpdated.Unsubscribe(m_statsToken);
        GameManager::Instance->ChangedLanguage.Unsubscribe(m_languageToken);
    }
    m_subscribed = false;
}

// Assigns the page directly instead of moving to it, which is why it sets the state of all dots
// itself. Clearing clickedPlay lets Tick work again after a level was started from here.
void Menu_MainMenu::Setup() {
    Menu::Setup();
    GameManager* gm = GameManager::Instance;
    clickedPlay = false;
    // Back in the main menu, a practice is over.
    if (GameplayManager* gp = GameplayManager::Instance; gp && gp->IsPractice()) gp->SetPractice(std::nullopt);
    const int last = gm ? gm->GetLastLevelPlayed() : 0;
    // A damaged stored index opens the first page instead of leaving the carousel.
    currentIndex = levels.empty() ? 0 : std::clamp(last, 0, static_cast<int>(levels.size()) - 1);
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (levels[i].levelDot) levels[i].levelDot->ToggleState(static_cast<int>(i) == currentIndex);
    // Forced, so the background is loaded although the page did not move. If loadedBackgroundIndex
    // is this page already, no transition starts.
    UpdateSelectedLevel(0, true);
    SetupLanguageStrings();
    if (rateRoot) rateRoot->SetActive(!(gm && gm->GetHasRatedVersion()));
    if (shownOnce) {
        if (MenuMusic::Instance) MenuMusic::Instance->SwitchSong(currentIndex, false);
    } else {
        shownOnce = true;
    }
}

// Null both for an index out of range and for the last page, so callers need a single check.
GameManager::Level* Menu_MainMenu::CurrentLevel() const {
    if (currentIndex < 0 || currentIndex >= static_cast<int>(levels.size())) return nullptr;
    return levels[static_cast<std::size_t>(currentIndex)].level;
}

// Moves by moveDirection pages, with 0 for a refresh in place. A move past either end is dropped,
// so the carousel does not wrap, and the same test returns on an empty list before levels is
// indexed.
void Menu_MainMenu::UpdateSelectedLevel(int moveDirection, bool forceLoad) {
    const int count = static_cast<int>(levels.size());
    if (currentIndex + moveDirection < 0 || currentIndex + moveDirection >= count) return;
    if (auto& dot = levels[static_cast<std::size_t>(currentIndex)].levelDot) dot->ToggleState(false);
    currentIndex += moveDirection;
    if (auto& dot = levels[static_cast<std::size_t>(currentIndex)].levelDot) dot->ToggleState(true);

    GameManager::Level* level = CurrentLevel();
    const bool levelEntry = currentIndex < count - 1 && level;
    const bool notAvailable = levelEntry && level->notYetAvailable;
    if (nextButton) nextButton->SetBool("Active", currentIndex < count - 1);
    if (previousButton) previousButton->SetBool("Active", currentIndex > 0);
    if (menuAnimator) {
        menuAnimator->SetBool("FollowState", !levelEntry);
        menuAnimator->SetBool("NotAvailableState", notAvailable);
    }
    // The last page leaves the labels with the previous level's text; the animator's FollowState
    // tells the two kinds of page apart.
    if (levelEntry) {
        if (levelLabel) levelLabel->text = level->name;
        if (percentLabel) percentLabel->text = PercentText(level->percentageCompleted);
        if (collectablesLabel) collectablesLabel->text = CollectablesText(level->diamondsCollected, level->crownsCollected);
        if (perfectRunIcon) perfectRunIcon->SetBool("Active", level->perfectRunCompleted);
    }

    // A plain refresh after new stats or a language change ends here, with the texts updated and
    // the background untouched.
    if ((moveDirection == 0 && !forceLoad) || currentIndex == loadedBackgroundIndex) return;
    // Spreads the tiles by x. Towards the next page a tile at x = -20 gets 0, at 0 half of
    // transitionDuration and at 20 all of it; towards the previous page this is mirrored.
    for (TransitionTile& t : transitionHexagons) {
        const float x = t.tile ? t.tile->localPosition.x : 0.0f;
        if (moveDirection < 0) t.startDelay = transitionDuration * engine::Mathf::InverseLerp(20, -20, x);
        else if (moveDirection > 0) t.startDelay = transitionDuration * engine::Mathf::InverseLerp(-20, 20, x);
        else t.startDelay = 0;
    }
    transitionIn = true;
    // A transition still under way keeps its timer, so quick paging does not set it back to the
    // start. The page loaded in the end is the one current when the tiles have closed.
    if (transitionTimer >= transitionDuration) transitionTimer = 0;
    // Noted when the transition starts, not when the background is switched, so a refresh in
    // between does not start another.
    loadedBackgroundIndex = currentIndex;
}

// A hidden menu ignores the event, because Setup reads the same values when the menu is shown
// again.
void Menu_MainMenu::RefreshLevels() {
    if (gameObject()->activeInHierarchy()) UpdateSelectedLevel(0, false);
}

void Menu_MainMenu::SetupLanguageStrings() { RefreshLevels(); }

// Rebuilds the tile list from the renderers under the child "Transition", ordered by x + z: a tile
// at (-3, 1) with sum -2 comes before one at (0, 0). Without that child the list stays empty.
void Menu_MainMenu::SetupTransition() {
    transitionHexagons.clear();
    engine::Transform* root = transform()->Find("Transition");
    if (!root) return;
    std::vector<engine::MeshRenderer*> renderers;
    root->gameObject()->GetComponentsInChildren(renderers, true);
    std::vector<engine::Transform*> tiles;
    for (auto* r : renderers) tiles.push_back(r->transform());
    std::stable_sort(tiles.begin(), tiles.end(), [](engine::Transform* a, engine::Transform* b) {
        return a->localPosition.x + a->localPosition.z < b->localPosition.x + b->localPosition.z;
    });
    for (auto* t : tiles) transitionHexagons.push_back({t, 0});
}

void Menu_MainMenu::SetTint(const engine::Color& c) {
    if (transitionMaterial) transitionMaterial->SetColor("_TintColor", c);
}

void Menu_MainMenu::Tick() {
    Menu::Tick();
    // Uses the offset left by the previous Tick, as the steps that change it run further down.
    if (cameraTransform) cameraTransform->localPosition.x = camOffset;
    UIManager* ui = UIManager::Instance;
    if (ui && ui->IsAnyPopupActive() && !clickedPlay) return;
    // Once play is clicked, the camera is centred and transition and input stand still until Setup
    // clears the flag.
    if (clickedPlay) {
        if (cameraTransform) cameraTransform->localPosition.x = 0;
        return;
    }
    const float dt = engine::Time::deltaTime;
    TransitionStep(dt);
    // Holds back paging at the start of each half of a transition. After the switch that is the
    // 0.1 s delay, in which the timer stays 0, plus 0.125 s until it reaches 0.05 at 0.4 speed.
    loadingScene = transitionTimer < 0.05f;
    if (!loadingScene) ReadTouch(dt);
    // The keyboard's and a controller's Left and Right turn the carousel as Previous and Next do.
    if (!loadingScene && GameKeys::Pressed(GameKeys::Action::pageNext)) OnClickNext();
    else if (!loadingScene && GameKeys::Pressed(GameKeys::Action::pagePrevious)) OnClickPrevious();
    if (GameKeys::Pressed(GameKeys::Action::back) && !(ui && ui->IsAnyPopupActive())) engine::Application::Quit();
}

// Runs the two halves on one timer: in, the tiles grow and turn to cover the view; out, they fade.
// After the second half the timer stays at its end, and the tiles are kept at scale zero until the
// next page change.
void Menu_MainMenu::TransitionStep(float dt) {
    if (transitionSwitchDelay > 0) {
        transitionSwitchDelay -= dt;
        return;
    }
    // Closing runs at full speed and opening at 0.4 of it: a transitionDuration of 0.5 takes 0.5 s
    // in and 1.25 s out.
    if (transitionTimer < transitionDuration) transitionTimer += dt * (transitionIn ? 1.0f : 0.4f);
    const float t = engine::Mathf::InverseLerp(0, transitionDuration, transitionTimer);
    if (transitionIn) {
        SetTint(engine::Color::Lerp(kClearWhite, engine::Color::white(), t));
        const engine::Quaternion turned = engine::Quaternion::Euler(0, 90, 0);
        for (TransitionTile& tile : transitionHexagons) {
            if (!tile.tile) continue;
            // startDelay shortens the time a tile takes instead of holding it back. With a
            // duration of 1, a tile with 0.75 is fully grown at 0.25, one with 0 at 1.
            const float p = engine::Mathf::InverseLerp(0, transitionDuration - tile.startDelay, transitionTimer);
            engine::Transform* tr = tile.tile.get();
            tr->localPosition.y = 0;
            tr->localRotation = engine::Quaternion::Lerp(turned, engine::Quaternion::identity(), p);
            tr->localScale = engine::Vector3::Lerp(engine::Vector3::zero(), engine::Vector3::one(), p);
        }
        if (transitionTimer >= transitionDuration) {
            loadingScene = true;
            const int count = static_cast<int>(levels.size());
            // The switch happens here because the tiles have just finished closing. The second
            // argument is true on the last page, where CurrentLevel is null.
            if (GameManager::Instance) GameManager::Instance->SelectBackground(CurrentLevel(), currentIndex >= count - 1);
            transitionSwitchDelay = 0.1f;
            transitionTimer = 0;
            transitionIn = false;
            // Puts the camera on the opposite side, so the new page arrives from there: an offset
            // of 2 becomes -2 and then runs back to 0.
            camOffset = -camOffset;
            for (TransitionTile& tile : transitionHexagons) {
                if (!tile.tile) continue;
                tile.tile->localRotation = engine::Quaternion::identity();
                tile.tile->localScale = engine::Vector3::one();
            }
        }
    } else {
        SetTint(engine::Color::Lerp(engine::Color::white(), kClearWhite, t));
        if (transitionTimer >= transitionDuration)
            for (TransitionTile& tile : transitionHexagons)
                if (tile.tile) tile.tile->localScale = engine::Vector3::zero();
    }
}

// Turns the first touch into a camera offset while it is held and into a page change on release.
// Further fingers are ignored.
void Menu_MainMenu::ReadTouch(float dt) {
    if (engine::Input::touchCount() > 0) {
        const engine::Touch touch = engine::Input::GetTouch(0);
        const float w = static_cast<float>(engine::Screen::width);
        switch (touch.phase) {
        case engine::TouchPhase::Began: touchDownPos = touch.position; break;
        case engine::TouchPhase::Moved:
        case engine::TouchPhase::Stationary: {
            // Denser screens need a shorter drag: 100 dpi gives a factor of 2, 300 gives 6 and 500
            // gives 10. At 300 dpi, a drag left over a tenth of the width evaluates the curve at
            // 0.6.
            const float k = engine::Mathf::Lerp(2, 10, engine::Mathf::InverseLerp(100, 500, engine::Screen::dpi));
            float offset = scrollCurve.Evaluate(k * (touchDownPos.x / w - touch.position.x / w));
            if (touch.position.x > touchDownPos.x) offset = -offset;
            camOffset = offset;
            break;
        }
        case engine::TouchPhase::Ended:
        case engine::TouchPhase::Canceled:
            // Offsets from -0.25 to 0.25 are too small to turn the page. A cancelled touch is
            // treated like a lifted finger.
            if (camOffset < -0.25f) UpdateSelectedLevel(-1, false);
            else if (camOffset > 0.25f) UpdateSelectedLevel(1, false);
            break;
        }
        return;
    }
    // Springs back to 0 at 20 units a second, so an offset of 2 takes 0.1 s. It waits while the
    // tiles close and during the delay after the switch, which keeps the offset to be flipped.
    if (transitionSwitchDelay <= 0 && !transitionIn) camOffset = engine::Mathf::MoveTowards(camOffset, 0, 20 * dt);
}

void Menu_MainMenu::OnClickPlay() {
    GameManager::Level* level = CurrentLevel();
    if (!level || level->notYetAvailable || !GameManager::Instance) return;
    GameManager::Instance->SelectLevel(level, true);
    clickedPlay = true;
    if (UIManager::Instance) UIManager::Instance->PushIn("MENU_INGAME");
}

// Starts a level without paging to it. An index without a level, such as the last page, is
// refused. Setting loadedBackgroundIndex keeps a later Setup on this page from starting a
// transition.
void Menu_MainMenu::PlayLevelAt(int index) {
    if (index < 0 || index >= static_cast<int>(levels.size()) || !levels[static_cast<std::size_t>(index)].level) return;
    currentIndex = index;
    loadedBackgroundIndex = index;
    OnClickPlay();
}

// Selects the level before opening the popup, so the selection is already in place there. Unlike
// play, this also accepts a level that is not yet available.
void Menu_MainMenu::OnClickStats() {
    GameManager::Level* level = CurrentLevel();
    if (!level || !GameManager::Instance) return;
    GameManager::Instance->SelectLevel(level, false);
    if (UIManager::Instance) UIManager::Instance->PopIn("POPUP_LEVELSTATS", false);
}

void Menu_MainMenu::OnClickNext() { UpdateSelectedLevel(1, false); }
void Menu_MainMenu::OnClickPrevious() { UpdateSelectedLevel(-1, false); }

void Menu_MainMenu::OnClickOptions() {
    if (UIManager::Instance) UIManager::Instance->PopIn("POPUP_OPTIONS", false);
}

// Hides the rate entry at once; the next Setup decides again from GetHasRatedVersion.
void Menu_MainMenu::OnClickRate() {
    if (GameManager::Instance) GameManager::Instance->RateGame(true);
    if (rateRoot) rateRoot->SetActive(false);
}

void Menu_MainMenu::OnClickInvite() {
    if (ShareImage::Instance) ShareImage::Instance->InviteFriend();
}

void Menu_MainMenu::OnClickFacebook() {
    if (GameManager::Instance) GameManager::Instance->ShowFacebook();
}
void Menu_MainMenu::OnClickTwitter() {
    if (GameManager::Instance) GameManager::Instance->ShowTwitter();
}
void Menu_MainMenu::OnClickInstagram() {
    if (GameManager::Instance) GameManager::Instance->ShowInstagram();
}
void Menu_MainMenu::OnClickYoutube() {
    if (GameManager::Instance) GameManager::Instance->ShowYoutube();
}

// The registered name joins the nested type with a dot, where C++ writes a double colon.
ENGINE_STRUCT_NAMED(Menu_MainMenu::TransitionTile, "Menu_MainMenu.TransitionTile") {
    type.Field("tile", &Menu_MainMenu::TransitionTile::tile).Field("startDelay", &Menu_MainMenu::TransitionTile::startDelay);
}

ENGINE_COMPONENT(Menu_MainMenu) {
    type.Base<Menu>()
        .Field("menuAnimator", &Menu_MainMenu::menuAnimator)
        .Field("nextButton", &Menu_MainMenu::nextButton)
        .Field("previousButton", &Menu_MainMenu::previousButton)
        .Field("levelLabel", &Menu_MainMenu::levelLabel)
        .Field("percentLabel", &Menu_MainMenu::percentLabel)
        .Field("collectablesLabel", &Menu_MainMenu::collectablesLabel)
        .Field("perfectRunIcon", &Menu_MainMenu::perfectRunIcon)
        .Field("levelDotTemplate", &Menu_MainMenu::levelDotTemplate)
        .Field("cameraTransform", &Menu_MainMenu::cameraTransform)
        .Field("transitionDuration", &Menu_MainMenu::transitionDuration)
        .Field("transitionHexagons", &Menu_MainMenu::transitionHexagons)
        .Field("scrollCurve", &Menu_MainMenu::scrollCurve)
        .Field("rateRoot", &Menu_MainMenu::rateRoot)
        .Field("inviteButton", &Menu_MainMenu::inviteButton)
        .Method("OnClickPlay", &Menu_MainMenu::OnClickPlay)
        .Method("OnClickNext", &Menu_MainMenu::OnClickNext)
        .Method("OnClickPrevious", &Menu_MainMenu::OnClickPrevious)
        .Method("OnClickStats", &Menu_MainMenu::OnClickStats)
        .Method("OnClickOptions", &Menu_MainMenu::OnClickOptions)
        .Method("OnClickRate", &Menu_MainMenu::OnClickRate)
        .Method("OnClickInvite", &Menu_MainMenu::OnClickInvite)
        .Method("OnClickFacebook", &Menu_MainMenu::OnClickFacebook)
        .Method("OnClickTwitter", &Menu_MainMenu::OnClickTwitter)
        .Method("OnClickInstagram", &Menu_MainMenu::OnClickInstagram)
        .Method("OnClickYoutube", &Menu_MainMenu::OnClickYoutube)
        .Method("SetupTransition", &Menu_MainMenu::SetupTransition);
}
