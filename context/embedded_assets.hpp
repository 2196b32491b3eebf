// The assets carried inside the program: one page, stored Brotli-compressed
// and decoded afresh on every request for it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "context/assets.hpp"
#include "context/perfect_hash_map.hpp"

namespace kestrovia::context {

// Asset path to stored (compressed) bytes.
using AssetMap = PerfectHashMap<std::span<const std::uint8_t>>;
// Page path to the content-policy hashes of that page.
using PolicyHashMap = PerfectHashMap<std::span<const PolicyHash>>;

// The key that the generated maps were built with.
inline constexpr std::uint64_t embedded_assets_hash_key = 0xE207DE9EB6020399;

// Pure data: every view points into constant data that outlives the record,
// so the record owns nothing and copies freely.
class EmbeddedAssets final : public Assets {
  public:
    constexpr EmbeddedAssets(AssetMap asset_map, std::span<const PolicyHash> global_policy_hashes,
                             PolicyHashMap page_policy_hashes) noexcept
        : asset_map_(asset_map),
          global_policy_hashes_(global_policy_hashes),
          page_policy_hashes_(page_policy_hashes) {}

    // Does nothing: the assets need no set-up.
    void prepare(const shell::AppHandle& app) const override;
    // Nothing for a path that is not stored, and nothing for stored bytes
    // that are not exactly one complete, valid Brotli stream.
    std::optional<std::vector<std::uint8_t>> get_asset(std::string_view path) const override;
    std::vector<AssetView> list_assets() const override;
    std::vector<PolicyHash> policy_hashes(std::string_view page_path) const override;

    const AssetMap& asset_map() const noexcept { return asset_map_; }

  private:
    AssetMap asset_map_;
    std::span<const PolicyHash> global_policy_hashes_;
    PolicyHashMap page_policy_hashes_;
};

// Freeing the context's copy returns its memory and runs nothing of the record.
static_assert(std::is_trivially_destructible_v<EmbeddedAssets>);

// The program's record: "/index.html", the fallback page; no policy hashes.
EmbeddedAssets make_embedded_assets() noexcept;

}  // namespace kestrovia::context
