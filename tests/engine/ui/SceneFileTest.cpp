/*
 * Checks that UI written as scene JSON reaches the components with the right values. Registry
 * lookup by type name is tested first, one type at a time. Then a large scene goes through
 * SceneLoader into the active scene, and its objects are fetched by path with UIQuery so that
 * fields, references and laid-out rectangles can be compared. The last test feeds in malformed
 * values and expects log lines plus untouched defaults. Both loading tests install their log sink
 * before the load, because the lines written during it are part of what they check.
 */
#include <string>
#include <vector>

#include "UITestUtil.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIQuery.h"

namespace uitest {
namespace {

TEST(UIRegistry, EveryComponentIsCreatableByName) {
    const char* names[] = {"RectTransform", "Canvas", "CanvasGroup", "Image", "Text", "Button", "EventTrigger",
                           "EventSystem", "StandaloneInputModule", "GraphicRaycaster", "ScrollRect",
                           "HorizontalLayoutGroup", "VerticalLayoutGroup", "ContentSizeFitter", "AspectRatioFitter"};
    for (const char* n : names) {
        const TypeInfo* t = Registry::Find(n);
        // ASSERT ends the whole test here, so the dereference below never sees a null type; the
        // names after a missing one are then not tried.
        ASSERT_TRUE(t) << n;
        EXPECT_TRUE(t->isComponent()) << n;
        auto c = Registry::Create(n);
        ASSERT_TRUE(c) << n;
        // Closes the circle: the name read back from the created instance must be the one asked
        // for, so a name registered against another class fails.
        EXPECT_STREQ(Registry::TypeNameOf(c.get()), n);
    }
}

TEST_F(UIFixture, SceneFileAuthorsEveryWidget) {
    std::vector<std::string> logs;
    // The level is ignored, so even an informational line during the load makes the emptiness
    // check below fail.
    Log::SetSink([&](LogLevel, std::string_view m) { logs.emplace_back(m); });
    // Values come in more than one notation on purpose: enums by name ("MiddleCenter") and by
    // number (childAlignment 0), colours as an array and as hex text.
    const char* scene = R"({ "objects": [
      { "name": "EventSystem", "components": [ { "type": "EventSystem", "pixelDragThreshold": 12 }, { "type": "StandaloneInputModule" } ] },
      { "name": "UI", "components": [
          { "type": "RectTransform" },
          { "type": "Canvas", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [540, 960], "matchWidthOrHeight": 1, "sortingOrder": 2 },
          { "type": "GraphicRaycaster" }, { "type": "CanvasGroup", "alpha": 0.5, "blocksRaycasts": true } ],
        "children": [
          { "name": "List", "components": [
              { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
              { "type": "VerticalLayoutGroup", "padding": { "left": 10, "top": 20 }, "spacing": 4, "childAlignment": 0 },
              { "type": "ScrollRect", "content": "UI/List", "pageWidth": 540, "pageCount": 3 } ],
            "children": [
              { "name": "Title", "components": [
                  { "type": "RectTransform", "sizeDelta": [300, 60] },
                  { "type": "Text", "text": "<size=+4>Hi</size> <sprite name=diamond>", "fontSize": 30, "alignment": "MiddleCenter",
                    "horizontalOverflow": "Overflow", "lineSpacing": 1.2, "resizeTextForBestFit": true,
                    "resizeTextMinSize": 12, "resizeTextMaxSize": 50, "color": [1, 1, 0, 1], "font": "ui/fonts/Play" },
                  { "type": "ContentSizeFitter", "verticalFit": "PreferredSize" } ] },
              { "name": "Bar", "components": [
                  { "type": "RectTransform", "sizeDelta": [300, 20] },
                  { "type": "Image", "spriteName": "white", "imageType": "Filled", "fillMethod": "Radial360", "fillAmount": 0.3, "raycastTarget": false },
                  { "type": "AspectRatioFitter", "aspectMode": "WidthControlsHeight", "aspectRatio": 10 } ] },
              { "name": "Pad", "components": [
                  { "type": "RectTransform", "sizeDelta": [200, 200] }, { "type": "Image", "sprite": "ui/sprites.png" },
                  { "type": "EventTrigger", "triggers": [ { "eventID": "PointerDown", "callback": { "persistentCalls": [
                      { "target": "UI/List/Pad", "component": "Button", "method": "Press" } ] } } ] },
                  { "type": "Button", "interactable": false, "transition": "None",
                    "colors": { "pressedColor": "#FF0000", "fadeDuration": 0 } } ] } ] } ] } ] })";
    ASSERT_TRUE(SceneLoader::LoadText(scene, "widgets.json", SceneManager::GetActiveScene()));
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty vector.
    EXPECT_TRUE(logs.empty()) << logs.front();
    GameObject* ui = UIQuery::Find("UI");
    ASSERT_TRUE(ui);
    auto* canvas = ui->GetComponent<Canvas>();
    // matchWidthOrHeight 1 lets the height alone decide the scale. Every length in the file is
    // therefore doubled in the world rectangles checked at the end.
    EXPECT_FLOAT_EQ(canvas->ComputedScaleFactor(), 2); // 1920 / 960
    auto* title = UIQuery::Find("UI/List/Title")->GetComponent<Text>();
    EXPECT_EQ(title->alignment, TextAnchor::MiddleCenter);
    // The size tags vanish and the sprite tag becomes one placeholder character, U+FFFC, whose
    // UTF-8 bytes are EF BF BC.
    EXPECT_EQ(title->renderedText(), "Hi \xEF\xBF\xBC");
    EXPECT_EQ(title->font, Font::Default());
    auto* bar = UIQuery::Find("UI/List/Bar")->GetComponent<Image>();
    EXPECT_EQ(bar->fillMethod, Image::FillMethod::Radial360);
    EXPECT_FALSE(bar->raycastTarget);
    auto* pad = UIQuery::Find("UI/List/Pad");
    // Without this guard an atlas that failed to load could satisfy the next comparison as 0 == 0.
    ASSERT_GT(SpriteAtlas::Default().width(), 0);
    // Naming the sheet itself in "sprite" gives a sprite that spans the full atlas width, unlike
    // "spriteName" on Bar, which picks an entry by name.
    EXPECT_EQ(pad->GetComponent<Image>()->activeSprite()->textureRect.width, SpriteAtlas::Default().width());
    auto* trig = pad->GetComponent<EventTrigger>();
    ASSERT_EQ(trig->triggers.size(), 1u);
    // Only the stored method name is compared; the trigger is not fired in this test.
    EXPECT_EQ(trig->triggers[0].callback.persistentCalls[0].method, "Press");
    auto* button = pad->GetComponent<Button>();
    // Six hex digits carry no alpha, so it must come out as 1.
    EXPECT_EQ(button->colors.pressedColor, Color(1, 0, 0, 1));
    EXPECT_FALSE(button->interactable);
    auto* scroll = UIQuery::Find("UI/List")->GetComponent<ScrollRect>();
    // The file gives an object path, and the loader has to turn it into that object's
    // RectTransform. Here the path points back at the object that holds the ScrollRect.
    EXPECT_EQ(scroll->content.get(), UIQuery::Find("UI/List")->GetComponent<RectTransform>());
    // Laid out: the list fills the 540×960 canvas; the bar's height follows its width.
    Rect barRect = bar->rectTransform()->worldRect();
    // 300 units wide times scale 2.
    EXPECT_NEAR(barRect.width, 600, 1e-3f);
    // The authored height of 20 is overridden by the fitter: 300 / 10 = 30 units, times 2 is 60.
    EXPECT_NEAR(barRect.height, 60, 1e-3f);
    // The left padding of 10 units, times 2.
    EXPECT_NEAR(barRect.x, 20, 1e-3f);
    EXPECT_NEAR(ui->GetComponent<CanvasGroup>()->alpha, 0.5f, 1e-6f);
}

