/*
 * Checks the embedded asset record. The one stored page must decode to the exact fallback text,
 * and every other path must miss. The stored bytes must be a compressed stream with the expected
 * header, and any truncated or altered stored bytes must decode to nothing. Listing must return
 * the stored bytes unchanged, and policy hashes must put the global list before the page's own. An
 * assets handle must reach the record only through the Assets interface and free it without
 * calling any operation.
 */
#include "context/embedded_assets.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/url.hpp"
#include "context/build_settings.hpp"
#include "context/fallback_page.hpp"

namespace kestrovia::context {
namespace {

// The host of the start address as the URL parser gives it, not the host
// setting's text.
std::string dashboard_host() {
    // If the address fails to parse, the marker text goes into the expected page instead, so the
    // page still builds and the comparison shows the difference.
    const auto address = base::url::parse(build_settings::dashboard_address);
    return address ? std::string(address->hostname()) : std::string("(unparsed)");
}

// The expected text is assembled from literal pieces with the parsed host inside the HTML comment,
// so it follows the start address setting.
std::string expected_page() {
    return std::string(
               "<!doctype html>\n"
               "<html lang=\"de\">\n"
               "<head><meta charset=\"utf-8\"><title>Kestrovia</title></head>\n"
               "<body style=\"margin:0;display:grid;place-items:center;height:100vh;"
               "background:#050B0C;color:#BFD2D2;font-family:system-ui\">\n"
               "  <!-- Nur ein Fallback: Das Fenster laedt normalerweise direkt ") +
           dashboard_host() +
           "/dashboard. -->\n"
           "  <p>Kestrovia wird geladen \xE2\x80\xA6 Ohne Internetverbindung ist das Dashboard "
           "nicht erreichbar.</p>\n"
           "</body>\n"
           "</html>\n";
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The program's asset map, with other stored bytes in its one entry.
struct StoredRecord {
    // bytes is declared before entries, so it is initialised first, and the single entry can refer
    // to the moved-in bytes.
    explicit StoredRecord(std::vector<std::uint8_t> stored_bytes)
        : bytes(std::move(stored_bytes)), entries{{"/index.html", bytes}} {}

    EmbeddedAssets record() const {
        // Reuses the program's displacements and hash key, so "/index.html" still lands on the one
        // entry, which now holds these bytes. The record has no global or per-page policy hashes.
        return EmbeddedAssets(AssetMap{make_embedded_assets().asset_map().displacements, entries,
                                       embedded_assets_hash_key},
                              {}, PolicyHashMap{{}, {}, embedded_assets_hash_key});
    }

    std::vector<std::uint8_t> bytes;
    AssetMap::Entry entries[1];
};

std::vector<std::uint8_t> stored_copy() {
    const auto stored = detail::fallback_page_stored_bytes();
    return {stored.begin(), stored.end()};
}

TEST(EmbeddedAssets, DecodesTheFallbackPageExactly) {
    const auto page = make_embedded_assets().get_asset("/index.html");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(as_text(*page), expected_page());
}

TEST(EmbeddedAssets, FindsNothingForAnyOtherPath) {
    const EmbeddedAssets assets = make_embedded_assets();
    // Near misses: no leading slash, changed case, extra or missing characters, a doubled slash,
    // and a 12-character view ending in a NUL. Lookup must match the whole view exactly.
    const std::string_view misses[] = {
        "index.html",
        "/",
        "",
        "/INDEX.HTML",
        "/Index.html",
        "/index.html/",
        "/index.htm",
        "/index.html.html",
        "//index.html",
        "/foo",
        std::string_view("/index.html\0", 12),
    };
    for (const std::string_view path : misses) {
        EXPECT_EQ(assets.get_asset(path), std::nullopt) << '"' << path << '"';
    }
}

// The generator's settings: one stream, a 22-bit window, the whole page in
// its first meta-block, which is the last.
TEST(EmbeddedAssets, StoresOneMetaBlockWithA22BitWindow) {
    const auto stored = detail::fallback_page_stored_bytes();
    std::size_t bit = 0;
    // Reads count bits, least significant first, walking bit positions in order through the bytes.
    // For example, bit 9 is bit 1 of stored[1].
    const auto take = [&](int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++bit) {
            value |= static_cast<std::uint32_t>((stored[bit / 8] >> (bit % 8)) & 1) << i;
        }
        return value;
    };
    // A first bit of 1 means a 3-bit window field follows. The window is 17 plus its value, so 22
    // requires the field to read 5.
    ASSERT_EQ(take(1), 1u);
    EXPECT_EQ(17 + take(3), 22u);  // window bits
    EXPECT_EQ(take(1), 1u);        // ISLAST
    EXPECT_EQ(take(1), 0u);        // ISLASTEMPTY
    // The two bits select 4 to 7 length nibbles. The length field holds the size minus one, so a
    // 300-byte page would be stored as 299.
    const std::uint32_t nibbles = take(2) + 4;
    EXPECT_EQ(take(static_cast<int>(nibbles * 4)) + 1, expected_page().size());
}

TEST(EmbeddedAssets, TruncatedStoredBytesYieldNothing) {
    const std::vector<std::uint8_t> stored = stored_copy();
    // Every proper prefix, from empty to one byte short, must decode to nothing rather than to
    // part of the page.
    for (std::size_t length = 0; length < stored.size(); ++length) {
        const StoredRecord truncated({stored.begin(), stored.begin() + length});
        EXPECT_EQ(truncated.record().get_asset("/index.html"), std::nullopt)
            << length << " of " << stored.size() << " bytes";
    }
}

TEST(EmbeddedAssets, AlteredStoredBytesYieldNothing) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> reserved_window = stored_copy();
    // XOR with 0x0A flips bits 1 and 3 of the first byte. Both lie inside the window field, which
    // starts at bit 1.
    reserved_window[0] ^= 0x0A;  // window bits 0010001: reserved
    std::vector<std::uint8_t> trailing = stored_copy();
    // A well-formed stream followed by one extra byte must still be rejected.
    trailing.push_back(0x00);
    const std::string page = expected_page();
    const Case cases[] = {
        {"reserved window size", reserved_window},
        {"a byte after the stream's end", trailing},
        {"the page uncompressed", {page.begin(), page.end()}},
    };
    for (const Case& c : cases) {
        const StoredRecord altered(c.bytes);
        EXPECT_EQ(altered.record().get_asset("/index.html"), std::nullopt) << c.name;
    }
}

TEST(EmbeddedAssets, ListsTheOneEntryAsStored) {
    const EmbeddedAssets assets = make_embedded_assets();
    const std::vector<AssetView> listed = assets.list_assets();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].path, "/index.html");
    const auto stored = detail::fallback_page_stored_bytes();
    // Listing yields the stored bytes themselves, with the same pointer and size, not the decoded
    // page, which is longer.
    EXPECT_EQ(listed[0].bytes.data(), stored.data());
    EXPECT_EQ(listed[0].bytes.size(), stored.size());
    EXPECT_LT(stored.size(), expected_page().size());
}

