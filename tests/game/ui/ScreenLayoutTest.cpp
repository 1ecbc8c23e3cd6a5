// Every screen of the shipped start-up scene, in every language, on three screen shapes and at
// every text size: texts lie inside the screen and their panel, nothing drawn later covers them,
// they are large enough to read (larger text raises that floor with it), they fit their rectangles, texts over the moving world have a backing or an
// outline, and buttons are large enough to hit. Prints a table
// per screen and fails on any finding. With VORLEN_SCREENS_DIR set it also writes a picture of
// each screen and shape in English and Japanese there (at normal text; larger text adds its size
// to the name).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <tuple>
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
#include "game/frame/Accessibility.h"
#include "game/frame/GameManager.h"
#include "game/frame/ManagerSlots.h"
#include "game/persistence/PlayerStats.h"
#include "game/run/GameplayManager.h"
#include "game/ui/AchievementBanner.h"
#include "game/ui/Menu_Endscreen.h"
#include "game/ui/Menu_Ingame.h"
#include "game/ui/Menu_MainMenu.h"
#include "game/ui/Popup_LevelStats.h"
#include "game/ui/ScreenStates.h"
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
// Width to height is 9:16, 9:20 and 3:4, so both a taller and a wider screen than the first are
// covered.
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

// Builds the path from the root down by putting each parent's name in front. The curtain list is
// compared with it as a whole, the over-world list as a prefix, so renaming an object in the scene
// silently takes it out of those lists.
std::string PathOf(const GameObject* go) {
    std::string p = go->name;
    for (engine::Transform* t = go->transform()->parent(); t; t = t->parent()) p = t->gameObject()->name + "/" + p;
    return p;
}

bool Overlaps(const Rect& a, const Rect& b, float slack = 0.5f) {
    return a.x + slack < b.x + b.width && b.x + slack < a.x + a.width && a.y + slack < b.y + b.height &&
           b.y + slack < a.y + a.height;
}
// Here slack works the other way round: the inner rectangle may stick out by that much on each
// side, which forgives rounding in the layout.
bool Inside(const Rect& inner, const Rect& outer, float slack = 1.0f) {
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack && inner.x + inner.width <= outer.x + outer.width + slack &&
           inner.y + inner.height <= outer.y + outer.height + slack;
}

const Accessibility::TextSize kTextSizes[] = {Accessibility::TextSize::normal, Accessibility::TextSize::large,
                                              Accessibility::TextSize::largest};

// The parameter is the name of a screen state and a text size; languages and shapes are looped
// over inside the test.
class ScreenLayout : public ScreenStateTest<::testing::TestWithParam<std::tuple<const char*, Accessibility::TextSize>>> {};

using State = ScreenState;
const auto& kStates = kScreenStates;

