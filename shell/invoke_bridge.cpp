/*
 * Turns an invoke request into a CommandCall, whether it comes as an HTTP request over the invoke
 * scheme or as a JSON page message. handle_call then works out the page kind, checks the key and
 * asks the access table before dispatching the call. The outcome is encoded back in the form the
 * request came in. Page JSON is read through BoundedReader, which caps its size and nesting; for
 * page messages it leaves the payload member as null until read_payload reads the kept text again.
 * Channel data waits in ChannelQueue until the fetch command takes it, once.
 */
#include "shell/invoke_bridge.hpp"

#include <charconv>
#include <limits>
#include <memory>

#include "base/line_writer.hpp"
#include "base/percent_encoding.hpp"
#include "shell/bridge_script.hpp"

namespace kestrovia::shell {
namespace {

// Error answers carry CORS headers so the page's script can read them from any origin; this answer
// has no response kind header, though that header is listed as exposed.
HttpResponse plain_text(std::uint16_t status, std::string_view text) {
    HttpResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "text/plain"},
                        {"Access-Control-Allow-Origin", "*"},
                        {"Access-Control-Expose-Headers", std::string(response_kind_header)}};
    response.body.assign(text.begin(), text.end());
    return response;
}

std::optional<std::uint32_t> decimal_u32(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit, so the end check rejects "12a". A leading sign or
    // space fails, and so does any value above 4294967295, which is out of range. Leading zeros,
    // as in "007", are accepted.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Visible ASCII, spaces and tabs: what a header value must be to be read as
// text at all.
bool is_header_text(std::string_view value) {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // Refuses control characters other than tab, DEL, and every byte from 0x80 up, so a value
        // containing UTF-8 is refused rather than misread.
        if ((byte < 0x20 && byte != '\t') || byte > 0x7E) {
            return false;
        }
    }
    return true;
}

// The media type without parameters, in lower case.
std::string media_type_essence(std::string_view content_type) {
    // For " Application/JSON ; charset=utf-8" the cut leaves " Application/JSON ", trimming gives
    // "Application/JSON" and lowering gives "application/json". With no ';', find returns npos and
    // substr keeps the whole text.
    content_type = content_type.substr(0, content_type.find(';'));
    while (!content_type.empty() && (content_type.back() == ' ' || content_type.back() == '\t')) {
        content_type.remove_suffix(1);
    }
    while (!content_type.empty() && (content_type.front() == ' ' || content_type.front() == '\t')) {
        content_type.remove_prefix(1);
    }
    std::string essence(content_type);
    for (char& c : essence) {
        c = ascii_lower(c);
    }
    return essence;
}

// The JSON text of a value; bytes that are not UTF-8 become U+FFFD rather
// than failing the answer.
std::string json_text(const nlohmann::json& value) {
    // An indent of -1 dumps compact text, and ensure_ascii false leaves valid UTF-8 unescaped.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_text(const InvokeBody& body) {
    // Raw bytes become a JSON array of numbers; for example, bytes 1 and 255 become [1,255].
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&body)) {
        return json_text(nlohmann::json(*bytes));
    }
    return json_text(std::get<nlohmann::json>(body));
}

// Builds the value as nlohmann's own reader does, but stops reading when the
// text nests deeper than max_json_depth. A member of the top-level object
// named `skipped` is checked and left out (it reads as null): building a
// large payload only to refuse its command would cost the main loop most.
class BoundedReader {
  public:
    // dom_ is nlohmann's own DOM builder writing into result; false turns off its exceptions, so
    // errors come back as false from the callbacks.
    BoundedReader(nlohmann::json& result, std::string_view skipped)
        : dom_(result, false), skipped_(skipped) {}

