// Every screen of the shipped start-up scene, in every language and on three screen shapes:
// texts lie inside the screen and their panel, nothing drawn later covers them, they are large
// enough to read, they fit their rectangles, texts over the moving world have a panel or an
// outline, and buttons are large enough to hit. Prints a table
// per screen and fails on any finding. With VORLEN_SCREENS_DIR set it also writes a picture of
// each screen and shape in English and Japanese there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/app/EngineHooks.h"
#include "engine/app/HeadlessBackend.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIQuery.h"
#include "game/frame/GameManager.h"
#include "game/frame/ManagerSlots.h"
#include "game/persistence/PlayerStats.h"
#include "game/run/GameplayManager.h"
#include "game/run/TutorialHandler.h"
#include "game/ui/AchievementBanner.h"
#include "game/ui/Menu_Endscreen.h"
#include "game/ui/Menu_Ingame.h"
#include "game/ui/Menu_MainMenu.h"
#include "game/ui/Popup_LevelStats.h"
#include "game/ui/UIManager.h"
#include "platform/Platform.h"
#include "platform/desktop/DesktopLocalization.h"
#include "platform/fake/FakePlatform.h"
#ifdef VORLEN_HAVE_GL_RENDERER
#include "engine/render/gl/OffscreenRenderer.h"
#endif

namespace {

using engine::GameObject;
using engine::Rect;

struct Shape {
    int width, height;
};
const Shape kShapes[] = {{1080, 1920}, {1080, 2400}, {1536, 2048}};
const char* const kLanguages[] = {"en", "de", "pt-BR", "ja"};

// Drawn over other screens on purpose: what lies under them counts as hidden.
const char* const kCurtains[] = {
    "UI/PopupFade/Content",                   // the dimmer behind every popup
    "UI/Menu_Ingame/PausePanel/Content/Shade", // the shade of the pause panel
    "UI/Menu_Endscreen/Fade",                 // the end screen's own tint over the level
};

// Texts drawn over the level itself, whose background changes from level to level and beat to beat.
const char* const kOverWorld[] = {"UI/Menu_Ingame/Top/", "UI/Menu_Ingame/Hint/", "UI/Menu_Ingame/PauseTimer", "Level/"};

std::string PathOf(const GameObject* go) {
    std::string p = go->name;
    for (engine::Transform* t = go->transform()->parent(); t; t = t->parent()) p = t->gameObject()->name + "/" + p;
    return p;
}

bool Overlaps(const Rect& a, const Rect& b, float slack = 0.5f) {
    return a.x + slack < b.x + b.width && b.x + slack < a.x + a.width && a.y + slack < b.y + b.height &&
           b.y + slack < a.y + a.height;
}
bool Inside(const Rect& inner, const Rect& outer, float slack = 1.0f) {
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack && inner.x + inner.width <= outer.x + outer.width + slack &&
           inner.y + inner.height <= outer.y + outer.height + slack;
}

class ScreenLayout : public ::testing::TestWithParam<const char*> {
public:
    FakePlatform fakes;
    std::unique_ptr<DesktopLocalization> localization;
    UIManager* ui = nullptr;