// One visible element. The pointers belong to the scene, so a list of these is good only until the
// scene changes.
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
    // After the reversal a higher index in the result means drawn later. Check depends on this: it
    // looks for covers after a text and for backings before it.
    std::reverse(canvases.begin(), canvases.end());
    std::vector<Drawn> out;
    for (engine::Canvas* c : canvases) {
        if (!c->isActiveAndEnabled()) continue;
        for (engine::Graphic* g : c->graphics()) {
            GameObject* go = g->gameObject();
            // Elements faded out by their own colour or by a canvas group are left out, so they
            // can neither be faulted nor cover anything.
            if (!go->activeInHierarchy() || GroupAlpha(go) <= 0.01f || g->color.a <= 0.01f) continue;
            if (auto* t = dynamic_cast<engine::Text*>(g)) {
                // The first glyph with an area sets the box and the later ones widen it. Starting
                // from the default Rect instead would stretch every box to the origin. A text
                // without such a glyph gives no entry at all.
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
                // A picture counts with its whole rectangle, including any see-through parts of
                // its sprite.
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
    // Starting from the best-fit size and parsing the rich text takes in both automatic shrinking
    // and size tags. The world scale then turns the result into screen pixels: size 40 at scale
    // 0.5 is 20 px. Blanks, among them the ideographic space 0x3000, are passed over, and a text
    // of nothing else returns a huge value that passes any floor.
    const float base = static_cast<float>(t->bestFitSize());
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
    // Only the first entry of the object is looked at, and any overlap with a later curtain is
    // enough. An object that draws nothing itself is reported as not behind one.
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (drawn[i].object != go) continue;
        for (std::size_t k = i + 1; k < drawn.size(); ++k)
            if (IsCurtain(drawn[k].object) && Overlaps(drawn[i].rect, drawn[k].rect)) return true;
        return false;
    }
    return false;
}

// Examines the scene as it stands, texts first and then buttons, and gathers findings as strings
// instead of failing at once. That lets the shape test merge the results of several variants and
// the hand-made test look for expected faults.
Report Check(const Shape& shape) {
    Report r;
    // Brings the layout up to date first, because the glyphs, rectangles and scales read below
    // come from it.
    engine::Canvas::ForceUpdateCanvases();
    const std::vector<Drawn> drawn = DrawnElements();
    const Rect screen{0, 0, static_cast<float>(shape.width), static_cast<float>(shape.height)};
    // The smaller of the two ratios sets the floor, so a screen that is only taller does not raise
    // it. At text scale 1 this gives 28 px on 1080x1920 and on 1080x2400, and about 29.9 px on
    // 1536x2048, where the height ratio 1.067 is the smaller.
    const float minPx = 28.0f * engine::Text::TextScale() * std::min(shape.width / 1080.0f, shape.height / 1920.0f);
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
            // Children of the text are part of it and may lie over it.
            if (above.object->transform()->IsChildOf(d.object->transform())) continue;
            // The search goes on after an ordinary cover is found, because a curtain further up
            // still exempts the text from every check and from the count.
            if (IsCurtain(above.object)) {
                behind = true;
                break;
            }
            // Only the lowest cover is named, which keeps it to one finding per text however many
            // things lie on top.
            if (coveredBy.empty()) coveredBy = PathOf(above.object);
        }
        if (behind) continue;
        const std::string path = PathOf(d.object);
        ++r.texts;
        const std::string what = path + " \"" + text->renderedText() + "\"";
        if (!Inside(d.rect, screen)) r.findings.push_back(what + " leaves the screen");
        // Its panel: the nearest picture it sits on.
        bool onPanel = false;
        // The walk stops at the first visible picture among the parents, whether or not the text
        // fits it; panels further out are not compared. Images that are disabled or draw nothing
        // are stepped over.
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
        // The outline is measured in screen pixels, so the canvas scale matters: a width of 3
        // passes at scale 1 but at scale 0.5 is only 1.5 px and fails.
        const bool outlined = text->outlineColor.a >= 0.5f && text->outlineWidth * std::fabs(text->rectTransform()->lastWorldScale().x) >= 2.0f;
        // Texts made up of sprites alone are exempt from the backing rule.
        const bool letters = std::any_of(text->glyphs().begin(), text->glyphs().end(),
                                         [](const engine::TextGlyph& g) { return g.sprite < 0 && g.rect.width > 0; });
        if (overWorld && !onPanel && !outlined && letters)
            r.findings.push_back(what + " lies on the moving world with neither a backing nor an outline");
        if (!coveredBy.empty()) r.findings.push_back(what + " is covered by " + coveredBy);
        const float px = SmallestPixelSize(text);
        // The small allowance keeps a size that equals the floor from failing through float
        // rounding.
        if (px + 0.01f < minPx) r.findings.push_back(what + " is " + std::to_string(static_cast<int>(px)) + " px high");
        if (!text->fits()) r.findings.push_back(what + " does not fit its rectangle");
    }
    std::vector<engine::Canvas*> canvases;
    engine::Canvas::GetRootCanvases(canvases);
    for (engine::Canvas* c : canvases) {
        if (!c->isActiveAndEnabled()) continue;
        std::vector<engine::Button*> buttons;
        // Buttons are found through the graphics on their own objects, so one without a graphic
        // there is not examined. The search in the list keeps a button from being counted twice.
        for (engine::Graphic* g : c->graphics())
            if (auto* b = g->gameObject()->GetComponent<engine::Button>())
                if (std::find(buttons.begin(), buttons.end(), b) == buttons.end()) buttons.push_back(b);
        std::vector<std::pair<GameObject*, Rect>> shown;
        for (engine::Button* b : buttons) {
            GameObject* go = b->gameObject();
            // A button that cannot be pressed now needs no hit area and cannot take another's
            // taps.
            if (!go->activeInHierarchy() || GroupAlpha(go) <= 0.01f || !b->IsInteractable()) continue;
            if (BehindCurtain(drawn, go)) continue;
            ++r.buttons;
            // Two buttons on top of each other: one of them takes the other's taps.
            const Rect own = go->GetComponent<engine::RectTransform>()->worldRect();
            // Comparing only with buttons already accepted reports a pair once, with the later
            // button named first. A button nested in another is allowed to overlap it.
            for (const auto& [other, rect] : shown)
                if (Overlaps(own, rect, 1.0f) && !other->transform()->IsChildOf(go->transform()) &&
                    !go->transform()->IsChildOf(other->transform()))
                    r.findings.push_back(PathOf(go) + " overlaps the button " + PathOf(other));
            shown.emplace_back(go, own);
            // A child hit zone can enlarge the area but not shrink it, since the larger value is
            // taken on each axis: an 80x60 button with a 120x50 zone counts as 120x60. The overlap
            // check above uses the button's own rectangle without the zone.
            Rect hit = go->GetComponent<engine::RectTransform>()->worldRect();
            if (engine::Transform* zone = go->transform()->Find("Button Hit Zone"))
                if (auto* zr = zone->gameObject()->GetComponent<engine::RectTransform>()) {
                    Rect z = zr->worldRect();
                    hit.width = std::max(hit.width, z.width);
                    hit.height = std::max(hit.height, z.height);
                }
            // This limit is in plain pixels and, unlike the text floor, does not change with the
            // shape or the text size.
            if (hit.width < 96 || hit.height < 96)
                r.findings.push_back(PathOf(go) + " can be hit on " + std::to_string(static_cast<int>(hit.width)) + "x" +
                                     std::to_string(static_cast<int>(hit.height)) + " px");
        }
    }
    return r;
}