    bool null() {
        return primitive([&] { return dom_.null(); });
    }
    bool boolean(bool value) {
        return primitive([&] { return dom_.boolean(value); });
    }
    bool number_integer(nlohmann::json::number_integer_t value) {
        return primitive([&] { return dom_.number_integer(value); });
    }
    bool number_unsigned(nlohmann::json::number_unsigned_t value) {
        return primitive([&] { return dom_.number_unsigned(value); });
    }
    bool number_float(nlohmann::json::number_float_t value, const std::string& text) {
        return primitive([&] { return dom_.number_float(value, text); });
    }
    bool string(std::string& value) {
        return primitive([&] { return dom_.string(value); });
    }
    bool binary(nlohmann::json::binary_t& value) {
        return primitive([&] { return dom_.binary(value); });
    }
    // Only a key directly in the top-level object (depth 1) can arm skip_next_. Every other key
    // clears it. The key is still recorded, so the skipped member exists with null as its value.
    // Keys inside a skipped value go nowhere.
    bool key(std::string& value) {
        if (skip_from_ != 0) {
            return true;
        }
        skip_next_ = depth_ == 1 && !skipped_.empty() && value == skipped_;
        return dom_.key(value);
    }
    bool start_object(std::size_t size) {
        return open([&] { return dom_.start_object(size); });
    }
    bool end_object() {
        return close([&] { return dom_.end_object(); });
    }
    bool start_array(std::size_t size) {
        return open([&] { return dom_.start_array(size); });
    }
    bool end_array() {
        return close([&] { return dom_.end_array(); });
    }
    // Returning false stops sax_parse, which then returns false; read_bounded_json reports this as
    // "not JSON".
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) {
        return false;
    }

    bool too_deep() const { return too_deep_; }

  private:
    // A scalar inside a skipped container is dropped. A scalar that is itself the skipped member
    // is stored as null, and clearing skip_next_ keeps the next member.
    template <class F>
    bool primitive(F&& build) {
        if (skip_from_ != 0) {
            return true;
        }
        if (skip_next_) {
            skip_next_ = false;
            return dom_.null();
        }
        return build();
    }

    // Depth counts every container, skipped ones included, so the limit holds inside the skipped
    // member too. The 201st nested open sets too_deep_ and returns false, which stops the parse. A
    // skipped container stores null once and records its depth; for example, "payload":{...} at
    // the top opens at depth 2, so skip_from_ becomes 2.
    template <class F>
    bool open(F&& build) {
        too_deep_ = ++depth_ > max_json_depth;
        if (too_deep_ || skip_from_ != 0) {
            return !too_deep_;
        }
        if (skip_next_) {
            skip_next_ = false;
            skip_from_ = depth_;
            return dom_.null();
        }
        return build();
    }

    template <class F>
    bool close(F&& build) {
        // closed is the depth before the decrement, the same number open gave this container.
        // Matching it against skip_from_ therefore finds the skipped value's own end. Closes
        // inside a skipped value never reach dom_, which never saw their opens either.
        const std::size_t closed = depth_--;
        if (skip_from_ == 0) {
            return build();
        }
        if (closed == skip_from_) {
            skip_from_ = 0;
        }
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<nlohmann::json> dom_;
    std::string_view skipped_;
    std::size_t depth_ = 0;
    bool skip_next_ = false;
    std::size_t skip_from_ = 0;  // the depth of the value being skipped, or 0
    bool too_deep_ = false;
};

base::Result<nlohmann::json, std::string> read_bounded_json(std::string_view text,
                                                            std::string_view skipped) {
    // The size cap is checked before any parsing, so an oversized text is refused without being
    // read.
    if (text.size() > max_page_message_bytes) {
        return base::fail("it is larger than " + std::to_string(max_page_message_bytes) + " bytes");
    }
    nlohmann::json value;
    BoundedReader reader(value, skipped);
    const bool read = nlohmann::json::sax_parse(text, &reader);
    // Checked before read, because a depth stop also makes sax_parse return false; this way the
    // error names the real cause.
    if (reader.too_deep()) {
        return base::fail("it nests deeper than " + std::to_string(max_json_depth) + " levels");
    }
    if (!read) {
        return base::fail(std::string("it is not JSON"));
    }
    return value;
}

// A page message's payload, read again from the whole message once a command
// needs it.
base::Result<InvokeBody, std::string> read_payload(const std::string& message) {
    // The whole message is read again with nothing skipped; a message without a payload member
    // gives JSON null.
    auto read = read_bounded_json(message, {});
    if (!read) {
        return base::fail("the payload cannot be read: " + std::move(read).error());
    }
    nlohmann::json& value = read.value();
    const auto payload = value.find("payload");
    return InvokeBody(payload == value.end() ? nlohmann::json() : std::move(*payload));
}