    void SetUp() override { engine::Log::SetSink([](engine::LogLevel, std::string_view) {}); }
    void TearDown() override {
        Reset();
        engine::Screen::ResetToDefault();
        Platform::localization = &fakes.localization;
        engine::Log::SetSink(nullptr);
    }
    static void Reset() {
        engine::Application::Shutdown();
        engine::SceneRuntime::Reset();
        engine::Time::Reset();
        engine::Input::Reset();
        ClearManagerSlots();
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::Application::RunFrame();
    }
    void Until(const std::function<bool()>& done, int limit = 600) {
        for (int i = 0; i < limit && !done(); ++i) Frames(1);
    }
    // The start-up scene at the main menu, in `language`.
    void Open(const std::string& language) {
        Reset();
        fakes.prefs.SetInt(PlayerStats::hasSeenIntroKey, 1);
        localization = std::make_unique<DesktopLocalization>(std::string(VORLEN_ASSETS_DIR) + "/localization", "");
        ASSERT_TRUE(localization->SetCurrentLanguage(language));
        Platform::localization = localization.get();
        engine::Screen::SetResolution(kShapes[0].width, kShapes[0].height);
        engine::Application::Initialize(std::make_unique<engine::HeadlessBackend>());
        engine::InstallEngineHooks();
        engine::SceneManager::LoadSceneAsync("Startup");
        Until([] { return UIManager::Instance && UIManager::Instance->GetActiveMenuID() == "MENU_MAINMENU"; });
        ui = UIManager::Instance;
        ASSERT_NE(ui, nullptr);
        ASSERT_EQ(ui->GetActiveMenuID(), "MENU_MAINMENU");
        Settle();
    }
    void Settle() { Frames(90); }
    Menu_MainMenu* MainMenu() { return dynamic_cast<Menu_MainMenu*>(ui->GetActiveMenu().menu.get()); }
    template <class T>
    T* Screen(const char* path) {
        GameObject* go = engine::UIQuery::Find(path);
        return go ? go->GetComponent<T>() : nullptr;
    }
    void Popup(const char* id) {
        ui->PopIn(id, false);
        Settle();
    }
    void Menu(const char* id) {
        ui->PushIn(id);
        Until([&] { return ui->GetActiveMenuID() == id; });
        Settle();
    }
    void MainPage(int index) {
        Menu_MainMenu* m = MainMenu();
        ASSERT_NE(m, nullptr);
        while (m->currentIndex < index) {
            m->OnClickNext();
            Frames(60);
        }
        Settle();
    }
    int ComingSoonIndex() {
        const auto& levels = GameManager::Instance->GetLevels();
        for (std::size_t i = 0; i < levels.size(); ++i)
            if (levels[i].notYetAvailable) return static_cast<int>(i);
        return -1;
    }
    void InGame(bool running) {
        MainMenu()->OnClickPlay();
        Until([&] { return ui->GetActiveMenuID() == "MENU_INGAME"; });
        Frames(60);
        if (!running) return;
        auto* menu = Screen<Menu_Ingame>("UI/Menu_Ingame");
        ASSERT_NE(menu, nullptr);
        menu->isPlaying = true;
        if (menu->menuAnimator) menu->menuAnimator->SetBool("Playing", true);
        GameplayManager::Instance->PlaySelectedLevel();
        Frames(40);
    }
    // The end screen of a run that reached `fraction`, with or without an offer.
    void End(float fraction, bool perfect, Menu_Endscreen::OfferState offer) {
        GameManager* gm = GameManager::Instance;
        gm->levels[0].percentageCompleted = offer == Menu_Endscreen::OfferState::none ? 0.0f : 1.0f;
        gm->levels[0].perfectRunCompleted = perfect;
        gm->SelectLevel(&gm->levels[0], false);
        GameplayManager* gp = GameplayManager::Instance;
        gp->percentageCompleted = fraction;
        gp->diamondsCollected = 3;
        gp->crownsCollected = 1;
        auto* end = Screen<Menu_Endscreen>("UI/Menu_Endscreen");
        ASSERT_NE(end, nullptr);
        end->offerState = offer;
        Menu("MENU_ENDSCREEN");
        end->offerState = offer;
        end->SetupOfferState();
        Frames(30);
    }
    void Banner() {
        auto* banner = Screen<AchievementBanner>("UI/AchievementBanner");
        ASSERT_NE(banner, nullptr);
        std::string desc = Term("ACHIEVEMENT_PERFECTRUN_DESC");
        if (auto at = desc.find("<DATA>"); at != std::string::npos) desc.replace(at, 6, GameManager::Instance->levels[0].name);
        banner->AchievementCompleted(Term("ACHIEVEMENT_PERFECTRUN1"), desc, "UI/Achievements/PERFECTLEVEL");
        Frames(20);
    }
    std::string Term(const std::string& key) { return localization->GetTerm(key); }
    // Shows only the level's tutorial hint `i / 2`, with the count 5 or the word for now: false
    // once there is no such hint. The handler and the hints' animators stop, so that the hint
    // stays as set.
    bool TutorialHint(int i) {
        GameObject* level = engine::UIQuery::Find("Level");
        auto* handler = level ? level->GetComponent<TutorialHandler>() : nullptr;
        if (!handler || i < 0 || static_cast<std::size_t>(i / 2) >= handler->texts.size()) return false;
        handler->SetEnabled(false);
        for (std::size_t k = 0; k < handler->texts.size(); ++k) {
            TutorialHandler::TutorialText& hint = handler->texts[k];
            if (!hint.label) continue;
            if (hint.tutorialAnimator) hint.tutorialAnimator->SetEnabled(false);
            auto* group = hint.label->transform()->parent()->gameObject()->GetComponent<engine::CanvasGroup>();
            if (group) group->alpha = k == static_cast<std::size_t>(i / 2) ? 1.0f : 0.0f;
            if (k != static_cast<std::size_t>(i / 2)) continue;
            std::string text = hint.id;
            const std::string count = i % 2 ? std::string("5") : handler->now;
            for (std::size_t at = text.find("<TIME>"); at != std::string::npos; at = text.find("<TIME>", at + count.size()))
                text.replace(at, 6, count);
            hint.label->text = text;
        }
        return true;
    }
};

struct State {
    const char* name;
    std::function<void(ScreenLayout&)> reach;
    // For a state with several variants to check: shows variant i, false past the last one.
    std::function<bool(ScreenLayout&, int)> variant = nullptr;
};

// Each state from the main menu of a fresh start-up.
const State kStates[] = {
    {"main_first", [](ScreenLayout&) {}},
    {"main_middle", [](ScreenLayout& t) { t.MainPage(2); }},
    {"main_comingsoon", [](ScreenLayout& t) { t.MainPage(t.ComingSoonIndex()); }},
    {"main_follow", [](ScreenLayout& t) { t.MainPage(static_cast<int>(GameManager::Instance->GetLevels().size())); }},
    {"options", [](ScreenLayout& t) { t.Popup("POPUP_OPTIONS"); }},
    {"language", [](ScreenLayout& t) { t.Popup("POPUP_LANGUAGE"); }},
    {"levelstats_level", [](ScreenLayout& t) { t.MainMenu()->OnClickStats(); t.Settle(); }},
    {"levelstats_all",
     [](ScreenLayout& t) {
         t.MainMenu()->OnClickStats();
         t.Settle();
         t.Screen<Popup_LevelStats>("UI/Popups/Popup_LevelStats")->OnClickCombined();
         t.Settle();
     }},
    {"achievements", [](ScreenLayout& t) { t.Popup("POPUP_ACHIEVEMENTS"); }},
    {"ingame_before", [](ScreenLayout& t) { t.InGame(false); }},
    {"ingame_running", [](ScreenLayout& t) { t.InGame(true); }},
    {"ingame_paused", [](ScreenLayout& t) { t.InGame(true); t.Screen<Menu_Ingame>("UI/Menu_Ingame")->OnClickPause(); t.Frames(30); }},
    {"ingame_countdown",
     [](ScreenLayout& t) {
         t.InGame(true);
         auto* m = t.Screen<Menu_Ingame>("UI/Menu_Ingame");
         m->OnClickPause();
         t.Frames(30);
         m->OnClickPlay();
         t.Frames(20);
     }},
    {"checkpoint", [](ScreenLayout& t) { t.InGame(true); t.Popup("POPUP_CHECKPOINT"); }},
    {"tutorial_hints", [](ScreenLayout& t) { t.InGame(true); }, [](ScreenLayout& t, int i) { return t.TutorialHint(i); }},
    {"end_failed", [](ScreenLayout& t) { t.End(0.42f, false, Menu_Endscreen::OfferState::none); }},
    {"end_failed_offer", [](ScreenLayout& t) { t.End(0.42f, false, Menu_Endscreen::OfferState::follow); }},
    {"end_complete", [](ScreenLayout& t) { t.End(1.0f, false, Menu_Endscreen::OfferState::none); }},
    {"end_complete_offer_banner",
     [](ScreenLayout& t) {
         t.End(1.0f, false, Menu_Endscreen::OfferState::rate);
         t.Banner();
     }},
    {"end_perfect", [](ScreenLayout& t) { t.End(1.0f, true, Menu_Endscreen::OfferState::perfectRunInfo); }},
    {"end_perfect_banner",
     [](ScreenLayout& t) {
         t.End(1.0f, true, Menu_Endscreen::OfferState::none);
         t.Banner();
     }},
    {"follow", [](ScreenLayout& t) { t.End(1.0f, false, Menu_Endscreen::OfferState::follow); t.Popup("POPUP_FOLLOW"); }},
    {"perfectruninfo", [](ScreenLayout& t) { t.End(1.0f, true, Menu_Endscreen::OfferState::perfectRunInfo); t.Popup("POPUP_PERFECTRUNINFO"); }},
};

struct Drawn {
    engine::Graphic* graphic;
    GameObject* object;
    Rect rect; // what it covers on screen: glyph bounds of a text, the rectangle of a picture
    bool text;
};

float GroupAlpha(const GameObject* go) { return engine::CanvasGroup::Evaluate(go).alpha; }

// What is drawn, in draw order, over every root canvas from the lowest sorting order up.
std::vector<Drawn> DrawnElements() {
    std::vector<engine::Canvas*> canvases;
    engine::Canvas::GetRootCanvases(canvases);
    std::reverse(canvases.begin(), canvases.end());
    std::vector<Drawn> out;
    for (engine::Canvas* c : canvases) {
        if (!c->isActiveAndEnabled()) continue;
        for (engine::Graphic* g : c->graphics()) {
            GameObject* go = g->gameObject();
            if (!go->activeInHierarchy() || GroupAlpha(go) <= 0.01f || g->color.a <= 0.01f) continue;
            if (auto* t = dynamic_cast<engine::Text*>(g)) {
                bool any = false;
                Rect box;
                for (const engine::TextGlyph& gl : t->glyphs()) {
                    if (gl.rect.width <= 0 || gl.rect.height <= 0) continue;
                    if (!any) box = gl.rect;
                    float x0 = std::min(box.x, gl.rect.x), y0 = std::min(box.y, gl.rect.y);
                    float x1 = std::max(box.x + box.width, gl.rect.x + gl.rect.width);
                    float y1 = std::max(box.y + box.height, gl.rect.y + gl.rect.height);
                    box = {x0, y0, x1 - x0, y1 - y0};
                    any = true;
                }
                if (any) out.push_back({g, go, box, true});
            } else if (auto* img = dynamic_cast<engine::Image*>(g)) {
                if (!img->activeSprite() && img->color.a <= 0.01f) continue;
                out.push_back({g, go, g->rectTransform()->worldRect(), false});
            }
        }
    }
    return out;
}

struct Report {
    int texts = 0, buttons = 0;
    std::vector<std::string> findings;
};

// The smallest size of any shown character, in pixels.
float SmallestPixelSize(engine::Text* t) {
    const float base = static_cast<float>(t->resizeTextForBestFit ? t->bestFitSize() : t->fontSize);
    engine::RichText::Parsed p = engine::RichText::Parse(t->text, base, t->color, t->richText);
    float smallest = 1e9f;
    for (const auto& c : p.chars)
        if (c.sprite >= 0 || !(c.cp == ' ' || c.cp == '\n' || c.cp == '\r' || c.cp == 0x3000)) smallest = std::min(smallest, c.size);
    return smallest * std::fabs(t->rectTransform()->lastWorldScale().x);
}

bool IsCurtain(const GameObject* go) {
    const std::string p = PathOf(go);
    return std::any_of(std::begin(kCurtains), std::end(kCurtains), [&](const char* c) { return p == c; });
}

// Whether a curtain drawn after the picture of `go` lies over it.
bool BehindCurtain(const std::vector<Drawn>& drawn, const GameObject* go) {
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (drawn[i].object != go) continue;
        for (std::size_t k = i + 1; k < drawn.size(); ++k)
            if (IsCurtain(drawn[k].object) && Overlaps(drawn[i].rect, drawn[k].rect)) return true;
        return false;
    }
    return false;
}