TEST(EmbeddedAssets, HasNoPolicyHashes) {
    const EmbeddedAssets assets = make_embedded_assets();
    for (const std::string_view path : {"/index.html", "/", "/foo"}) {
        EXPECT_TRUE(assets.policy_hashes(path).empty()) << path;
    }
}

TEST(EmbeddedAssets, PolicyHashesAreTheGlobalOnesThenThePagesOwn) {
    static constexpr PolicyHash global[] = {{PolicyHashKind::script, "'sha256-g'"}};
    static constexpr PolicyHash page[] = {{PolicyHashKind::style, "'sha256-p'"}};
    static constexpr Displacement displacements[] = {{0, 0}};
    static constexpr PolicyHashMap::Entry pages[] = {{"/index.html", page}};
    // Builds a record with one global script hash and one style hash for "/index.html". The single
    // displacement {0, 0} with one page entry lets the lookup place that path.
    const EmbeddedAssets assets(make_embedded_assets().asset_map(), global,
                                PolicyHashMap{displacements, pages, embedded_assets_hash_key});

    // The global hashes come first, then the page's own. A path with no entry gets only the global
    // list.
    EXPECT_EQ(assets.policy_hashes("/index.html"), (std::vector<PolicyHash>{global[0], page[0]}));
    EXPECT_EQ(assets.policy_hashes("/other.html"), (std::vector<PolicyHash>{global[0]}));
}

// Counts every operation called on any instance.
int operations_run = 0;

// Each override does nothing but increment operations_run, so any call made while the handle
// exists shows up in the counter.
class CountingAssets final : public Assets {
  public:
    void prepare(const shell::AppHandle&) const override { ++operations_run; }
    std::optional<std::vector<std::uint8_t>> get_asset(std::string_view) const override {
        ++operations_run;
        return std::nullopt;
    }
    std::vector<AssetView> list_assets() const override {
        ++operations_run;
        return {};
    }
    std::vector<PolicyHash> policy_hashes(std::string_view) const override {
        ++operations_run;
        return {};
    }
};

TEST(AssetsHandle, FreesTheRecordWithoutRunningAnyOfItsOperations) {
    // Reset here because the counter is a global that every test in the file shares.
    operations_run = 0;
    {
        const AssetsHandle handle = make_assets_handle(CountingAssets());
        ASSERT_NE(handle, nullptr);
    }
    // Zero means creating and destroying the handle called none of prepare, get_asset, list_assets
    // or policy_hashes.
    EXPECT_EQ(operations_run, 0);
}

TEST(AssetsHandle, ReachesTheProgramsRecordThroughTheInterface) {
    const AssetsHandle handle = make_assets_handle(make_embedded_assets());
    const auto page = handle->get_asset("/index.html");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(as_text(*page), expected_page());
    EXPECT_EQ(handle->list_assets().size(), 1u);
}

}  // namespace
}  // namespace kestrovia::context