// The engine vouches for the Origin of a scheme request. A page message is
// the program's own page only when the document that posted it and the one
// the main frame has committed both are; anything in doubt is remote.
PageKind request_page_kind(const CommandCall& call, const PageKindRules& rules) {
    // For example, a page message from a local document while the main frame has moved to a remote
    // address counts as remote. So does one whose main frame address did not parse.
    const PageKind sender = page_kind(call.page, rules);
    if (call.form == RequestForm::scheme) {
        return sender;
    }
    if (!call.main_frame || page_kind(*call.main_frame, rules) == PageKind::remote) {
        return PageKind::remote;
    }
    return sender;
}

InvokeOutcome dispatch(const Bridge& bridge, InvokeRequest request) {
    // Commands shaped "plugin:p|c" name plugin "p" and command "c"; without '|' the whole rest is
    // the plugin and the name is empty.
    constexpr std::string_view plugin_prefix = "plugin:";
    const std::string_view command = request.command;
    if (!command.starts_with(plugin_prefix)) {
        // An empty result from the application's handler is reported as an unknown command.
        if (auto outcome = bridge.invoke_handler(std::move(request))) {
            return std::move(*outcome);
        }
        return InvokeOutcome::failure("Command " + std::string(command) + " not found");
    }
    const std::string_view rest = command.substr(plugin_prefix.size());
    const std::size_t bar = rest.find('|');
    const std::string_view plugin = rest.substr(0, bar);
    const std::string_view name = bar == std::string_view::npos ? "" : rest.substr(bar + 1);
    if (bridge.plugins.find(plugin) == nullptr) {
        return InvokeOutcome::failure("plugin " + std::string(plugin) + " not found");
    }
    // The channel fetch command also has to name a registered plugin, because the plugin lookup
    // above comes first.
    if (command == channel_fetch_command) {
        return fetch_channel_data(bridge.channels, request.headers);
    }
    // The built-in plugins carry no command handlers of their own here: no
    // grant in this program's table can let a plugin command through.
    return InvokeOutcome::failure("Command " + std::string(name) + " not found");
}

}  // namespace

base::Result<nlohmann::json, std::string> read_json_text(std::string_view text) {
    return read_bounded_json(text, {});
}

std::variant<CommandCall, HttpResponse> read_scheme_request(std::string_view method,
                                                            std::string_view path,
                                                            std::span<const HeaderField> headers) {
    // Preflight: plain_text's first header, Content-Type, is replaced so the answer allows any
    // request header, including the key, callback and error headers.
    if (method == "OPTIONS") {
        HttpResponse response = plain_text(200, "");
        response.headers.front() = {"Access-Control-Allow-Headers", "*"};
        return response;
    }
    if (method != "POST") {
        return plain_text(405, "only POST and OPTIONS are allowed");
    }

    // The path holds the percent-encoded command name; it is decoded below, and invalid UTF-8 is
    // replaced rather than refused.
    if (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }

    const auto key = find_header(headers, key_header);
    const auto callback = find_header(headers, callback_header);
    const auto error = find_header(headers, error_header);
    const auto origin = find_header(headers, "Origin");
    // All four headers must be present and be plain text before any is parsed; the first one that
    // fails names the error.
    for (const auto& [value, name] :
         {std::pair{key, key_header}, std::pair{callback, callback_header},
          std::pair{error, error_header}, std::pair{origin, std::string_view("Origin")}}) {
        if (!value) {
            return plain_text(500, "missing " + std::string(name) + " header");
        }
        if (!is_header_text(*value)) {
            return plain_text(500, std::string(name) + " header is not valid text");
        }
    }
    const auto callback_id = decimal_u32(*callback);
    if (!callback_id) {
        return plain_text(500, std::string(callback_header) + " header is not a valid number");
    }
    const auto error_id = decimal_u32(*error);
    if (!error_id) {
        return plain_text(500, std::string(error_header) + " header is not a valid number");
    }
    auto page = base::url::parse(*origin);
    if (!page) {
        return plain_text(500, "Origin header is not a valid URL");
    }
    const auto content_type = find_header(headers, "Content-Type");
    // A missing Content-Type, or one that is blank before its ';', leaves an empty essence and is
    // refused.
    const std::string type = content_type ? media_type_essence(*content_type) : std::string();
    if (type.empty()) {
        return plain_text(500, "unknown content type");
    }
    if (type != "application/json" && type != "application/octet-stream") {
        return plain_text(500, "content type " + type + " is not implemented");
    }
    // There is no main frame over the scheme, because request_page_kind takes the engine's Origin
    // as it stands. The body stays with the engine, and body_kind records which of the two types
    // was sent.
    return CommandCall{
        .form = RequestForm::scheme,
        .command = base::url::utf8_decode_lossy(base::url::percent_decode(path)),
        .callback_id = *callback_id,
        .error_id = *error_id,
        .key = std::string(*key),
        .page = std::move(page).value(),
        .main_frame = std::nullopt,
        .headers = {headers.begin(), headers.end()},
        .body_kind = type == "application/json" ? BodyKind::json : BodyKind::bytes,
        .message = std::nullopt,
    };
}