Report Check(const Shape& shape) {
    Report r;
    engine::Canvas::ForceUpdateCanvases();
    const std::vector<Drawn> drawn = DrawnElements();
    const Rect screen{0, 0, static_cast<float>(shape.width), static_cast<float>(shape.height)};
    const float minPx = 28.0f * std::min(shape.width / 1080.0f, shape.height / 1920.0f);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const Drawn& d = drawn[i];
        if (!d.text) continue;
        auto* text = static_cast<engine::Text*>(d.graphic);
        // Under a curtain a text is background, not something to read.
        bool behind = false;
        std::string coveredBy;
        for (std::size_t k = i + 1; k < drawn.size(); ++k) {
            const Drawn& above = drawn[k];
            if (!Overlaps(d.rect, above.rect)) continue;
            if (above.object->transform()->IsChildOf(d.object->transform())) continue;
            if (IsCurtain(above.object)) {
                behind = true;
                break;
            }
            if (coveredBy.empty()) coveredBy = PathOf(above.object);
        }
        if (behind) continue;
        const std::string path = PathOf(d.object);
        ++r.texts;
        const std::string what = path + " \"" + text->renderedText() + "\"";
        if (!Inside(d.rect, screen)) r.findings.push_back(what + " leaves the screen");
        // Its panel: the nearest picture it sits on.
        bool onPanel = false;
        for (engine::Transform* t = d.object->transform()->parent(); t; t = t->parent()) {
            auto* img = t->gameObject()->GetComponent<engine::Image>();
            if (!img || !img->isActiveAndEnabled() || (!img->activeSprite() && img->color.a <= 0.01f)) continue;
            if (!Inside(d.rect, t->gameObject()->GetComponent<engine::RectTransform>()->worldRect()))
                r.findings.push_back(what + " leaves its panel " + PathOf(t->gameObject()));
            onPanel = true;
            break;
        }
        // A backing: a picture drawn before it that covers it, opaque enough to hide the world.
        for (std::size_t k = 0; k < i && !onPanel; ++k)
            onPanel = !drawn[k].text && drawn[k].graphic->color.a * GroupAlpha(drawn[k].object) >= 0.6f && Inside(d.rect, drawn[k].rect);
        const bool overWorld =
            std::any_of(std::begin(kOverWorld), std::end(kOverWorld), [&](const char* p) { return path.rfind(p, 0) == 0; });
        const bool outlined = text->outlineColor.a >= 0.5f && text->outlineWidth * std::fabs(text->rectTransform()->lastWorldScale().x) >= 2.0f;
        const bool letters = std::any_of(text->glyphs().begin(), text->glyphs().end(),
                                         [](const engine::TextGlyph& g) { return g.sprite < 0 && g.rect.width > 0; });
        if (overWorld && !onPanel && !outlined && letters)
            r.findings.push_back(what + " lies on the moving world with neither a panel nor an outline");
        if (!coveredBy.empty()) r.findings.push_back(what + " is covered by " + coveredBy);
        const float px = SmallestPixelSize(text);
        if (px + 0.01f < minPx) r.findings.push_back(what + " is " + std::to_string(static_cast<int>(px)) + " px high");
        if (!text->fits()) r.findings.push_back(what + " does not fit its rectangle");
    }
    std::vector<engine::Canvas*> canvases;
    engine::Canvas::GetRootCanvases(canvases);
    for (engine::Canvas* c : canvases) {
        if (!c->isActiveAndEnabled()) continue;
        std::vector<engine::Button*> buttons;
        for (engine::Graphic* g : c->graphics())
            if (auto* b = g->gameObject()->GetComponent<engine::Button>())
                if (std::find(buttons.begin(), buttons.end(), b) == buttons.end()) buttons.push_back(b);
        std::vector<std::pair<GameObject*, Rect>> shown;
        for (engine::Button* b : buttons) {
            GameObject* go = b->gameObject();
            if (!go->activeInHierarchy() || GroupAlpha(go) <= 0.01f || !b->IsInteractable()) continue;
            if (BehindCurtain(drawn, go)) continue;
            ++r.buttons;
            // Two buttons on top of each other: one of them takes the other's taps.
            const Rect own = go->GetComponent<engine::RectTransform>()->worldRect();
            for (const auto& [other, rect] : shown)
                if (Overlaps(own, rect, 1.0f) && !other->transform()->IsChildOf(go->transform()) &&
                    !go->transform()->IsChildOf(other->transform()))
                    r.findings.push_back(PathOf(go) + " overlaps the button " + PathOf(other));
            shown.emplace_back(go, own);
            Rect hit = go->GetComponent<engine::RectTransform>()->worldRect();
            if (engine::Transform* zone = go->transform()->Find("Button Hit Zone"))
                if (auto* zr = zone->gameObject()->GetComponent<engine::RectTransform>()) {
                    Rect z = zr->worldRect();
                    hit.width = std::max(hit.width, z.width);
                    hit.height = std::max(hit.height, z.height);
                }
            if (hit.width < 96 || hit.height < 96)
                r.findings.push_back(PathOf(go) + " can be hit on " + std::to_string(static_cast<int>(hit.width)) + "x" +
                                     std::to_string(static_cast<int>(hit.height)) + " px");
        }
    }
    return r;
}

