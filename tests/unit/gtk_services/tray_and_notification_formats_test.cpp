// The tray icon's pixels as StatusNotifierItem carries them, dbusmenu captions, and the
// escaping of notification bodies for servers that read markup.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gtk/notifications.h"
#include "platform/gtk/tray_formats.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(RgbaToArgb32, MovesAlphaFirstForEveryPixel) {
    // Two pixels whose channels are all different, so that any mix-up shows.
    const std::vector<std::uint8_t> rgba = {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD};
    EXPECT_THAT(platform::gtk::rgba_to_argb32(rgba),
                ElementsAre(0x44, 0x11, 0x22, 0x33, 0xDD, 0xAA, 0xBB, 0xCC));
}

TEST(RgbaToArgb32, KeepsStraightAlphaAndDropsAPartialPixel) {
    // Half-transparent red stays full red: the format is not premultiplied.
    const std::vector<std::uint8_t> rgba = {0xFF, 0x00, 0x00, 0x80, 0x01, 0x02};
    EXPECT_THAT(platform::gtk::rgba_to_argb32(rgba), ElementsAre(0x80, 0xFF, 0x00, 0x00));
    EXPECT_THAT(platform::gtk::rgba_to_argb32({}), IsEmpty());
}

TEST(DbusmenuLabel, DoublesUnderscoresOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Abrir Velto", "Abrir Velto"},
        {"Sair_do_Velto", "Sair__do__Velto"},
        {"__", "____"},
        {"", ""},
        {"&<>%", "&<>%"},
    };
    for (const auto& [caption, label] : cases) {
        EXPECT_EQ(platform::gtk::dbusmenu_label(caption), label) << caption;
    }
}

TEST(EscapeBodyMarkup, EscapesAmpersandAndAngleBracketsOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"sem nada", "sem nada"},
        {"a & b", "a &amp; b"},
        {"<b>negrito</b>", "&lt;b&gt;negrito&lt;/b&gt;"},
        {"&amp;", "&amp;amp;"},
        {R"('aspas' "duplas")", R"('aspas' "duplas")"},
        {"ação ✓", "ação ✓"},
        {"", ""},
    };
    for (const auto& [body, escaped] : cases) {
        EXPECT_EQ(platform::gtk::escape_body_markup(body), escaped) << body;
    }
}

}  // namespace
