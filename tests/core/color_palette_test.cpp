/*
 * Checks how palette colours are looked up by key and how they reach a UI image. BuildHub creates
 * the application root and swaps its palette entries for a small known table, and CreateGraphic
 * then makes an image whose ColorPalette component reads that table on activation. The hub
 * therefore has to exist before the graphic is activated, and one test leaves it out on purpose.
 * An image starts with kOwn, a colour that is not in the test table, so a colour that was left
 * alone can be told from one that was applied.
 */
#include "core/color_palette.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/app_root.h"
#include "core/manager.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "ui/ui_style.h"
#include "world_fixture.h"

namespace {

using App::ColorPalette::ColorPalette;
using App::ColorPalette::Manager;
using Engine::Color;

const Color kCost{1.0f, 0.8f, 0.0f, 1.0f};
const Color kWarn{0.9f, 0.1f, 0.1f, 0.5f};
const Color kOwn{0.2f, 0.4f, 0.6f, 1.0f};

// Used for failure messages and for comparing colours as text; std::to_string prints six decimals,
// so differences smaller than that do not count.
std::string Describe(Color c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
         std::to_string(c.a);
}

class ColorPaletteTest : public Testing::WorldFixture {
 protected:
  // The hub with its palette, as the application builds it.
  Manager* BuildHub() {
    App::BuildAppRoot(App::AppRootOptions{});
    Manager* palette = App::Manager::Instance()->ColorPalette();
    // Replaces what the application filled in, so that the tests know the whole table. The second
    // "cost" entry is red to expose a lookup that returns the last match.
    palette->mDatas = {{"cost", kCost}, {"warn", kWarn}, {"cost", Color::Red()}};
    return palette;
  }

  // A UI image of colour kOwn whose palette key is set before it is created.
  Engine::Image* CreateGraphic(const std::string& key) {
    auto* go = Engine::GameObject::Create<Engine::RectTransform>("Label");
    // Activation is what applies the colour, so the key and the image's own colour must be in
    // place before it.
    go->SetActive(false);
    auto* image = go->AddComponent<Engine::Image>();
    image->mColor = kOwn;
    go->AddComponent<ColorPalette>()->mColorPaletteKey = key;
    go->SetActive(true);
    return image;
  }
};

TEST_F(ColorPaletteTest, TheApplicationFillsTheKeysItsScreensRead) {
  App::BuildAppRoot(App::AppRootOptions{});
  const Manager* palette = App::Manager::Instance()->ColorPalette();
  const std::optional<Color> scroll = palette->Get("scroll");
  const std::optional<Color> alert = palette->Get("alert");
  ASSERT_TRUE(scroll && alert) << "the briefing's cost colours";
  EXPECT_EQ(Describe(*scroll), Describe(App::UI::Style::kText));
  EXPECT_EQ(Describe(*alert), Describe(App::UI::Style::kAlert));
  EXPECT_GT(alert->r - alert->g, 0.5f) << "an over-limit cost reads red";
  for (const App::UI::Style::NamedColor& named : App::UI::Style::kNamedColors) {
    EXPECT_TRUE(palette->Get(named.key)) << named.key;
  }
  // Goes through a component as well, which shows that the application's table also works for a
  // graphic and not just for a direct lookup.
  EXPECT_EQ(Describe(CreateGraphic("alert")->mColor), Describe(App::UI::Style::kAlert));
}

// Keys match exactly: "cost" gives kCost and not the later red entry, while "Cost" differs in case
// and gives nothing.
TEST_F(ColorPaletteTest, GetReturnsTheFirstEntryWithTheKey) {
  Manager* palette = BuildHub();
  struct Case {
    const char* key;
    std::optional<Color> color;
  };
  const Case cases[] = {
      {"cost", kCost},    {"warn", kWarn},           {"Cost", std::nullopt},
      {"", std::nullopt}, {"missing", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::optional<Color> got = palette->Get(c.key);
    // Presence has to agree before the values are compared, since dereferencing an empty expected
    // colour would be undefined.
    ASSERT_EQ(got.has_value(), c.color.has_value());
    if (got) {
      EXPECT_TRUE(*got == *c.color) << Describe(*got);
    }
  }
}

TEST_F(ColorPaletteTest, GraphicTakesThePaletteColourWhenCreated) {
  BuildHub();
  Engine::Image* image = CreateGraphic("warn");
  EXPECT_TRUE(image->mColor == kWarn) << Describe(image->mColor);
}

TEST_F(ColorPaletteTest, UnknownKeyKeepsTheGraphicOwnColour) {
  BuildHub();
  Engine::Image* image = CreateGraphic("nothing");
  EXPECT_TRUE(image->mColor == kOwn) << Describe(image->mColor);
}

TEST_F(ColorPaletteTest, WithoutHubTheGraphicKeepsItsColour) {
  // A hub left over from another test would supply "cost" and turn this into a different case.
  ASSERT_EQ(App::Manager::Instance(), nullptr);
  Engine::Image* image = CreateGraphic("cost");
  EXPECT_TRUE(image->mColor == kOwn) << Describe(image->mColor);
}

TEST_F(ColorPaletteTest, SetRecoloursWithAnotherKeyAndIgnoresUnknownOnes) {
  BuildHub();
  Engine::Image* image = CreateGraphic("cost");
  auto* component = image->GetGameObject()->GetComponent<ColorPalette>();
  EXPECT_TRUE(image->mColor == kCost) << Describe(image->mColor);

  component->Set("warn");
  EXPECT_TRUE(image->mColor == kWarn) << Describe(image->mColor);
  // An unknown key keeps the colour applied last, kWarn, and does not go back to kOwn.
  component->Set("missing");
  EXPECT_TRUE(image->mColor == kWarn) << Describe(image->mColor);
}

TEST_F(ColorPaletteTest, ColoursTheAssignedGraphicInsteadOfItsOwn) {
  BuildHub();
  auto* target_go = Engine::GameObject::Create<Engine::RectTransform>("Target");
  auto* target = target_go->AddComponent<Engine::Image>();
  target->mColor = kOwn;

  auto* go = Engine::GameObject::Create<Engine::RectTransform>("Label");
  go->SetActive(false);
  auto* own = go->AddComponent<Engine::Image>();
  own->mColor = kOwn;
  auto* component = go->AddComponent<ColorPalette>();
  // Both images start as kOwn, so the two checks below show that an assigned graphic replaces the
  // component's own image as the target and is not merely added to it.
  component->mGraphics = target;
  component->mColorPaletteKey = "warn";
  go->SetActive(true);

  EXPECT_TRUE(target->mColor == kWarn) << Describe(target->mColor);
  EXPECT_TRUE(own->mColor == kOwn) << Describe(own->mColor);
}

}  // namespace