// For each language the scene is opened afresh, the text size set and the state reached once; the
// shapes are then tried on that same screen by changing the resolution. Findings are collected
// across all of them, so one bad layout does not hide the others.
TEST_P(ScreenLayout, TextsReadAndButtonsHitOnEveryShapeInEveryLanguage) {
    const std::string name = std::get<0>(GetParam());
    const Accessibility::TextSize textSize = std::get<1>(GetParam());
    const int percent = Accessibility::TextSizePercent(textSize);
    const State* state = nullptr;
    for (const State& s : kStates)
        if (name == s.name) state = &s;
    ASSERT_NE(state, nullptr);
    const char* pictures = std::getenv("VORLEN_SCREENS_DIR");
    std::ostringstream table;
    table << "screen " << name << " at " << percent << " % text\n  language  shape       texts  buttons  findings\n";
    std::vector<std::string> all;
    for (const char* language : kLanguages) {
        Open(language);
        // A fatal assertion inside a helper only leaves that helper, so the test has to ask and
        // return by itself.
        if (HasFatalFailure()) return;
        // The size is set before the state is reached, so the screen is entered with it already in
        // force.
        GameManager::Instance->SetTextSize(textSize);
        Frames(2);
        state->reach(*this);
        if (HasFatalFailure()) return;
        for (const Shape& shape : kShapes) {
            engine::Screen::SetResolution(shape.width, shape.height);
            // Frames run between the new resolution and the check, so that the screens are updated
            // for the new shape before they are measured.
            Frames(2);
            Report r;
            int variants = 0;
            // Without a variant function the condition holds for v = 0 alone and the screen is
            // checked once. With one, it is called with 0, 1, 2 and so on until it returns false:
            // false at 3 means three checks. False at 0 leaves variants at 0, which the
            // expectation after the loop turns into a failure.
            for (int v = 0; state->variant ? state->variant(*this, v) : v == 0; ++v, ++variants) {
                if (state->variant) Frames(2);
                Report one = Check(shape);
                r.texts += one.texts;
                r.buttons += one.buttons;
                // A fault seen in several variants is listed once, while the text and button
                // counts above are summed over all of them.
                for (std::string& f : one.findings)
                    if (std::find(r.findings.begin(), r.findings.end(), f) == r.findings.end()) r.findings.push_back(std::move(f));
            }
            EXPECT_GT(variants, 0) << name << ": no variant to show";
            char row[128];
            std::snprintf(row, sizeof row, "  %-8s  %4dx%-4d  %6d  %7d  %8zu\n", language, shape.width, shape.height, r.texts,
                          r.buttons, r.findings.size());
            table << row;
            EXPECT_GT(r.texts + r.buttons, 0) << name << ": nothing shown";
            for (const std::string& f : r.findings)
                all.push_back(std::string(language) + " " + std::to_string(shape.width) + "x" + std::to_string(shape.height) + ": " + f);
#ifdef VORLEN_HAVE_GL_RENDERER
            // Drawn after the variant loop, so there is one picture per language and shape, not
            // one per variant.
            if (pictures && (std::string(language) == "en" || std::string(language) == "ja")) {
                std::string error;
                // Being static, the renderer is created on first use and shared by the later
                // cases. If that fails it stays null, and the pictures are skipped while the
                // layout checks still run.
                static std::unique_ptr<engine::gl::OffscreenRenderer> renderer = engine::gl::OffscreenRenderer::Create(&error);
                if (renderer) {
                    std::filesystem::create_directories(pictures);
                    const std::string size = percent == 100 ? "" : "_text" + std::to_string(percent);
                    const std::string file = std::string(pictures) + "/" + name + size + "_" + language + "_" +
                                             std::to_string(shape.width) + "x" + std::to_string(shape.height) + ".png";
                    renderer->RenderToPng(file, shape.width, shape.height, &error);
                }
            }
#else
            (void)pictures;
#endif
        }
    }
    // The table comes out before the failures, so the summary is not scattered among them.
    std::cout << table.str();
    for (const std::string& f : all) ADD_FAILURE() << name << " at " << percent << " % text, " << f;
}