base::Result<CommandCall, std::string> read_page_message(std::string json,
                                                         std::string_view main_frame_address) {
    // The payload is skipped on this first read so the envelope can be checked cheaply, though its
    // nesting is still bounded. The whole text is kept in message for read_payload.
    auto read = read_bounded_json(json, "payload");
    if (!read) {
        return base::fail("invalid page message: " + std::move(read).error());
    }
    nlohmann::json message = std::move(read).value();
    if (!message.is_object()) {
        return base::fail(std::string("invalid page message: not a JSON object"));
    }
    const auto field = [&](std::string_view name) -> nlohmann::json* {
        const auto found = message.find(name);
        return found == message.end() ? nullptr : &*found;
    };
    const auto* cmd = field("cmd");
    if (cmd == nullptr || !cmd->is_string()) {
        return base::fail(std::string("invalid page message: `cmd` must be a string"));
    }
    // is_number_unsigned rules out negatives and floats such as 1.0. The 64-bit bound stops
    // get<uint32_t> from truncating, so 4294967296 is refused rather than read as 0.
    std::uint32_t ids[2] = {};
    for (const auto& [name, target] :
         {std::pair{"callback", &ids[0]}, std::pair{"error", &ids[1]}}) {
        const auto* id = field(name);
        if (id == nullptr || !id->is_number_unsigned() ||
            id->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
            return base::fail("invalid page message: `" + std::string(name) +
                              "` must be a number from 0 to 4294967295");
        }
        *target = id->get<std::uint32_t>();
    }
    const auto* key = field(page_message_key_field);
    const auto* address = field(page_message_address_field);
    for (const auto& [name, text] :
         {std::pair{page_message_key_field, key}, std::pair{page_message_address_field, address}}) {
        if (text == nullptr || !text->is_string()) {
            return base::fail("invalid page message: `" + std::string(name) + "` must be a string");
        }
    }
    // Non-string header values are dropped, and a missing or malformed options object leaves no
    // headers. Names keep the page's case, which find_header ignores.
    std::vector<HeaderField> headers;
    if (const auto* options = field("options"); options != nullptr && options->is_object()) {
        const auto given = options->find("headers");
        if (given != options->end() && given->is_object()) {
            for (const auto& [name, value] : given->items()) {
                if (value.is_string()) {
                    headers.push_back({name, value.get<std::string>()});
                }
            }
        }
    }
    auto page = base::url::parse(address->get_ref<const std::string&>());
    if (!page) {
        return base::fail(std::string("invalid page message: the page address is not a URL"));
    }
    // An address that does not parse leaves main_frame empty, which request_page_kind treats as
    // remote.
    auto main_frame = base::url::parse(main_frame_address);
    return CommandCall{
        .form = RequestForm::page_message,
        .command = cmd->get<std::string>(),
        .callback_id = ids[0],
        .error_id = ids[1],
        .key = key->get<std::string>(),
        .page = std::move(page).value(),
        .main_frame = main_frame ? std::optional(std::move(main_frame).value()) : std::nullopt,
        .headers = std::move(headers),
        .body_kind = BodyKind::json,
        .message = std::move(json),
    };
}

