/*
 * Serves the program's built-in assets from a constant perfect-hash map of path to
 * Brotli-compressed bytes. get_asset looks a path up and decompresses the stored bytes into a new
 * vector on every call, while list_assets hands out the stored, still-compressed views.
 * policy_hashes joins the global hashes with those of one page. make_embedded_assets builds the
 * record from static tables and the shared hash key, so every view in it stays valid for the whole
 * run.
 */
#include "context/embedded_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

#include "context/fallback_page.hpp"

namespace kestrovia::context {
namespace {

// The decoder's memory comes from operator new like every other allocation,
// so exhaustion ends the program with the allocation-failure report instead
// of passing for a damaged stream. noexcept: nothing unwinds through C.
void* allocate_for_decoder(void*, std::size_t size) noexcept {
    return ::operator new(size);
}
void free_for_decoder(void*, void* address) noexcept {
    ::operator delete(address);
}

using DecoderPtr = std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)>;

// Exactly one complete Brotli stream, or nothing: a truncated or invalid
// stream, or bytes after its end, never give a partial result.
std::optional<std::vector<std::uint8_t>> decode_stream(std::span<const std::uint8_t> stored) {
    // The decoder takes its memory through the two functions above, and the unique_ptr destroys it
    // on every return path below.
    const DecoderPtr decoder(
        BrotliDecoderCreateInstance(&allocate_for_decoder, &free_for_decoder, nullptr),
        &BrotliDecoderDestroyInstance);
    if (!decoder) {
        return std::nullopt;
    }
    // The buffer starts at the compressed size, and at least 1 so that doubling can grow it: with
    // 0 stored bytes a zero-length buffer would double to 0 and never gain room.
    std::vector<std::uint8_t> out(std::max<std::size_t>(stored.size(), 1));
    std::size_t available_in = stored.size();
    const std::uint8_t* next_in = stored.data();
    std::size_t written = 0;
    for (;;) {
        // Both values are worked out again on each pass because a resize may move the buffer and
        // leave an older pointer dangling.
        std::size_t available_out = out.size() - written;
        std::uint8_t* next_out = out.data() + written;
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // What is written so far follows from the room left: a 100-byte buffer with 40 bytes free
        // holds 60 decoded bytes.
        written = out.size() - available_out;
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // All of the input was given at once, so bytes still unread after the stream's end
                // count as trailing data and reject the whole asset.
                if (available_in != 0) {
                    return std::nullopt;
                }
                out.resize(written);
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                // Doubling keeps the bytes already written, and the next pass carries on into the
                // new space: 1000 stored bytes grow to 2000, then 4000, and so on.
                out.resize(out.size() * 2);
                break;
            // The whole input was supplied, so a request for more input means the stream is cut
            // short.
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            case BROTLI_DECODER_RESULT_ERROR:
                return std::nullopt;
        }
    }
}

// With a single entry, any key's index modulo 1 is 0, so every lookup lands on that entry, and
// find then compares the key's bytes.
constexpr Displacement asset_displacements[] = {{0, 0}};

}  // namespace

void EmbeddedAssets::prepare(const shell::AppHandle&) const {}

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get_asset(std::string_view path) const {
    const AssetMap::Entry* entry = asset_map_.find(path);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return decode_stream(entry->value);
}

std::vector<AssetView> EmbeddedAssets::list_assets() const {
    std::vector<AssetView> assets;
    assets.reserve(asset_map_.entries.size());
    for (const AssetMap::Entry& entry : asset_map_.entries) {
        // These are the stored Brotli bytes, not decoded content.
        assets.push_back({entry.key, entry.value});
    }
    return assets;
}

std::vector<PolicyHash> EmbeddedAssets::policy_hashes(std::string_view page_path) const {
    // The global hashes come first, and a page's own hashes, if it has an entry, follow them.
    std::vector<PolicyHash> hashes(global_policy_hashes_.begin(), global_policy_hashes_.end());
    if (const PolicyHashMap::Entry* page = page_policy_hashes_.find(page_path)) {
        hashes.insert(hashes.end(), page->value.begin(), page->value.end());
    }
    return hashes;
}

EmbeddedAssets make_embedded_assets() noexcept {
    // Static storage, so the entries outlive the returned record whose spans point into them.
    static const AssetMap::Entry entries[] = {
        {"/index.html", detail::fallback_page_stored_bytes()},
    };
    // The policy map has no displacements and no entries, so its find always gives null and
    // policy_hashes returns only the empty global list.
    return EmbeddedAssets(AssetMap{asset_displacements, entries, embedded_assets_hash_key}, {},
                          PolicyHashMap{{}, {}, embedded_assets_hash_key});
}

}  // namespace kestrovia::context