TEST_F(UIFixture, BadValuesInUIFieldsAreReportedAndSkipped) {
    std::vector<std::string> logs;
    Log::SetSink([&](LogLevel, std::string_view m) { logs.emplace_back(m); });
    const char* scene = R"({ "objects": [ { "name": "UI", "components": [
        { "type": "RectTransform", "anchorMin": "left" },
        { "type": "Text", "alignment": "Sideways", "fontSize": "big", "text": "ok" },
        { "type": "Image", "sprite": "ui/missing" } ] } ] })";
    // Bad field values do not fail the load; it still returns true and the objects exist.
    ASSERT_TRUE(SceneLoader::LoadText(scene, "bad.json", SceneManager::GetActiveScene()));
    // One line at least for each bad value: anchorMin, alignment, fontSize and sprite.
    EXPECT_GE(logs.size(), 4u);
    for (const auto& l : logs) EXPECT_NE(l.find("bad.json"), std::string::npos) << l;
    auto* t = UIQuery::Find("UI")->GetComponent<Text>();
    // This field follows two bad ones in the same component, so it shows that a bad value skips
    // itself and not the rest.
    EXPECT_EQ(t->text, "ok");
    // The value a Text has when none is loaded, since "big" was rejected.
    EXPECT_EQ(t->fontSize, 14);
}

} // namespace
} // namespace uitest