TEST_P(ScreenLayout, TextsReadAndButtonsHitOnEveryShapeInEveryLanguage) {
    const std::string name = GetParam();
    const State* state = nullptr;
    for (const State& s : kStates)
        if (name == s.name) state = &s;
    ASSERT_NE(state, nullptr);
    const char* pictures = std::getenv("VORLEN_SCREENS_DIR");
    std::ostringstream table;
    table << "screen " << name << "\n  language  shape       texts  buttons  findings\n";
    std::vector<std::string> all;
    for (const char* language : kLanguages) {
        Open(language);
        if (HasFatalFailure()) return;
        state->reach(*this);
        if (HasFatalFailure()) return;
        for (const Shape& shape : kShapes) {
            engine::Screen::SetResolution(shape.width, shape.height);
            Frames(2);
            Report r;
            int variants = 0;
            for (int v = 0; state->variant ? state->variant(*this, v) : v == 0; ++v, ++variants) {
                if (state->variant) Frames(2);
                Report one = Check(shape);
                r.texts += one.texts;
                r.buttons += one.buttons;
                for (std::string& f : one.findings)
                    if (std::find(r.findings.begin(), r.findings.end(), f) == r.findings.end()) r.findings.push_back(std::move(f));
            }
            if (state->variant) {
                EXPECT_GT(variants, 0) << name << ": no variant to show";
            }
            char row[128];
            std::snprintf(row, sizeof row, "  %-8s  %4dx%-4d  %6d  %7d  %8zu\n", language, shape.width, shape.height, r.texts,
                          r.buttons, r.findings.size());
            table << row;
            EXPECT_GT(r.texts + r.buttons, 0) << name << ": nothing shown";
            for (const std::string& f : r.findings)
                all.push_back(std::string(language) + " " + std::to_string(shape.width) + "x" + std::to_string(shape.height) + ": " + f);
#ifdef VORLEN_HAVE_GL_RENDERER
            if (pictures && (std::string(language) == "en" || std::string(language) == "ja")) {
                std::string error;
                static std::unique_ptr<engine::gl::OffscreenRenderer> renderer = engine::gl::OffscreenRenderer::Create(&error);
                if (renderer) {
                    std::filesystem::create_directories(pictures);
                    const std::string file = std::string(pictures) + "/" + name + "_" + language + "_" + std::to_string(shape.width) +
                                             "x" + std::to_string(shape.height) + ".png";
                    renderer->RenderToPng(file, shape.width, shape.height, &error);
                }
            }
#else
            (void)pictures;
#endif
        }
    }
    std::cout << table.str();
    for (const std::string& f : all) ADD_FAILURE() << name << " " << f;
}

