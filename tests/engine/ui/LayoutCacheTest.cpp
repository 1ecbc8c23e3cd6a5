/*
 * Checks that a canvas layout pass notices a change and does only the work that change calls for.
 * The fixture builds one small tree and lays it out twice; each table case then changes something,
 * runs a pass and compares the canvas's work counters with what the case expects. Another pass
 * with no change in between must leave those counters alone. The table's rectangle checks read
 * lastWorldRect(), which is what the pass left, so UpdateLayout() has to run between the change
 * and the check. The last test calls worldRect() instead, which works out hidden elements on
 * demand.
 */
#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "UITestUtil.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Font.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScriptTapResolver.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIQuery.h"

namespace uitest {
namespace {

// Canvas (1080×1920, one unit per pixel)
//   Panel   centre (300, 400), 200×100: {200, 350, 200, 100}; a nested canvas that sorts with its root
//     Icon  Image, centre (50, 50) in Panel, 20×20: {240, 390, 20, 20}
//     Label Text sized to its text across
//   Shelf   inactive, centre (800, 1200), 100×100: {750, 1150, 100, 100}
//     Deep  Image, centre (10, 20) in Shelf, 4×6: {758, 1167, 4, 6}
//   Other   centre (100, 100), 50×50: {75, 75, 50, 50}
//   Corner  anchored top-right, 50 in from both edges, 100×100: {980, 1820, 100, 100}
class LayoutCache : public UIFixture {
public:
    void SetUp() override {
        UIFixture::SetUp();
        canvas = MakeCanvas();
        panel = MakeRect(canvas, "Panel", {300, 400}, {200, 100});
        nested = panel->gameObject()->AddComponent<Canvas>();
        icon = MakeRect(panel, "Icon", {50, 50}, {20, 20});
        iconImage = icon->gameObject()->AddComponent<Image>();
        RectTransform* labelRect = MakeRect(panel, "Label", {100, 20}, {10, 30});
        label = labelRect->gameObject()->AddComponent<Text>();
        label->text = "a";
        label->fontSize = 20;
        // The fitter replaces the width of 10 given above with the text's preferred width, which
        // is how a change of text alone comes to change a rectangle.
        labelRect->gameObject()->AddComponent<ContentSizeFitter>()->horizontalFit = ContentSizeFitter::FitMode::PreferredSize;
        shelf = MakeRect(canvas, "Shelf", {800, 1200}, {100, 100});
        deep = MakeRect(shelf, "Deep", {10, 20}, {4, 6});
        deepImage = deep->gameObject()->AddComponent<Image>();
        // Hidden before either pass below, so the counters the tests start from belong to the six
        // shown objects.
        shelf->gameObject()->SetActive(false);
        other = MakeRect(canvas, "Other", {100, 100}, {50, 50});
        corner = MakeRect(canvas, "Corner", {}, {100, 100});
        // MakeRect places a centre from the parent's lower left corner, so the anchors are changed
        // afterwards. From the top right the centre is (1080 − 50, 1920 − 50) = (1030, 1870), and
        // taking off half of 100 gives (980, 1820).
        corner->anchorMin = corner->anchorMax = {1, 1};
        corner->anchoredPosition = {-50, -50};
        canvas->UpdateLayout();
        // Runs once more over the unchanged tree, so that the tests take their starting counters
        // from a canvas with nothing left to do.
        canvas->UpdateLayout();
    }

    // Looks the graphic up by address in the root canvas's list, which also holds the graphics
    // under the nested canvas.
    bool Drawn(const Graphic* g) {
        const auto& list = canvas->graphics();
        return std::find(list.begin(), list.end(), g) != list.end();
    }