// The check itself, on a small hand-made screen with one fault of each kind.
TEST(ScreenLayoutCheck, FindsEachKindOfFault) {
    engine::SceneRuntime::Reset();
    engine::Screen::SetResolution(1080, 1920);
    GameObject* root = GameObject::Create("Sheet");
    root->AddComponent<engine::RectTransform>();
    auto* canvas = root->AddComponent<engine::Canvas>();
    // One canvas unit is one pixel here, so the sizes below can be held directly against the pixel
    // limits in Check.
    canvas->uiScaleMode = engine::Canvas::ScaleMode::ConstantPixelSize;
    auto rect = [](GameObject* parent, const char* name, engine::Vector2 center, engine::Vector2 size) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        auto* rt = go->AddComponent<engine::RectTransform>();
        // With both anchors at zero the position counts from the parent's corner, not its middle,
        // so {100, 50} is the centre of the 200x100 panel below.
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
    // The centre is 10 px from the right edge at 1080, so the right half of the word runs off the
    // screen.
    label(root, "Edge", {1070, 1100}, {300, 120}, 60, "Edge");
    label(root, "Under", {540, 900}, {600, 120}, 60, "Under");
    // Created after the label and therefore drawn over it. It hides only the middle part, which is
    // already enough for a finding.
    rect(root, "Cover", {540, 900}, {200, 200})->AddComponent<engine::Image>();
    GameObject* panel = rect(root, "Panel", {540, 600}, {200, 100});
    panel->AddComponent<engine::Image>();
    // Its own rectangle is wide enough for the words but the panel is only 200 wide, so the fault
    // lies with the panel and not with the fit.
    label(panel, "Spill", {100, 50}, {600, 100}, 60, "Spills over");
    GameObject* small = rect(root, "Small", {200, 300}, {80, 200});
    small->AddComponent<engine::Image>();
    small->AddComponent<engine::Button>();
    // It spans x 160 to 320 and Small 160 to 240, so they share 80 px. At 160x160 it is large
    // enough to hit, which leaves the overlap as its one fault.
    GameObject* big = rect(root, "Big", {240, 300}, {160, 160});
    big->AddComponent<engine::Image>();
    big->AddComponent<engine::Button>();

    // Over the level: a bare label cannot be read on every background, an outlined one can.
    GameObject* world = GameObject::Create("Level");
    // The object's name matters: it makes the paths below start with "Level/", one of the
    // over-world prefixes. The labels stay clear of everything on the sheet, so nothing there can
    // act as a backing.
    world->AddComponent<engine::RectTransform>();
    world->AddComponent<engine::Canvas>()->uiScaleMode = engine::Canvas::ScaleMode::ConstantPixelSize;
    label(world, "Bare", {300, 100}, {400, 100}, 60, "Bare");
    engine::Text* edged = label(world, "Edged", {780, 100}, {400, 100}, 60, "Edged");
    edged->outlineColor = engine::Color{0, 0, 0, 0.9f};
    // At scale 1 this is 3 px with an alpha of 0.9, above the required 2 px and 0.5.
    edged->outlineWidth = 3;

    const Report r = Check({1080, 1920});
    // Matches part of a finding, so a bare path with present set to false means that no finding
    // may mention that object.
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
        {"Level/Bare \"Bare\" lies on the moving world with neither a backing nor an outline", true},
        {"Level/Edged", false},
    };
    for (const Expect& e : expects) EXPECT_EQ(found(e.finding), e.present) << e.finding;
    engine::SceneRuntime::Reset();
    // The resolution is global and would otherwise carry over into the tests that run next.
    engine::Screen::ResetToDefault();
}

// Hands out the table's own name pointers without copying the strings, so the table must outlive
// the registered tests.
std::vector<const char*> StateNames() {
    std::vector<const char*> out;
    for (const State& s : kStates) out.push_back(s.name);
    return out;
}

// Each state is combined with each text size into a test of its own. Googletest allows only
// letters, digits and underscores in these names, so the state names have to keep to that as well.
INSTANTIATE_TEST_SUITE_P(Screens, ScreenLayout, ::testing::Combine(::testing::ValuesIn(StateNames()), ::testing::ValuesIn(kTextSizes)),
                         [](const auto& param_info) {
                             return std::string(std::get<0>(param_info.param)) + "_text" +
                                    std::to_string(Accessibility::TextSizePercent(std::get<1>(param_info.param)));
                         });

} // namespace
