// The embedded assets as the shell sees them: four operations behind an
// interface, in this order in its table of operations, so that the shell
// serves whatever asset record the context carries.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestrovia::shell {
class AppHandle;
}

namespace kestrovia::context {

// One stored asset; both views point into the record's constant data.
struct AssetView {
    std::string_view path;
    std::span<const std::uint8_t> bytes;
};

enum class PolicyHashKind : std::uint8_t {
    script,  // goes into "script-src"
    style,   // goes into "style-src"
};

// `source` is the policy's source expression, quotes included
// ("'sha256-…'"); it points into constant data.
struct PolicyHash {
    PolicyHashKind kind = PolicyHashKind::script;
    std::string_view source;

    friend bool operator==(const PolicyHash&, const PolicyHash&) = default;
};

class Assets {
  public:
    // Called once when the shell is ready, after the start windows are open.
    virtual void prepare(const shell::AppHandle& app) const = 0;
    // The decoded bytes stored under exactly `path`, or nothing.
    virtual std::optional<std::vector<std::uint8_t>> get_asset(std::string_view path) const = 0;
    // Every stored asset in entry order, bytes as stored.
    virtual std::vector<AssetView> list_assets() const = 0;
    // The hashes for every page, then those for `page_path`.
    virtual std::vector<PolicyHash> policy_hashes(std::string_view page_path) const = 0;

  protected:
    Assets() = default;
    Assets(const Assets&) = default;
    Assets& operator=(const Assets&) = default;
    // Not virtual: a record is trivially destructible, and its handle frees
    // it through the concrete type without running any of its code.
    ~Assets() = default;
};

struct FreeAssets {
    void (*free)(const Assets*) noexcept = nullptr;

    void operator()(const Assets* assets) const noexcept { free(assets); }
};

// The context's heap copy of an asset record, reached through its interface.
using AssetsHandle = std::unique_ptr<const Assets, FreeAssets>;

template <class T>
AssetsHandle make_assets_handle(T record) {
    static_assert(std::is_base_of_v<Assets, T> && std::is_final_v<T>,
                  "an asset record is a final implementation of Assets");
    static_assert(std::is_trivially_destructible_v<T>,
                  "freeing an asset record must run none of its code");
    return AssetsHandle(new T(std::move(record)), FreeAssets{[](const Assets* assets) noexcept {
                            delete static_cast<const T*>(assets);
                        }});
}

}  // namespace kestrovia::context