    Canvas* canvas = nullptr;
    Canvas* nested = nullptr;
    RectTransform *panel = nullptr, *icon = nullptr, *shelf = nullptr, *deep = nullptr, *other = nullptr, *corner = nullptr;
    Image *iconImage = nullptr, *deepImage = nullptr;
    Text* label = nullptr;
};

// One change and what it should cost. Both functions take the fixture as an argument because the
// table is built before any fixture exists, and each test gets a fresh tree.
struct ChangeCase {
    const char* name;
    std::function<void(LayoutCache&)> change;
    // Checked on what the pass left, without asking for a rectangle again.
    std::function<void(LayoutCache&)> check;
    // Compared only as whether the counter rose, so a case does not fix how many rectangles are
    // computed.
    bool rectsComputed; // the pass computes rectangles anew
    // Compared exactly: one rebuild if true and none if false, even when a case touches the tree
    // several times.
    bool treeChanged;   // the pass makes its list of shown objects again
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChangeCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

// The expected rectangles follow from the tree drawn above. In anchor_set the icon's anchor moves
// to the panel's top right, (400, 450); its position adds (50, 50), and half its size less gives
// (440, 490). In reparent, Other starts at (75, 75), so the centre is (125, 125) and the corner
// (115, 115). The two flags are independent: a new sibling order remakes the list but moves
// nothing.
const ChangeCase kChanges[] = {
    {"anchor_set", [](LayoutCache& f) { f.icon->anchorMin = f.icon->anchorMax = {1, 1}; },
     [](LayoutCache& f) { ExpectRect(f.icon->lastWorldRect(), {440, 490, 20, 20}, "icon at the panel's top right"); }, true, false},
    {"size_set", [](LayoutCache& f) { f.icon->sizeDelta = {40, 10}; },
     [](LayoutCache& f) { ExpectRect(f.icon->lastWorldRect(), {230, 395, 40, 10}, "icon resized"); }, true, false},
    {"offsets_set", [](LayoutCache& f) { f.icon->SetOffsets({0, 0}, {30, 30}); },
     [](LayoutCache& f) { ExpectRect(f.icon->lastWorldRect(), {200, 350, 30, 30}, "icon by offsets"); }, true, false},
    // The animator writes UI fields through the registry's bound float fields.
    {"animator_bound_field",
     [](LayoutCache& f) { ASSERT_TRUE(Registry::BindField(f.icon, "anchoredPosition.x").SetFloat(70)); },
     [](LayoutCache& f) { ExpectRect(f.icon->lastWorldRect(), {260, 390, 20, 20}, "icon moved by a bound field"); }, true, false},
    {"parent_scale", [](LayoutCache& f) { f.panel->transform()->localScale = {2, 2, 1}; },
     [](LayoutCache& f) {
         ExpectRect(f.panel->lastWorldRect(), {100, 300, 400, 200}, "panel scaled about its pivot");
         // The icon's centre (250, 400) lies 50 left of the panel's pivot (300, 400). Doubled that
         // is 100, so the centre moves to (200, 400), and a size of 40 puts the corner at (180,
         // 380).
         ExpectRect(f.icon->lastWorldRect(), {180, 380, 40, 40}, "icon scaled with it");
     }, true, false},
    {"parent_set_active",
     [](LayoutCache& f) {
         f.shelf->anchoredPosition = {900, 1300}; // moved while hidden
         f.shelf->gameObject()->SetActive(true);
     },
     [](LayoutCache& f) {
         // Shelf now starts at (850, 1250), so Deep's centre is (860, 1270), and half of 4×6 less
         // gives (858, 1267). A rectangle kept from before the move would fail here.
         ExpectRect(f.deep->lastWorldRect(), {858, 1267, 4, 6}, "deep shown where its moved parent is");
         EXPECT_TRUE(f.Drawn(f.deepImage));
     }, true, true},
    {"parent_set_inactive", [](LayoutCache& f) { f.panel->gameObject()->SetActive(false); },
     [](LayoutCache& f) {
         // Both graphics must leave the list although only their parent was switched off.
         EXPECT_FALSE(f.Drawn(f.iconImage));
         EXPECT_FALSE(f.Drawn(f.label));
     }, false, true},
    {"reparent", [](LayoutCache& f) { f.icon->transform()->SetParent(f.other->transform(), false); },
     [](LayoutCache& f) { ExpectRect(f.icon->lastWorldRect(), {115, 115, 20, 20}, "icon in Other"); }, true, true},
    {"sibling_order", [](LayoutCache& f) { f.icon->transform()->SetSiblingIndex(1); },
     [](LayoutCache& f) { EXPECT_GT(f.iconImage->drawOrder(), f.label->drawOrder()) << "the icon now draws after the label"; },
     false, true},
    {"text_change", [](LayoutCache& f) { f.label->text = "a much longer line"; },
     [](LayoutCache& f) {
         float width = f.label->rectTransform()->lastWorldRect().width;
         EXPECT_NEAR(width, f.label->preferredWidth(), 1e-3f);
         // The two widths above could agree while both still described the one-letter text, so the
         // label must also have grown well past one letter.
         EXPECT_GT(width, 60.0f);
     }, true, false},
    {"screen_resize", [](LayoutCache&) { Screen::SetResolution(1920, 1080); },
     [](LayoutCache& f) {
         ExpectRect(f.canvas->GetComponent<RectTransform>()->lastWorldRect(), {0, 0, 1920, 1080}, "root");
         // The offset of 50 from the top right holds, so the centre is (1870, 1030) on the new
         // screen.
         ExpectRect(f.corner->lastWorldRect(), {1820, 980, 100, 100}, "corner follows the top right");
     }, true, false},
    {"graphic_disabled", [](LayoutCache& f) { f.iconImage->SetEnabled(false); },
     [](LayoutCache& f) { EXPECT_FALSE(f.Drawn(f.iconImage)); }, false, false},
    {"component_added", [](LayoutCache& f) { f.other->gameObject()->AddComponent<Image>(); },
     [](LayoutCache& f) { EXPECT_TRUE(f.Drawn(f.other->GetComponent<Image>())); }, false, true},
    {"nested_sorting", [](LayoutCache& f) {
         // Once it overrides sorting, the nested canvas gives its own order to the graphics below
         // it. That moves and adds nothing, so neither counter may rise.
         f.nested->overrideSorting = true;
         f.nested->sortingOrder = 7;
     },
     [](LayoutCache& f) {
         EXPECT_EQ(f.iconImage->sortingOrder(), 7);
         EXPECT_EQ(f.label->sortingOrder(), 7);
     }, false, false},
    // A freed object's place taken by a new one: the pass must not take the new one for the old.
    {"destroyed_and_replaced",
     [](LayoutCache& f) {
         // This leaves the fixture's icon and iconImage pointing at destroyed objects, so both are
         // assigned again before the checks use them.
         Object::DestroyImmediate(f.icon->gameObject());
         // At x 60 instead of 50 the new icon differs from the old one only in place: 200 + 60 −
         // 10 = 250, where a stale rectangle would still say 240.
         f.icon = LayoutCache::MakeRect(f.panel, "Icon", {60, 50}, {20, 20});
         f.iconImage = f.icon->gameObject()->AddComponent<Image>();
         // Puts the new icon first again, where the old one was, so the tree has the same shape as
         // before.
         f.icon->transform()->SetSiblingIndex(0);
     },
     [](LayoutCache& f) {
         EXPECT_TRUE(f.Drawn(f.iconImage));
         // The new icon's image and the label; an entry left over from the destroyed icon would
         // make three.
         EXPECT_EQ(f.canvas->graphics().size(), 2u);
         ExpectRect(f.icon->lastWorldRect(), {250, 390, 20, 20}, "new icon");
     }, true, true},
};

class LayoutCacheChange : public LayoutCache, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(LayoutCacheChange, TheNextPassSeesTheChangeAndTheOneAfterDoesNothing) {
    ASSERT_TRUE(Font::Default()) << "the UI font is not installed (scripts/setup.sh)";
    const ChangeCase& c = GetParam();
    // Taken as a copy, so that the passes below cannot change the numbers compared against.
    const Canvas::LayoutStats before = canvas->layoutStats();
    c.change(*this);
    canvas->UpdateLayout();
    const Canvas::LayoutStats after = canvas->layoutStats();
    EXPECT_EQ(after.rectsComputed > before.rectsComputed, c.rectsComputed);
    EXPECT_EQ(after.planBuilds, before.planBuilds + (c.treeChanged ? 1 : 0));
    c.check(*this);

