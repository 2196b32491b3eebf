// The stored page's decoding: the fuzz bytes stand in for what the build
// stored, and the app origin serves them. Seeds are Brotli streams, the
// program's own page among them, for the fuzzer to mutate.
#include <brotli/decode.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "context/embedded_assets.hpp"
#include "fuzz/fuzz_check.hpp"
#include "shell/asset_protocol.hpp"

namespace {

using namespace kestrovia::context;

// Larger outputs are skipped: a few bytes of Brotli can claim gigabytes.
constexpr std::size_t output_limit = std::size_t{16} << 20;

struct Reference {
    bool complete = false;  // exactly one whole stream, nothing after it
    bool too_large = false;
    std::vector<std::uint8_t> bytes;
};

// The same stream fed to a decoder one byte at a time into a small buffer:
// another path through the decoder than the one the assets take.
Reference decode_bytewise(std::span<const std::uint8_t> stored) {
    Reference reference;
    BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    std::uint8_t chunk[257];
    std::size_t offered = 0;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
    const std::uint8_t* next_in = stored.data();
    std::size_t available_in = 0;
    for (;;) {
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
            if (offered == stored.size()) {
                break;
            }
            ++offered;
            ++available_in;
        }
        std::size_t available_out = sizeof chunk;
        std::uint8_t* next_out = chunk;
        result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out,
                                               &next_out, nullptr);
        reference.bytes.insert(reference.bytes.end(), chunk, next_out);
        if (reference.bytes.size() > output_limit) {
            reference.too_large = true;
            break;
        }
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            reference.complete = offered == stored.size() && available_in == 0;
            break;
        }
        if (result == BROTLI_DECODER_RESULT_ERROR) {
            break;
        }
    }
    BrotliDecoderDestroyInstance(decoder);
    return reference;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> stored(data, size);
    const Reference reference = decode_bytewise(stored);
    if (reference.too_large) {
        return 0;
    }
    const AssetMap::Entry entries[] = {{"/index.html", stored}};
    const EmbeddedAssets assets(AssetMap{make_embedded_assets().asset_map().displacements, entries,
                                         embedded_assets_hash_key},
                                {}, PolicyHashMap{{}, {}, embedded_assets_hash_key});

    // The decoded stream, or nothing: never a part of one.
    const auto asset = assets.get_asset("/index.html");
    FUZZ_REQUIRE(asset.has_value() == reference.complete);
    if (asset) {
        FUZZ_REQUIRE(*asset == reference.bytes);
    }

    // Served: the stored page or a 500.
    const auto answer = kestrovia::shell::serve_asset(kestrovia::shell::AssetRequest{
        .address = "kestrovia://localhost/", .assets = assets, .allow_origin = "*"});
    if (reference.complete) {
        FUZZ_REQUIRE(answer.status == 200);
        FUZZ_REQUIRE(answer.body == reference.bytes);
    } else {
        FUZZ_REQUIRE(answer.status == 500);
    }
    return 0;
}