// The check itself, on a small hand-made screen with one fault of each kind.
TEST(ScreenLayoutCheck, FindsEachKindOfFault) {
    engine::SceneRuntime::Reset();
    engine::Screen::SetResolution(1080, 1920);
    GameObject* root = GameObject::Create("Sheet");
    root->AddComponent<engine::RectTransform>();
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->uiScaleMode = engine::Canvas::ScaleMode::ConstantPixelSize;
    auto rect = [](GameObject* parent, const char* name, engine::Vector2 center, engine::Vector2 size) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        auto* rt = go->AddComponent<engine::RectTransform>();
        rt->anchorMin = rt->anchorMax = engine::Vector2::zero();
        rt->anchoredPosition = center;
        rt->sizeDelta = size;
        return go;
    };
    auto label = [&](GameObject* parent, const char* name, engine::Vector2 center, engine::Vector2 size, int fontSize,
                     const char* text) {
        auto* t = rect(parent, name, center, size)->AddComponent<engine::Text>();
        t->fontSize = fontSize;
        t->text = text;
        t->alignment = engine::TextAnchor::MiddleCenter;
        return t;
    };
    label(root, "Fine", {540, 1700}, {600, 120}, 60, "Fine");
    label(root, "Tiny", {540, 1500}, {600, 120}, 20, "Tiny");
    label(root, "Long", {540, 1300}, {200, 80}, 60, "far too long for its box");
    label(root, "Edge", {1070, 1100}, {300, 120}, 60, "Edge");
    label(root, "Under", {540, 900}, {600, 120}, 60, "Under");
    rect(root, "Cover", {540, 900}, {200, 200})->AddComponent<engine::Image>();
    GameObject* panel = rect(root, "Panel", {540, 600}, {200, 100});
    panel->AddComponent<engine::Image>();
    label(panel, "Spill", {100, 50}, {600, 100}, 60, "Spills over");
    GameObject* small = rect(root, "Small", {200, 300}, {80, 200});
    small->AddComponent<engine::Image>();
    small->AddComponent<engine::Button>();
    GameObject* big = rect(root, "Big", {240, 300}, {160, 160});
    big->AddComponent<engine::Image>();
    big->AddComponent<engine::Button>();

    // Over the level: a bare label cannot be read on every background, an outlined one can.
    GameObject* world = GameObject::Create("Level");
    world->AddComponent<engine::RectTransform>();
    world->AddComponent<engine::Canvas>()->uiScaleMode = engine::Canvas::ScaleMode::ConstantPixelSize;
    label(world, "Bare", {300, 100}, {400, 100}, 60, "Bare");
    engine::Text* edged = label(world, "Edged", {780, 100}, {400, 100}, 60, "Edged");
    edged->outlineColor = engine::Color{0, 0, 0, 0.9f};
    edged->outlineWidth = 3;

    const Report r = Check({1080, 1920});
    auto found = [&](const std::string& part) {
        return std::any_of(r.findings.begin(), r.findings.end(), [&](const std::string& f) { return f.find(part) != std::string::npos; });
    };
    struct Expect {
        const char* finding;
        bool present;
    };
    const Expect expects[] = {
        {"Sheet/Fine", false},
        {"Sheet/Tiny \"Tiny\" is 20 px high", true},
        {"Sheet/Long \"far too long for its box\" does not fit its rectangle", true},
        {"Sheet/Edge \"Edge\" leaves the screen", true},
        {"Sheet/Under \"Under\" is covered by Sheet/Cover", true},
        {"Sheet/Panel/Spill \"Spills over\" leaves its panel Sheet/Panel", true},
        {"Sheet/Small can be hit on 80x200 px", true},
        {"Sheet/Big overlaps the button Sheet/Small", true},
        {"Level/Bare \"Bare\" lies on the moving world with neither a panel nor an outline", true},
        {"Level/Edged", false},
    };
    for (const Expect& e : expects) EXPECT_EQ(found(e.finding), e.present) << e.finding;
    engine::SceneRuntime::Reset();
    engine::Screen::ResetToDefault();
}

std::vector<const char*> StateNames() {
    std::vector<const char*> out;
    for (const State& s : kStates) out.push_back(s.name);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenLayout, ::testing::ValuesIn(StateNames()),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
