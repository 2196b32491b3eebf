/*
 * Checks build_app_context: its eight members in declared order and type, the values they carry,
 * and the assets reached through the handle. It also checks how the hasher keys of the context's
 * five keyed tables derive from a single 16-byte draw of system randomness. To see that draw, the
 * test binary defines its own getrandom and records, per thread, how many draws succeeded and the
 * first bytes of the first one.
 */
#include "context/app_context.hpp"

#include <gtest/gtest.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <thread>
#include <type_traits>

#include "base/keyed_map.hpp"

// Every draw from the system's random source in this test program comes
// through here, so that a test can see which bytes a thread drew.
namespace {
// count goes up on each successful draw. first keeps up to 16 bytes of the first draw.
struct ThreadDraws {
    int count = 0;
    std::array<unsigned char, 16> first{};
};
thread_local ThreadDraws draws;
}  // namespace

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int flags) {
    // Makes the system call directly, because calling getrandom by name here would re-enter this
    // same function.
    const auto got = static_cast<ssize_t>(syscall(SYS_getrandom, buffer, length, flags));
    // The post-increment means only the first successful draw copies its bytes. A draw that fails
    // or returns nothing (got <= 0) is neither counted nor copied.
    if (got > 0 && draws.count++ == 0) {
        // Keeps at most 16 bytes even if the draw was longer, and fewer if it was shorter.
        std::memcpy(draws.first.data(), buffer,
                    std::min(static_cast<std::size_t>(got), draws.first.size()));
    }
    return got;
}

namespace kestrovia::context {
namespace {

// Reads eight bytes with bytes[0] as the least significant. The loop starts at bytes[7] and shifts
// each earlier byte in below it, so {1,0,0,0,0,0,0,0} gives 1 and {0,1,0,0,0,0,0,0} gives 256.
std::uint64_t little_endian(const unsigned char* bytes) {
    std::uint64_t n = 0;
    for (int i = 7; i >= 0; --i) {
        n = n << 8 | bytes[i];
    }
    return n;
}

TEST(BuildAppContext, AssemblesTheRecordInMemberOrder) {
    const AppContext context = build_app_context(make_embedded_assets());

    // The binding fails to compile if a member is added, dropped or moved.
    const auto& [config, package_info, app_icon, window_icon, access_table, bridge_pattern, assets,
                 global_api_scripts] = context;
    // decltype of a structured binding name gives the member's declared type, made const by the
    // const auto&. Each assert ties one position to one type.
    static_assert(std::is_same_v<decltype(config), const AppConfig>);
    static_assert(std::is_same_v<decltype(package_info), const PackageInfo>);
    static_assert(
        std::is_same_v<decltype(app_icon), const std::optional<std::vector<std::uint8_t>>>);
    static_assert(std::is_same_v<decltype(window_icon), const std::optional<WindowIcon>>);
    static_assert(std::is_same_v<decltype(access_table), const AccessTable>);
    static_assert(std::is_same_v<decltype(bridge_pattern), const PlainBridgePattern>);
    static_assert(std::is_same_v<decltype(assets), const AssetsHandle>);
    static_assert(std::is_same_v<decltype(global_api_scripts),
                                 const std::optional<std::vector<std::string_view>>>);

    ASSERT_EQ(config.app.windows.size(), 1u);
    EXPECT_EQ(config.app.windows[0].label, "main");
    EXPECT_EQ(package_info.name, "Kestrovia");
    EXPECT_EQ(package_info.version.to_string(), "1.0.0");
    EXPECT_FALSE(app_icon.has_value());
    ASSERT_TRUE(window_icon.has_value());
    EXPECT_EQ(window_icon->width, 32u);
    EXPECT_EQ(window_icon->height, 32u);
    // Equal pointers mean the context's icon views the same pixel storage as make_window_icon,
    // rather than a copy.
    EXPECT_EQ(window_icon->pixels.data(), make_window_icon().pixels.data());
    EXPECT_EQ(access_table.permission_catalogue.size(), 10u);
    EXPECT_TRUE(access_table.allowed_commands.empty());
    EXPECT_TRUE(access_table.command_scope_cache.empty());
    EXPECT_FALSE(access_table.app_command_guard);
    EXPECT_FALSE(global_api_scripts.has_value());
}

TEST(BuildAppContext, ItsAssetsAnswerThroughTheHandle) {
    const AppContext context = build_app_context(make_embedded_assets());
    ASSERT_NE(context.assets, nullptr);

    const auto page = context.assets->get_asset("/index.html");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page, make_embedded_assets().get_asset("/index.html"));
    EXPECT_EQ(context.assets->get_asset("/other.html"), std::nullopt);
    const std::vector<AssetView> listed = context.assets->list_assets();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].path, "/index.html");
    EXPECT_TRUE(context.assets->policy_hashes("/index.html").empty());
}

// On a thread of its own, as the program builds it: the thread's first draw
// keys the first of the five tables, and the others follow in creation order.
TEST(BuildAppContext, KeysItsTablesFromTheThreadsFirstDraw) {
    ThreadDraws seen;
    std::array<base::HasherKeys, 5> keys;
    base::HasherKeys next;
    std::thread([&] {
        const AppContext context = build_app_context(make_embedded_assets());
        seen = draws;
        const BundleSettings& bundle = context.config.bundle;
        keys = {bundle.appimage.files.hasher_keys(), bundle.deb.files.hasher_keys(),
                bundle.rpm.files.hasher_keys(), bundle.macos.files.hasher_keys(),
                context.config.plugins.hasher_keys()};
        next = base::next_hasher_keys();
    }).join();

    // A second draw would mean something besides the five tables took randomness while the context
    // was built.
    ASSERT_EQ(seen.count, 1) << "one draw of 16 bytes for the whole context";
    // The first eight bytes become k0 and the next eight become k1. Table i must then hold {k0 +
    // i, k1}.
    const std::uint64_t k0 = little_endian(seen.first.data());
    const std::uint64_t k1 = little_endian(seen.first.data() + 8);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i], (base::HasherKeys{k0 + i, k1})) << "table " << i;
    }
    // No other table of the context took keys on the thread.
    EXPECT_EQ(next, (base::HasherKeys{k0 + 5, k1}));
}

}  // namespace
}  // namespace kestrovia::context
