/*
 * Checks the language popup: the buttons it builds from a template, how it marks the current
 * language, and what choosing and closing do. The fixture supplies language terms and a template
 * with a label and a flag image, then makes the UI manager; the buttons exist from then on, before
 * the popup is first opened. Opening it loads the flags and dims the current language, a press
 * changes the language, and closing drops the flags. Languages appear in two spellings, a list
 * form such as PT_BR and the tables' own such as pt-BR, and the tests check the step between them.
 */
#include <gtest/gtest.h>

#include "engine/resources/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "game/ui/Popup_Language.h"
#include "game/ui/WidgetRig.h"

namespace {

class LanguageTest : public MenusRig {
protected:
    Popup_Language* popup = nullptr;
    UIManager* ui = nullptr;
    engine::GameObject* templateObject = nullptr;
    int languageChanges = 0;

    void SetUp() override {
        MenusRig::SetUp();
        // The part after LANGUAGE_ is the list form of the code, the same text the popup keeps in
        // its languages list.
        localization.tables["en"].insert({{"LANGUAGE_EN", "English"},
                                          {"LANGUAGE_DE", "Deutsch"},
                                          {"LANGUAGE_PT_BR", "Português (Brasil)"},
                                          {"LANGUAGE_JA", "日本語"}});
        popup = MakeScreen<Popup_Language>("Language", "POPUP_LANGUAGE");
        auto* list = engine::GameObject::Create("List");
        list->transform()->SetParent(popup->transform(), false);
        templateObject = engine::GameObject::Create("Template");
        templateObject->transform()->SetParent(list->transform(), false);
        // A scale other than 1 makes it visible whether the copies keep the template's scale when
        // they are put in the list.
        templateObject->transform()->localScale = {0.5f, 0.5f, 1};
        popup->buttonTemplate = templateObject->AddComponent<engine::Button>();
        MakeText("Label", templateObject)->text = "template";
        auto* flag = engine::GameObject::Create("Flag");
        flag->transform()->SetParent(templateObject->transform(), false);
        flag->AddComponent<engine::Image>();
        // Counts the notifications, so a test can demand exactly one for a change and none for a
        // tap that hits no language.
        gm->ChangedLanguage.Subscribe([this] { ++languageChanges; });
        ui = MakeUI();
    }
};

TEST_F(LanguageTest, OneButtonPerLanguageInCodeOrderWithItsTermAndTheTemplateGoes) {
    // Fatal checks come first because the loop below indexes four buttons.
    ASSERT_EQ(popup->languages, (std::vector<std::string>{"EN", "DE", "PT_BR", "JA"}));
    ASSERT_EQ(popup->languageButtons.size(), 4u);
    const char* labels[] = {"English", "Deutsch", "Português (Brasil)", "日本語"};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& b = popup->languageButtons[i];
        ASSERT_TRUE(b.button && b.label && b.flag) << i;
        EXPECT_EQ(b.label->text, labels[i]);
        EXPECT_FLOAT_EQ(b.button->transform()->localScale.x, 0.5f);
        // The template itself must not be reused as a button, since it is removed once the copies
        // are made.
        EXPECT_NE(b.button->gameObject(), templateObject);
    }
    EXPECT_TRUE(templateObject->IsDestroyRequested());
}

struct CurrentCase {
    const char* current; // as the tables spell it
    // Position in the popup's languages list, where EN is 0 and JA is 3.
    int selected;
};

const CurrentCase kCurrent[] = {{"en", 0}, {"de", 1}, {"pt-BR", 2}, {"ja", 3}};

class LanguageCurrentTest : public LanguageTest, public ::testing::WithParamInterface<CurrentCase> {};

TEST_P(LanguageCurrentTest, TheCurrentLanguageIsDisabledAndDimmedAndEveryFlagIsLoaded) {
    const CurrentCase& c = GetParam();
    // Set before the popup opens, because opening is when the current language is marked.
    localization.current = c.current;
    ui->PopIn("POPUP_LANGUAGE", false);
    for (std::size_t i = 0; i < popup->languageButtons.size(); ++i) {
        const auto& b = popup->languageButtons[i];
        const bool selected = static_cast<int>(i) == c.selected;
        EXPECT_EQ(b.button->interactable, !selected) << i;
        EXPECT_FLOAT_EQ(b.flag->color.a, selected ? 0.5f : 1.0f);
        EXPECT_FLOAT_EQ(b.label->color.a, selected ? 0.5f : 1.0f);
        // Fatal, as the next line passes the sprite on to look up its path.
        ASSERT_TRUE(b.flag->sprite) << popup->languages[i];
        // Flags are stored under the list form, so the third one is UI/Languages/PT_BR.
        EXPECT_EQ(engine::Resources::PathOf(b.flag->sprite.get()), "UI/Languages/" + popup->languages[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, LanguageCurrentTest, ::testing::ValuesIn(kCurrent),
                         [](const auto& p) { return Popup_Language::ListForm(p.param.current); });

TEST_F(LanguageTest, RegionalCodeListFormTermAndFlag) {
    EXPECT_EQ(Popup_Language::ListForm("pt-BR"), "PT_BR");
    // Going back does not restore the original case: the result is PT-BR while the tables have
    // pt-BR. The press below must still leave the tables' spelling in localization.current.
    EXPECT_EQ(Popup_Language::CodeOf("PT_BR"), "PT-BR");
    localization.current = "en";
    ui->PopIn("POPUP_LANGUAGE", false);
    // Pressing the button, rather than calling the handler, also tests that the copy is connected
    // to it.
    popup->languageButtons[2].button->Press();
    EXPECT_EQ(localization.current, "pt-BR");
    EXPECT_EQ(languageChanges, 1);
    EXPECT_EQ(popup->languageButtons[2].label->text, "Português (Brasil)");
    // The marking moves at once, without reopening: the new language is disabled and English can
    // be chosen again.
    EXPECT_FALSE(popup->languageButtons[2].button->interactable);
    EXPECT_TRUE(popup->languageButtons[0].button->interactable);
    EXPECT_EQ(ui->GetActivePopup().popupID, "POPUP_LANGUAGE") << "the popup stays open";
}

TEST_F(LanguageTest, ClosingReleasesTheFlags) {
    ui->PopIn("POPUP_LANGUAGE", false);
    // Makes sure the flag was loaded, as otherwise finding it empty after closing would prove
    // nothing.
    ASSERT_TRUE(popup->languageButtons[3].flag->sprite);
    popup->OnClickClose();
    // Closing is carried through by ticks of the manager, so it gets 0.3 s before the popup must
    // be inactive.
    for (int i = 0; i < 3; ++i) {
        Step(0.1f);
        ui->Tick();
    }
    EXPECT_FALSE(popup->gameObject()->activeSelf());
    for (const auto& b : popup->languageButtons) EXPECT_FALSE(b.flag->sprite);
}

TEST_F(LanguageTest, ATapOnSomethingElseChangesNothing) {
    ui->PopIn("POPUP_LANGUAGE", false);
    // The template is not among the popup's buttons, so it matches no language; null must be
    // tolerated in the same way.
    popup->OnClickLanguage(templateObject);
    popup->OnClickLanguage(nullptr);
    EXPECT_EQ(localization.current, "en");
    EXPECT_EQ(languageChanges, 0);
}

} // namespace