    // Read after the first pass, so the text layout that the change itself caused is not counted
    // against the second.
    const int layouts = label->layoutCount();
    canvas->UpdateLayout();
    EXPECT_EQ(canvas->layoutStats().rectsComputed, after.rectsComputed);
    EXPECT_EQ(canvas->layoutStats().planBuilds, after.planBuilds);
    EXPECT_EQ(label->layoutCount(), layouts);
    c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LayoutCacheChange, ::testing::ValuesIn(kChanges),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(LayoutCache, AFrameWithoutChangeDoesNoLayoutWorkAndSkipsHiddenObjects) {
    ASSERT_TRUE(Font::Default()) << "the UI font is not installed (scripts/setup.sh)";
    const Canvas::LayoutStats before = canvas->layoutStats();
    const int rebuilds = canvas->layoutRebuilds();
    const int layouts = label->layoutCount();
    const std::uint64_t version = icon->version();
    for (int i = 0; i < 10; ++i) canvas->UpdateLayout();
    const Canvas::LayoutStats& after = canvas->layoutStats();
    EXPECT_EQ(after.passes, before.passes + 10);
    EXPECT_EQ(after.rectsComputed, before.rectsComputed);
    EXPECT_EQ(after.planBuilds, before.planBuilds);
    EXPECT_EQ(canvas->layoutRebuilds(), rebuilds);
    EXPECT_EQ(label->layoutCount(), layouts);
    EXPECT_EQ(icon->version(), version);
    // Canvas, Panel, Icon, Label, Other and Corner; not Shelf nor Deep.
    EXPECT_EQ(after.nodesVisited - before.nodesVisited, 10u * 6u);

    // Objects elsewhere come and go: the canvas checks its list again and finds it current.
    GameObject* elsewhere = GameObject::Create("Elsewhere");
    // Hiding, moving and destroying this object all change the scene's hierarchy, but none of it
    // under the canvas.
    elsewhere->SetActive(false);
    elsewhere->transform()->SetParent(GameObject::Create("Holder")->transform(), false);
    Object::DestroyImmediate(elsewhere);
    canvas->UpdateLayout();
    // Compared with the counters from the start of the test, so this covers all eleven passes.
    EXPECT_EQ(canvas->layoutStats().planBuilds, before.planBuilds);
    EXPECT_EQ(canvas->layoutStats().rectsComputed, before.rectsComputed);
}

TEST_F(LayoutCache, AHiddenElementIsWhereItWouldBeWhenAskedFor) {
    ScriptTapResolver::Install();
    shelf->anchoredPosition = {900, 1300};
    // Shelf and Deep are placed from the lower left, so the new screen size does not alter the
    // numbers expected for them.
    Screen::SetResolution(1200, 2000);
    canvas->UpdateLayout();
    // Read after the pass, which leaves hidden objects out; the rise checked below therefore comes
    // from worldRect() itself.
    const std::uint64_t computed = canvas->layoutStats().rectsComputed;
    ExpectRect(deep->worldRect(), {858, 1267, 4, 6}, "deep");
    EXPECT_GT(canvas->layoutStats().rectsComputed, computed);

    UIElementInfo info = UIQuery::Inspect("Canvas/Shelf/Deep");
    EXPECT_FALSE(info.visible);
    // The centre of {858, 1267, 4, 6}, reported even though the element is not visible.
    EXPECT_NEAR(info.center.x, 860, 1e-3f);
    EXPECT_NEAR(info.center.y, 1270, 1e-3f);
    std::string why;
    std::optional<Vector2> tap = ScriptTapResolver::Resolve("Canvas/Shelf/Deep", why);
    ASSERT_TRUE(tap) << why;
    EXPECT_NEAR(tap->x, 860, 1e-3f);
    EXPECT_NEAR(tap->y, 1270, 1e-3f);

    // Anchored to the top right, it follows the screen while hidden.
    RectTransform* flag = MakeRect(deep, "Flag", {}, {10, 10});
    flag->anchorMin = flag->anchorMax = {1, 1};
    Screen::SetResolution(1080, 1920);
    shelf->anchoredPosition = {800, 1200};
    // No pass runs after these changes. With Shelf back at (800, 1200), Deep is {758, 1167, 4, 6}
    // and its top right is (762, 1173); half of 10 less gives (757, 1168).
    ExpectRect(flag->worldRect(), {757, 1168, 10, 10}, "flag at deep's top right");
    ScriptTapResolver::Uninstall();
}

} // namespace
} // namespace uitest
