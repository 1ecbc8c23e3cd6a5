/*
 * Checks the rectangles that anchors, scales, layout groups and fitters produce, and the quads
 * that images make from them. Each test builds its elements on a canvas, sets their fields
 * directly and asks worldRect() or CollectQuads() for the result, mostly without running a pass
 * first, so these calls have to take in whatever changed since the last one. Many tests change a
 * field or the screen and ask again on the same objects to check just that. The expected numbers
 * use a y axis that points up, with rectangles given as lower left corner and size. A canvas that
 * a loop makes is destroyed at the end of its round.
 */
#include <cmath>

#include "UITestUtil.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"

namespace uitest {
namespace {

// A set of anchor fields with the rectangle expected on each screen. For stretch_with_offsets in
// portrait the box is the whole 1080×1920 screen, so the size is 1040×1860; the pivot point is
// (540 − 10, 960 − 10) = (530, 950), and half the size less gives (10, 20).
struct AnchorCase {
    const char* name;
    Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    Rect portrait;  // on 1080×1920
    Rect landscape; // on 1920×1080
};

// Worked by hand: box = parent × anchors; pivot point = lerp(box, pivot) + anchoredPosition;
// rect = pivot point − pivot × (box size + sizeDelta).
const AnchorCase kAnchorCases[] = {
    {"centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, -50}, {200, 100},
     {540, 860, 200, 100}, {960, 440, 200, 100}},
    {"top_right_corner", {1, 1}, {1, 1}, {1, 1}, {-20, -30}, {300, 80},
     {760, 1810, 300, 80}, {1600, 970, 300, 80}},
    {"stretch_with_offsets", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-10, -10}, {-40, -60},
     {10, 20, 1040, 1860}, {10, 20, 1880, 1020}},
    {"bottom_bar", {0, 0}, {1, 0}, {0.5f, 0}, {0, 50}, {-100, 120},
     {50, 50, 980, 120}, {50, 50, 1820, 120}},
    {"left_third_column", {0, 0}, {0.25f, 1}, {0, 1}, {0, 0}, {0, -100},
     {0, 100, 270, 1820}, {0, 100, 480, 980}},
};

class AnchorLayout : public UIFixture, public ::testing::WithParamInterface<AnchorCase> {};

// The second rectangle is asked for right after the resize with no pass between, so worldRect()
// must notice the new screen by itself.
TEST_P(AnchorLayout, RectFollowsAnchorsOnBothScreens) {
    const AnchorCase& c = GetParam();
    Canvas* canvas = MakeCanvas();
    // Position and size are left empty because the case sets every field that matters below.
    RectTransform* rt = MakeRect(canvas, "E", {}, {});
    rt->anchorMin = c.anchorMin;
    rt->anchorMax = c.anchorMax;
    rt->pivot = c.pivot;
    rt->anchoredPosition = c.anchoredPosition;
    rt->sizeDelta = c.sizeDelta;
    ExpectRect(rt->worldRect(), c.portrait, std::string(c.name) + " portrait");
    Screen::SetResolution(1920, 1080);
    ExpectRect(rt->worldRect(), c.landscape, std::string(c.name) + " landscape");
}

INSTANTIATE_TEST_SUITE_P(Cases, AnchorLayout, ::testing::ValuesIn(kAnchorCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(UIFixture, OffsetsAreViewsOfPositionAndSize) {
    Canvas* canvas = MakeCanvas();
    RectTransform* rt = MakeRect(canvas, "E", {}, {});
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    // An off-centre pivot makes the conversion weigh each axis differently; with (0.5, 0.5) a
    // mix-up of the two sides could go unseen.
    rt->pivot = {0.25f, 0.75f};
    // The offsets are distances from the two anchor corners. Here they amount to a sizeDelta of
    // (−40, −60) and, with this pivot, an anchoredPosition of (0, −25): for x the pivot point is
    // 10 + 0.25 × 1040 = 270, the same as 0.25 × 1080.
    rt->SetOffsets({10, 20}, {-30, -40});
    // The width is 1080 − 10 − 30 and the height 1920 − 20 − 40.
    ExpectRect(rt->worldRect(), {10, 20, 1040, 1860}, "offsets");
    EXPECT_NEAR(rt->offsetMin().x, 10, 1e-4f);
    EXPECT_NEAR(rt->offsetMax().y, -40, 1e-4f);
}

TEST_F(UIFixture, ChildScaleAppliesAroundTheParentPivot) {
    Canvas* canvas = MakeCanvas();
    RectTransform* parent = MakeRect(canvas, "P", {}, {});
    parent->anchorMin = parent->anchorMax = {0.5f, 0.5f};
    parent->anchoredPosition = {100, -50};
    parent->sizeDelta = {200, 100};
    RectTransform* child = MakeRect(parent, "C", {}, {50, 20});
    // With its pivot in the lower left corner, the child's position places that corner directly:
    // the parent starts at (540, 860), so the child starts at (550, 870).
    child->pivot = {0, 0};
    child->anchoredPosition = {10, 10};
    ExpectRect(child->worldRect(), {550, 870, 50, 20}, "unscaled");
    // Only the parent's scale changes; the child's own position and size stay as they were, and
    // its rectangle must still double.
    parent->transform()->localScale = {2, 2, 1};
    // Parent pivot (640, 910); child pivot at (-90, -40) parent units → ×2.
    ExpectRect(parent->worldRect(), {440, 810, 400, 200}, "parent scaled");
    ExpectRect(child->worldRect(), {460, 830, 100, 40}, "child scaled");
}

struct ScaleCase {
    int w, h;
    float match;
    float scale;
};

// The scale is the width ratio and the height ratio blended by match, with 0 taking the width and
// 1 the height. Blending logarithms makes opposite changes cancel: at 1920×1080 the ratios are
// 16/9 and 9/16, which meet at exactly 1, where a plain average would give about 1.17. At
// 2160×1920 the ratios 2 and 1 give √2, not 1.5.
TEST_F(UIFixture, ScaleWithScreenSizeBlendsWidthAndHeightInLogSpace) {
    const ScaleCase cases[] = {
        {1080, 1920, 0, 1},        {540, 960, 0, 0.5f},        {2160, 1920, 0, 2},
        {2160, 1920, 1, 1},        {2160, 1920, 0.5f, std::sqrt(2.0f)}, {1920, 1080, 0.5f, 1},
        {720, 1920, 1, 1},         {720, 1920, 0, 2.0f / 3.0f},
    };
    Canvas* canvas = MakeCanvas();
    canvas->uiScaleMode = Canvas::ScaleMode::ScaleWithScreenSize;
    canvas->referenceResolution = {1080, 1920};
    RectTransform* rt = MakeRect(canvas, "E", {}, {});
    // With anchors and pivot in the lower left corner, position and size are simply multiplied by
    // the scale.
    rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
    rt->anchoredPosition = {100, 200};
    rt->sizeDelta = {300, 400};
    // One canvas serves all the cases, so each round also checks that a new screen size and match
    // replace the previous result.
    for (const auto& c : cases) {
        Screen::SetResolution(c.w, c.h);
        canvas->matchWidthOrHeight = c.match;
        std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " match " + std::to_string(c.match);
        EXPECT_NEAR(canvas->ComputedScaleFactor(), c.scale, 1e-4f) << what;
        ExpectRect(rt->worldRect(), {100 * c.scale, 200 * c.scale, 300 * c.scale, 400 * c.scale}, what, 1e-2f);
        // The root keeps the size of the screen in pixels whatever the scale is; only what lies
        // inside it is scaled.
        Rect root = canvas->GetComponent<RectTransform>()->worldRect();
        ExpectRect(root, {0, 0, static_cast<float>(c.w), static_cast<float>(c.h)}, what + " root");
    }
}

// Expanding takes the smaller of the two ratios, so neither side of the reference area is cut off.
// At 1080×2400 the ratios are 2 and 2.5, which gives 2 and leaves spare height; at 1920×1080 they
// are about 3.56 and 1.125, which gives 1.125 and leaves spare width.
TEST_F(UIFixture, ExpandKeepsTheWholeReferenceAreaOnEveryShape) {
    struct Shape {
        int w, h;
        float scale;
    };
    const Shape shapes[] = {{1080, 1920, 2}, {1080, 2400, 2}, {1536, 2048, 2048.0f / 960}, {1920, 1080, 1.125f}};
    Canvas* canvas = MakeCanvas();
    canvas->uiScaleMode = Canvas::ScaleMode::ScaleWithScreenSize;
    canvas->screenMatchMode = Canvas::ScreenMatchMode::Expand;
    canvas->referenceResolution = {540, 960};
    canvas->matchWidthOrHeight = 1; // not used when expanding
    for (const Shape& s : shapes) {
        Screen::SetResolution(s.w, s.h);
        const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h);
        EXPECT_NEAR(canvas->ComputedScaleFactor(), s.scale, 1e-4f) << what;
        Rect root = canvas->GetComponent<RectTransform>()->worldRect();
        // Dividing by the scale turns pixels back into canvas units. One side always fits exactly,
        // so a small allowance for rounding is needed.
        EXPECT_GE(root.width / s.scale, 540 - 1e-3f) << what;
        EXPECT_GE(root.height / s.scale, 960 - 1e-3f) << what;
    }
}

TEST_F(UIFixture, LayoutIsRedoneOnlyAfterAChange) {
    Canvas* canvas = MakeCanvas();
    RectTransform* rt = MakeRect(canvas, "E", {50, 50}, {10, 10});
    MakeRect(rt, "Child", {5, 5}, {2, 2});
    canvas->UpdateLayout();
    int rebuilds = canvas->layoutRebuilds();
    std::uint64_t version = rt->version();
    for (int i = 0; i < 10; ++i) canvas->UpdateLayout();
    EXPECT_EQ(canvas->layoutRebuilds(), rebuilds);
    EXPECT_EQ(rt->version(), version);
    // Written straight into the field with no call to mark the layout as out of date, so the next
    // pass has to find the change itself.
    rt->anchoredPosition.x = 60;
    canvas->UpdateLayout();
    // Exactly one rebuild for one changed pass, although the moved element also has a child.
    EXPECT_EQ(canvas->layoutRebuilds(), rebuilds + 1);
    EXPECT_NE(rt->version(), version);
    EXPECT_NEAR(rt->worldRect().x, 55, 1e-4f);
    // A non-finite value is laid out as 0, never poisoning the rectangles.
    rt->anchoredPosition.x = NAN;
    // Position 0 less half the width of 10. A NaN result would fail this check too, as it is near
    // no number.
    EXPECT_NEAR(rt->worldRect().x, -5, 1e-4f);
}

TEST_F(UIFixture, VerticalLayoutStacksChildrenWithSpacingAndPadding) {
    Canvas* canvas = MakeCanvas();
    RectTransform* list = MakeRect(canvas, "List", {500, 1000}, {400, 600});
    auto* v = list->gameObject()->AddComponent<VerticalLayoutGroup>();
    // Left, right, top, bottom: the content starts 10 in from the left and 30 down from the top.
    v->padding = {10, 20, 30, 40};
    v->spacing = 5;
    // Zero aligns to the top left, so the children stack downwards from there: A starts at 1270 −
    // 50 = 1220, and B at 1220 − 5 − 80 = 1135.
    v->childAlignment = 0;
    RectTransform* a = MakeRect(list, "A", {}, {100, 50});
    RectTransform* b = MakeRect(list, "B", {}, {200, 80});
    RectTransform* hidden = MakeRect(list, "Hidden", {}, {100, 1000});
    // An inactive child takes up neither its height of 1000 nor a gap, so C follows B directly and
    // the preferred height counts two gaps for three children.
    hidden->gameObject()->SetActive(false);
    RectTransform* c = MakeRect(list, "C", {}, {50, 20});
    // List rect: (300, 700)-(700, 1300); content starts at x 310, top 1270.
    ExpectRect(a->worldRect(), {310, 1220, 100, 50}, "A");
    ExpectRect(b->worldRect(), {310, 1135, 200, 80}, "B");
    ExpectRect(c->worldRect(), {310, 1110, 50, 20}, "C");
    EXPECT_NEAR(v->PreferredSize(*list, 1), 30 + 40 + 50 + 80 + 20 + 2 * 5, 1e-4f);
    // Across the stack the widest child counts, not the sum. The second argument picks the axis: 0
    // is horizontal and 1 vertical.
    EXPECT_NEAR(v->PreferredSize(*list, 0), 10 + 20 + 200, 1e-4f);

    v->childAlignment = 0.5f;
    // Each child is then as wide as the space between the paddings, 400 − 10 − 20 = 370, in place
    // of its own width of 100.
    v->childForceExpandCross = true;
    // Inner 370×530; block 160 high is centred: top gap (530 − 160) / 2.
    ExpectRect(a->worldRect(), {310, 1270 - 185 - 50, 370, 50}, "A centred");
}

TEST_F(UIFixture, HorizontalLayoutWithFitterSizesToItsChildren) {
    Canvas* canvas = MakeCanvas();
    RectTransform* row = MakeRect(canvas, "Row", {0, 0}, {1, 1});
    // The row is pinned by its lower left corner, so it grows to the right and upwards and stays
    // at (0, 0).
    row->pivot = {0, 0};
    auto* h = row->gameObject()->AddComponent<HorizontalLayoutGroup>();
    h->spacing = 10;
    h->childAlignment = 0;
    auto* fit = row->gameObject()->AddComponent<ContentSizeFitter>();
    // The size of 1×1 given above is replaced on both axes: the width by 40 + 10 + 60 = 110, the
    // height by that of the tallest child, 50.
    fit->horizontalFit = fit->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    RectTransform* a = MakeRect(row, "A", {}, {40, 30});
    RectTransform* b = MakeRect(row, "B", {}, {60, 50});
    ExpectRect(row->worldRect(), {0, 0, 110, 50}, "row");
    // The row is 50 high and A is 30, so aligning to the top leaves 20 below it.
    ExpectRect(a->worldRect(), {0, 20, 40, 30}, "A at top-left");
    ExpectRect(b->worldRect(), {50, 0, 60, 50}, "B");
    // A change in a child has to reach its parent's size: 40 + 10 + 100 = 150.
    b->sizeDelta = {100, 50};
    ExpectRect(row->worldRect(), {0, 0, 150, 50}, "row grows");
}

struct AspectCase {
    AspectRatioFitter::AspectMode mode;
    float ratio;
    Rect want;
};

// The ratio is width over height. With 2, a width of 100 gives a height of 50, and a height of 100
// gives a width of 200, both about the same centre. The two parent modes ignore the element's own
// size and centre it in the canvas, so enveloping starts at (1080 − 1920) / 2 = −420.
TEST_F(UIFixture, AspectRatioFitterModes) {
    const AspectCase cases[] = {
        {AspectRatioFitter::AspectMode::WidthControlsHeight, 2, {490, 935, 100, 50}},
        {AspectRatioFitter::AspectMode::HeightControlsWidth, 2, {440, 910, 200, 100}},
        // Canvas 1080×1920 is narrower than 1:1: fit uses the width, envelope the height.
        {AspectRatioFitter::AspectMode::FitInParent, 1, {0, 420, 1080, 1080}},
        {AspectRatioFitter::AspectMode::EnvelopeParent, 1, {-420, 0, 1920, 1920}},
    };
    for (const auto& c : cases) {
        Canvas* canvas = MakeCanvas();
        RectTransform* rt = MakeRect(canvas, "E", {540, 960}, {100, 100});
        auto* f = rt->gameObject()->AddComponent<AspectRatioFitter>();
        f->aspectMode = c.mode;
        f->aspectRatio = c.ratio;
        ExpectRect(rt->worldRect(), c.want, "mode " + std::to_string(static_cast<int>(c.mode)));
        Object::DestroyImmediate(canvas->gameObject());
    }
}

TEST_F(UIFixture, FilledImageQuads) {
    Canvas* canvas = MakeCanvas();
    // The bar covers x from 50 to 250 and y from 100 to 140. A quarter of its width ends at x 100,
    // and a quarter of its height is 10.
    RectTransform* rt = MakeRect(canvas, "Bar", {150, 120}, {200, 40});
    auto* img = rt->gameObject()->AddComponent<Image>();
    img->spriteName = "white";
    img->type = Image::Type::Filled;
    img->fillAmount = 0.25f;
    std::vector<UIQuad> q;
    canvas->CollectQuads(q);
    ASSERT_EQ(q.size(), 1u);
    // Corner 0 is the lower left of a quad and corner 2 the one opposite.
    EXPECT_NEAR(q[0].pos[0].x, 50, 1e-4f);
    EXPECT_NEAR(q[0].pos[2].x, 100, 1e-4f);
    EXPECT_EQ(q[0].texture, "ui/sprites.png");
    // Origin 1 fills from the far end, here the top, so the vertical quarter runs from 130 to 140.
    img->fillOrigin = 1;
    img->fillMethod = Image::FillMethod::Vertical;
    // Emptied before each collection, because the checks count and index whatever the vector
    // holds.
    q.clear();
    canvas->CollectQuads(q);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NEAR(q[0].pos[0].y, 130, 1e-4f);
    EXPECT_NEAR(q[0].pos[2].y, 140, 1e-4f);
    // The origin is still 1. Half a turn that ends straight below the centre began straight above
    // it.
    img->fillMethod = Image::FillMethod::Radial360;
    img->fillAmount = 0.5f;
    q.clear();
    canvas->CollectQuads(q);
    ASSERT_EQ(q.size(), 4u); // 180° in 45° triangles
    EXPECT_NEAR(q[3].pos[2].x, 150, 1e-3f); // ends straight below the centre
    EXPECT_NEAR(q[3].pos[2].y, 100, 1e-3f);
}

// A 40 x 40 texture cut into 10-pixel borders at 2 pixels per unit, on a canvas of scale 1:
// the corners are 5 pixels, the middle stretches; a rectangle smaller than two corners shrinks them.
TEST_F(UIFixture, SlicedImageKeepsItsCornersAndStretchesTheMiddle) {
    auto sprite = std::make_shared<Sprite>();
    sprite->texture = "t.png";
    sprite->textureRect = {0, 0, 40, 40};
    sprite->uvMin = {0, 0};
    sprite->uvMax = {1, 1};
    sprite->border[0] = sprite->border[1] = sprite->border[2] = sprite->border[3] = 10;
    sprite->pixelsPerUnit = 2;
    struct Case {
        const char* name;
        Vector2 size;
        float corner; // pixels
    };
    const Case cases[] = {{"roomy", {200, 60}, 5}, {"thin", {200, 6}, 3}};
    for (const Case& c : cases) {
        Canvas* canvas = MakeCanvas();
        RectTransform* rt = MakeRect(canvas, "Panel", {540, 960}, c.size);
        auto* img = rt->gameObject()->AddComponent<Image>();
        img->sprite = sprite;
        img->type = Image::Type::Sliced;
        std::vector<UIQuad> q;
        canvas->CollectQuads(q);
        const Rect r = rt->worldRect();
        // When the corners fill the height, as 2 × 3 = 6 does, the middle row has no height and is
        // left out: two rows of three quads remain instead of three.
        const bool middleRow = c.size.y > 2 * c.corner;
        ASSERT_EQ(q.size(), middleRow ? 9u : 6u) << c.name;
        EXPECT_NEAR(q[0].pos[2].x - q[0].pos[0].x, c.corner, 1e-3f) << c.name;
        EXPECT_NEAR(q[0].pos[2].y - q[0].pos[0].y, c.corner, 1e-3f) << c.name;
        // The border's share of the texture, 10 / 40, does not change when the corner shrinks on
        // screen.
        EXPECT_NEAR(q[0].uv[2].x, 0.25f, 1e-5f) << c.name;
        EXPECT_NEAR(q.back().pos[2].x, r.x + r.width, 1e-3f) << c.name;
        EXPECT_NEAR(q.back().pos[2].y, r.y + r.height, 1e-3f) << c.name;
        EXPECT_NEAR(q.back().uv[0].x, 0.75f, 1e-5f) << c.name;
        Object::DestroyImmediate(canvas->gameObject());
    }
}

} // namespace
} // namespace uitest