// A second push under the same id replaces the data already queued.
void ChannelQueue::push(std::uint32_t id, InvokeBody data) {
    queued_.insert_or_assign(id, std::move(data));
}

// Each entry can be taken once; a second take of the same id gives nothing.
std::optional<InvokeBody> ChannelQueue::take(std::uint32_t id) {
    const auto found = queued_.find(id);
    if (found == queued_.end()) {
        return std::nullopt;
    }
    InvokeBody data = std::move(found->second);
    queued_.erase(found);
    return data;
}

InvokeOutcome fetch_channel_data(ChannelQueue& channels, std::span<const HeaderField> headers) {
    const auto header = find_header(headers, channel_id_header);
    // A missing header and an unreadable id give the same failure.
    const auto id = header ? decimal_u32(*header) : std::nullopt;
    if (!id) {
        return InvokeOutcome::failure("missing channel id header");
    }
    auto data = channels.take(*id);
    if (!data) {
        return InvokeOutcome::failure("data not found");
    }
    return InvokeOutcome::ok(std::move(*data));
}

std::optional<InvokeOutcome> handle_call(const Bridge& bridge, const Caller& caller,
                                         CommandCall call, BodyReader read_body) {
    // The page kind is worked out first but used only by the access table query.
    const PageKind kind = request_page_kind(call, bridge.page_kind_rules);
    if (!invoke_key_matches(bridge.key, call.key)) {
        // Never waits: a page can send these faster than a slow reader of
        // standard error takes them.
        base::standard_error_lines().write(
            "kestrovia: dropped a command request that failed the invoke key check\n");
        return std::nullopt;
    }
    std::optional<std::string> refusal;
    {
        // The lock covers only the table lookup, not dispatch, so a slow command does not hold up
        // other callers' checks.
        const std::lock_guard lock(bridge.access_table_lock);
        refusal = access_refusal(
            bridge.access_table,
            AccessQuery{call.command, caller.window, caller.webview, kind, &call.page});
    }
    if (refusal) {
        return InvokeOutcome::failure(std::move(*refusal));
    }
    // For a page message the caller's read_body is replaced: the payload is read again from the
    // kept text, which a shared_ptr holds so copies of the reader share one string.
    if (call.message) {
        read_body = [message = std::make_shared<std::string>(std::move(*call.message))] {
            return read_payload(*message);
        };
    }
    return dispatch(bridge, InvokeRequest{std::move(call.command), call.callback_id, call.error_id,
                                          std::string(call.page.href()), std::move(call.headers),
                                          std::move(read_body)});
}

// Only a successful byte value is sent raw as octet-stream; a failure carrying bytes goes out as
// JSON, as an array of numbers. The status stays at HttpResponse's default of 200.
HttpResponse scheme_answer(const InvokeOutcome& outcome) {
    HttpResponse response;
    const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&outcome.value);
    const bool raw = outcome.success && bytes != nullptr;
    response.headers = {{std::string(response_kind_header), outcome.success ? "ok" : "error"},
                        {"Content-Type", raw ? "application/octet-stream" : "application/json"},
                        {"Access-Control-Allow-Origin", "*"},
                        {"Access-Control-Expose-Headers", std::string(response_kind_header)}};
    if (raw) {
        response.body = *bytes;
    } else {
        const std::string text = json_text(outcome.value);
        response.body.assign(text.begin(), text.end());
    }
    return response;
}

// The envelope is built by hand around json_text; for example, a successful value of 5 gives
// {"success":true,"value":5}.
std::string page_message_answer(const InvokeOutcome& outcome) {
    return std::string(outcome.success ? R"({"success":true,"value":)"
                                       : R"({"success":false,"value":)") +
           json_text(outcome.value) + "}";
}

}  // namespace kestrovia::shell
