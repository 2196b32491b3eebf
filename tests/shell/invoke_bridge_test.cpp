/*
 * Checks the invoke bridge end to end. read_scheme_request and read_page_message turn a scheme
 * POST or a posted page message into a CommandCall. handle_call checks the key, the page kind and
 * the access table before handing the call to a plugin, the channel queue or the app's handler.
 * scheme_answer and page_message_answer turn the outcome back into a reply. InvokeBridgeTest keeps
 * the key, access table, lock, app address, plugins, channels and handler a Bridge is built from,
 * and builds one per call so edits between sends take effect. Failures are compared by message
 * text, so any change to the bridge's wording must be matched here.
 */
#include "shell/invoke_bridge.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "shell/bridge_script.hpp"

namespace kestrovia::shell {
namespace {

// Used only with addresses the tests know to parse; the error path is never taken.
base::url::Url url(std::string_view text) {
    return base::url::parse(text).value();
}

std::string body_text(const HttpResponse& response) {
    return {response.body.begin(), response.body.end()};
}

// Every request carries this key unless a test passes another.
const InvokeKey key{"HelloWorldHelloWorld"};

// A complete POST header set with callback id 11 and error id 12. Tests remove or change one field
// to provoke each reading error.
std::vector<HeaderField> post_headers(std::string origin, std::string content_type,
                                      std::string with_key = key.text) {
    return {{"Origin", std::move(origin)},
            {"Content-Type", std::move(content_type)},
            {std::string(key_header), std::move(with_key)},
            {std::string(callback_header), "11"},
            {std::string(error_header), "12"}};
}

class InvokeBridgeTest : public testing::Test {
  protected:
    // Registers every built-in plugin, so plugin commands are judged by the access table rather
    // than refused as unknown plugins.
    InvokeBridgeTest() {
        for (const std::string_view name : built_in_plugins) {
            (void)plugins.register_plugin(std::string(name));
        }
    }

    // The request as the scheme would carry it, through all checks.
    std::optional<InvokeOutcome> send(std::string_view command, std::string origin,
                                      std::string with_key = key.text) {
        // The request goes through read_scheme_request first. The percent-encoded command is
        // decoded and every header checked, just as for a real scheme request.
        auto form = read_scheme_request(
            "POST", "/" + std::string(command),
            post_headers(std::move(origin), "application/json", std::move(with_key)));
        EXPECT_TRUE(std::holds_alternative<CommandCall>(form));
        // The body reader counts its calls and returns an empty JSON object. This lets tests prove
        // that refused commands never read a body.
        return handle_call(bridge(), Caller{"main", "main"}, std::get<CommandCall>(std::move(form)),
                           [this]() -> base::Result<InvokeBody, std::string> {
                               ++bodies_read;
                               return InvokeBody(nlohmann::json::object());
                           });
    }

    // Built afresh for each send, so a grant added to table or a handler replaced after setup
    // takes effect. The page rules count the app address and the kestrovia-ipc host as local.
    Bridge bridge() {
        return Bridge{key,     table,    table_lock, PageKindRules{app_address, {"kestrovia-ipc"}},
                      plugins, channels, handler};
    }

    // Built from the full permission catalogue with no grants added. Plugin commands therefore
    // start out refused until a test adds a grant.
    context::AccessTable table = context::make_access_table(context::make_permission_catalogue());
    std::mutex table_lock;
    base::url::Url app_address = url("kestrovia://localhost/");
    PluginRegistry plugins;
    ChannelQueue channels;
    int bodies_read = 0;
    // The default handler answers nothing, which the tests show reported as "Command ... not
    // found" for a local app command.
    InvokeHandler handler = [](InvokeRequest&&) { return std::optional<InvokeOutcome>(); };
};

const std::string dashboard = "https://app.kestrovia.de";
const std::string app_origin = "kestrovia://localhost";

// Returns the refusal text, or a marker when there is no outcome or it succeeded, so a success
// shows up as a mismatch and not as a bad variant access.
std::string failure_text(const std::optional<InvokeOutcome>& outcome) {
    if (!outcome || outcome->success) {
        return "<no failure>";
    }
    return std::get<nlohmann::json>(outcome->value).get<std::string>();
}

TEST_F(InvokeBridgeTest, EveryCommandFromTheDashboardIsRefused) {
    struct Case {
        std::string_view command;  // percent-encoded as the bridge script sends it
        std::string origin;
        std::string failure;
    };
    // With no grants, every plugin command is refused from both origins. App commands are refused
    // from the dashboard but reach the handler from the app's own origin, where nothing answers.
    // The channel fetch command passes the access check from either origin and fails only on its
    // missing channel id header.
    const Case cases[] = {
        {"plugin%3Awindow%7Cstart_dragging", dashboard,
         "Command plugin:window|start_dragging not allowed by ACL"},
        {"plugin%3Awindow%7Cinternal_toggle_maximize", dashboard,
         "Command plugin:window|internal_toggle_maximize not allowed by ACL"},
        {"plugin%3Aapp%7Cversion", dashboard, "Command plugin:app|version not allowed by ACL"},
        {"my_command", dashboard, "Command my_command not allowed by ACL"},
        {"plugin%3Awindow%7Cstart_dragging", app_origin,
         "Command plugin:window|start_dragging not allowed by ACL"},
        {"my_command", app_origin, "Command my_command not found"},
        {"plugin%3A__kestrovia_channel%7Cfetch", dashboard, "missing channel id header"},
        {"plugin%3A__kestrovia_channel%7Cfetch", app_origin, "missing channel id header"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure_text(send(c.command, c.origin)), c.failure) << c.command << c.origin;
    }
    EXPECT_EQ(bodies_read, 0) << "no body is read for a refused or bodiless command";
}

TEST_F(InvokeBridgeTest, AWrongKeyGetsNoAnswer) {
    // The key is checked before anything else: a wrong or empty key yields no outcome at all, not
    // a refusal. The captured log must report the failure without any part of the key.
    testing::internal::CaptureStderr();
    EXPECT_EQ(send("my_command", app_origin, "HelloWorldHelloWorlD"), std::nullopt);
    EXPECT_EQ(send("plugin%3Awindow%7Cclose", dashboard, ""), std::nullopt);
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("failed the invoke key check"), std::string::npos);
    EXPECT_EQ(logged.find("HelloWorld"), std::string::npos) << "the line names no key";
}

TEST_F(InvokeBridgeTest, AGrantLetsACommandThroughUnlessDenied) {
    context::ResolvedGrant grant{std::nullopt, {"main"}, {}, context::LocalContext{}};
    table.allowed_commands["plugin:window|title"] = {grant};
    // The grant gets the local call past the table to the window plugin, which has no title
    // command.
    EXPECT_EQ(failure_text(send("plugin%3Awindow%7Ctitle", app_origin)), "Command title not found")
        << "past the table, to a plugin that does not run it";
    EXPECT_EQ(failure_text(send("plugin%3Awindow%7Ctitle", dashboard)),
              "Command plugin:window|title not allowed by ACL")
        << "a local grant is not for remote pages";
    // A deny entry for the same command overrides the allow entry.
    table.denied_commands["plugin:window|title"] = {grant};
    EXPECT_EQ(failure_text(send("plugin%3Awindow%7Ctitle", app_origin)),
              "Command plugin:window|title not allowed by ACL");

    // An allowed command for a plugin that was never registered passes the table and then fails on
    // the registry.
    table.allowed_commands["plugin:nosuch|x"] = {grant};
    EXPECT_EQ(failure_text(send("plugin%3Anosuch%7Cx", app_origin)), "plugin nosuch not found");
}

TEST_F(InvokeBridgeTest, ARemoteGrantMatchesThePageAddress) {
    // The remote context's URL pattern covers every path under the dashboard origin, so only pages
    // there match.
    table.allowed_commands["plugin:app|version"] = {context::ResolvedGrant{
        std::nullopt,
        {},
        {"ma*"},
        context::RemoteContext{context::make_url_pattern(dashboard + "/*")}}};
    // Past the table, the call reaches the app plugin, which does not run version; a page on
    // another origin stops at the table.
    EXPECT_EQ(failure_text(send("plugin%3Aapp%7Cversion", dashboard)), "Command version not found");
    EXPECT_EQ(failure_text(send("plugin%3Aapp%7Cversion", "https://evil.example")),
              "Command plugin:app|version not allowed by ACL");
}

TEST_F(InvokeBridgeTest, TheGuardMakesLocalAppCommandsNeedAGrant) {
    // With the guard set, app commands from the local page need a grant too, and none is given
    // here.
    table.app_command_guard = true;
    EXPECT_EQ(failure_text(send("my_command", app_origin)),
              "Command my_command not allowed by ACL");
}

TEST_F(InvokeBridgeTest, AHandledAppCommandReadsItsBody) {
    // The handler reads the body and returns it, so a successful outcome with bodies_read at 1
    // shows the body was read exactly once.
    handler = [](InvokeRequest&& request) -> std::optional<InvokeOutcome> {
        return InvokeOutcome::ok(std::get<nlohmann::json>(request.read_body().value()));
    };
    const auto outcome = send("my_command", app_origin);
    ASSERT_TRUE(outcome && outcome->success);
    EXPECT_EQ(bodies_read, 1);
}

TEST_F(InvokeBridgeTest, APageMessagesPayloadIsReadOnlyForACommandThatRuns) {
    handler = [](InvokeRequest&& request) -> std::optional<InvokeOutcome> {
        return InvokeOutcome::ok(std::get<nlohmann::json>(request.read_body().value()));
    };
    const std::string message =
        R"({"cmd":"my_command","callback":1,"error":2,"payload":{"a":[1,{"b":null}]},)"
        R"("__kestroviaInvokeKey":"HelloWorldHelloWorld","__kestroviaPageAddress":"kestrovia://localhost/"})";
    // The payload travels inside the message, so the body handed to the handler comes from it, and
    // the body reader passed to handle_call is left empty.
    auto call = read_page_message(message, app_origin);
    ASSERT_TRUE(call) << call.error();
    const auto outcome = handle_call(bridge(), Caller{"main", "main"}, std::move(call).value(), {});
    ASSERT_TRUE(outcome && outcome->success);
    // The nested null inside the array must come back unchanged.
    EXPECT_EQ(std::get<nlohmann::json>(outcome->value),
              nlohmann::json::parse(R"({"a":[1,{"b":null}]})"));
}

// A page message is judged by the document that posted it and by the one the
// main frame had committed when it came: both must be the program's own.
TEST_F(InvokeBridgeTest, APageMessageIsLocalOnlyWhenItsDocumentAndTheMainFrameAreLocal) {
    struct Case {
        std::string_view sender;
        std::string_view main_frame;
        std::string_view failure;
    };
    // "found" means the call passed the page check and reached the empty handler; "refused" means
    // it stopped at the access table.
    const std::string_view found = "Command my_command not found";
    const std::string_view refused = "Command my_command not allowed by ACL";
    for (const Case& c : std::initializer_list<Case>{
             {"kestrovia://localhost/", "kestrovia://localhost/", found},
             {"kestrovia://localhost/index.html", "kestrovia://localhost/#x", found},
             // The dashboard's last messages, come after the own page committed.
             {"https://app.kestrovia.de/dashboard", "kestrovia://localhost/", refused},
             // The own page's, in an iframe of the dashboard or come after it committed.
             {"kestrovia://localhost/", "https://app.kestrovia.de/dashboard", refused},
             // Nothing committed yet.
             {"kestrovia://localhost/", "", refused},
             {"about:blank", "kestrovia://localhost/", refused},
             {"https://app.kestrovia.de/dashboard", "https://app.kestrovia.de/dashboard", refused},
         }) {
        // The message carries no payload, since every case ends before any body is needed.
        const std::string message =
            R"({"cmd":"my_command","callback":1,"error":2,"__kestroviaInvokeKey":")" + key.text +
            R"(","__kestroviaPageAddress":")" + std::string(c.sender) + R"("})";
        // The main frame address given here is the one the message is judged against, alongside
        // the sender address inside it.
        auto call = read_page_message(message, c.main_frame);
        ASSERT_TRUE(call) << call.error();
        EXPECT_EQ(failure_text(
                      handle_call(bridge(), Caller{"main", "main"}, std::move(call).value(), {})),
                  c.failure)
            << c.sender << " in " << c.main_frame;
    }
}

TEST_F(InvokeBridgeTest, TheChannelFetchCommandTakesQueuedData) {
    // The channel id must be a decimal number that fits in 32 bits unsigned. A word, a negative
    // number and 4294967296 all count as a missing header, while 4294967295 parses and just finds
    // no data. A fetch removes the entry it returns, so fetching 7 twice fails the second time.
    const auto fetch = [&](std::vector<HeaderField> headers) {
        return fetch_channel_data(channels, headers);
    };
    const auto failure = [](const InvokeOutcome& outcome) {
        return outcome.success ? "<success>"
                               : std::get<nlohmann::json>(outcome.value).get<std::string>();
    };
    const std::string id(channel_id_header);
    EXPECT_EQ(failure(fetch({})), "missing channel id header");
    EXPECT_EQ(failure(fetch({{id, "word"}})), "missing channel id header");
    EXPECT_EQ(failure(fetch({{id, "4294967296"}})), "missing channel id header");
    EXPECT_EQ(failure(fetch({{id, "-1"}})), "missing channel id header");
    EXPECT_EQ(failure(fetch({{id, "4294967295"}})), "data not found");
    channels.push(7, nlohmann::json("queued"));
    const InvokeOutcome taken = fetch({{id, "7"}});
    ASSERT_TRUE(taken.success);
    EXPECT_EQ(std::get<nlohmann::json>(taken.value), "queued");
    EXPECT_EQ(failure(fetch({{id, "7"}})), "data not found") << "taken out of the queue";
}

TEST(ReadSchemeRequest, AnswersMalformedRequestsAtOnce) {
    struct Case {
        const char* name;
        std::string_view method;
        std::vector<HeaderField> headers;
        std::uint16_t status;
        std::string body;
    };
    // Each helper starts from a complete request and breaks exactly one thing, so each case sees
    // exactly one fault.
    auto without = [](std::string_view name) {
        auto headers = post_headers(dashboard, "application/json");
        std::erase_if(headers, [&](const HeaderField& field) { return field.name == name; });
        return headers;
    };
    auto with = [](std::string_view name, std::string value) {
        auto headers = post_headers(dashboard, "application/json");
        for (HeaderField& field : headers) {
            if (field.name == name) {
                field.value = value;
            }
        }
        return headers;
    };
    // Other methods get 405, while each header fault gets 500 with a text/plain body naming the
    // header. A key with a non-ASCII or control character is rejected as text. A content type's
    // parameters are left out of the message, as the text/plain case shows.
    const Case cases[] = {
        {"GET", "GET", {}, 405, "only POST and OPTIONS are allowed"},
        {"no key", "POST", without(key_header), 500, "missing Kestrovia-Invoke-Key header"},
        {"no origin", "POST", without("Origin"), 500, "missing Origin header"},
        {"no error id", "POST", without(error_header), 500, "missing Kestrovia-Error header"},
        {"word id", "POST", with(callback_header, "one"), 500,
         "Kestrovia-Callback header is not a valid number"},
        {"big id", "POST", with(error_header, "4294967296"), 500,
         "Kestrovia-Error header is not a valid number"},
        {"bad origin", "POST", with("Origin", "not a url"), 500,
         "Origin header is not a valid URL"},
        {"key not text", "POST", with(std::string(key_header), "HelloWorld\xC3\xA4HelloWorl"), 500,
         "Kestrovia-Invoke-Key header is not valid text"},
        {"key with a control", "POST", with(std::string(key_header), "HelloWorld\x01"), 500,
         "Kestrovia-Invoke-Key header is not valid text"},
        {"origin not text", "POST", with("Origin", "https://\xFF.example"), 500,
         "Origin header is not valid text"},
        {"no type", "POST", without("Content-Type"), 500, "unknown content type"},
        {"other type", "POST", with("Content-Type", "text/plain;charset=UTF-8"), 500,
         "content type text/plain is not implemented"},
    };
    for (const Case& c : cases) {
        auto form = read_scheme_request(c.method, "/cmd", c.headers);
        ASSERT_TRUE(std::holds_alternative<HttpResponse>(form)) << c.name;
        const HttpResponse& response = std::get<HttpResponse>(form);
        EXPECT_EQ(response.status, c.status) << c.name;
        EXPECT_EQ(body_text(response), c.body) << c.name;
        EXPECT_EQ(find_header(response.headers, "Content-Type"), "text/plain") << c.name;
    }

    // OPTIONS needs no headers and is answered at once with 200 and a wildcard for allowed
    // headers.
    auto options = read_scheme_request("OPTIONS", "/cmd", {});
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(options));
    EXPECT_EQ(std::get<HttpResponse>(options).status, 200);
    EXPECT_EQ(find_header(std::get<HttpResponse>(options).headers, "Access-Control-Allow-Headers"),
              "*");
}

TEST(ReadSchemeRequest, ReadsTheCallFromPathAndHeaders) {
    // The media type matches case-insensitively and selects a raw byte body. The path is
    // percent-decoded, an undecodable escape being replaced rather than rejected. The page comes
    // from the Origin header, with the root slash added by the URL parser.
    auto form =
        read_scheme_request("POST", "/plugin%3Awindow%7Cset_title%FF",
                            post_headers("https://app.kestrovia.de", "Application/Octet-Stream"));
    ASSERT_TRUE(std::holds_alternative<CommandCall>(form));
    const CommandCall& call = std::get<CommandCall>(form);
    EXPECT_EQ(call.command, "plugin:window|set_title\xEF\xBF\xBD");
    EXPECT_EQ(call.callback_id, 11U);
    EXPECT_EQ(call.error_id, 12U);
    EXPECT_EQ(call.page.href(), "https://app.kestrovia.de/");
    EXPECT_EQ(call.body_kind, BodyKind::bytes);
}

TEST(SchemeAnswer, CarriesTheRefusalAsAJsonString) {
    // A refusal is still sent with status 200. The response header marks it as an error, and the
    // body is the message as a JSON string. The headers are expected in exactly this order.
    const HttpResponse answer = scheme_answer(
        InvokeOutcome::failure("Command plugin:window|start_dragging not allowed by ACL"));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.headers,
              (std::vector<HeaderField>{{"Kestrovia-Response", "error"},
                                        {"Content-Type", "application/json"},
                                        {"Access-Control-Allow-Origin", "*"},
                                        {"Access-Control-Expose-Headers", "Kestrovia-Response"}}));
    EXPECT_EQ(body_text(answer), "\"Command plugin:window|start_dragging not allowed by ACL\"");

    // A byte outcome is sent raw as octet-stream, with the marker header saying ok.
    const HttpResponse raw = scheme_answer(InvokeOutcome::ok(std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(find_header(raw.headers, "Kestrovia-Response"), "ok");
    EXPECT_EQ(find_header(raw.headers, "Content-Type"), "application/octet-stream");
    EXPECT_EQ(raw.body, (std::vector<std::uint8_t>{1, 2}));
}

TEST(PageMessage, ReadsTheEnvelopeAndAnswersWithTheOutcome) {
    const std::string message =
        R"({"cmd":"plugin:window|start_dragging","callback":3,"error":4,"payload":{"a":[1]},)"
        R"("options":{"headers":{"X-A":"b"},"customProtocolIpcBlocked":true},)"
        R"("__kestroviaInvokeKey":"HelloWorldHelloWorld",)"
        R"("__kestroviaPageAddress":"https://app.kestrovia.de/frame?a"})";
    // The address inside the message becomes call.page, and the main frame's committed address
    // becomes main_frame. The headers given in options are carried into the call.
    auto call = read_page_message(message, "https://app.kestrovia.de/dashboard");
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(call->form, RequestForm::page_message);
    EXPECT_EQ(call->page.href(), "https://app.kestrovia.de/frame?a");
    ASSERT_TRUE(call->main_frame);
    EXPECT_EQ(call->main_frame->href(), "https://app.kestrovia.de/dashboard");
    EXPECT_EQ(call->command, "plugin:window|start_dragging");
    EXPECT_EQ(call->callback_id, 3U);
    EXPECT_EQ(call->error_id, 4U);
    EXPECT_EQ(call->key, key.text);
    EXPECT_EQ(call->headers, (std::vector<HeaderField>{{"X-A", "b"}}));
    EXPECT_EQ(page_message_answer(InvokeOutcome::failure("Command x not allowed by ACL")),
              R"({"success":false,"value":"Command x not allowed by ACL"})");
    // In a page message answer, byte outcomes become a JSON array of numbers.
    EXPECT_EQ(page_message_answer(InvokeOutcome::ok(std::vector<std::uint8_t>{1, 2})),
              R"({"success":true,"value":[1,2]})");
}

// Builds an otherwise valid message whose payload is inner wrapped in depth arrays, for testing
// the depth and size limits.
std::string nested(std::size_t depth, std::string_view inner = "0") {
    return R"({"cmd":"a","callback":1,"error":2,"__kestroviaInvokeKey":"k",)"
           R"("__kestroviaPageAddress":"https://app.kestrovia.de/","payload":)" +
           std::string(depth, '[') + std::string(inner) + std::string(depth, ']') + "}";
}

TEST(PageMessage, ReadingErrorsNameTheFaultAndNeverTheText) {
    struct Case {
        std::string message;
        std::string error;
    };
    // The error names only the field or the limit broken, never the message content, so the
    // "secret" in the second case cannot reach a log. The key and page address are checked after
    // cmd, callback and error, in that order.
    const Case cases[] = {
        {"", "invalid page message: it is not JSON"},
        {R"({"cmd":"a", "secret"})", "invalid page message: it is not JSON"},
        {"{\"cmd\":\"\xFF\"}", "invalid page message: it is not JSON"},
        {"[]", "invalid page message: not a JSON object"},
        {R"({"cmd":1})", "invalid page message: `cmd` must be a string"},
        {R"({"cmd":"a","callback":-1,"error":1})",
         "invalid page message: `callback` must be a number from 0 to 4294967295"},
        {R"({"cmd":"a","callback":1,"error":4294967296})",
         "invalid page message: `error` must be a number from 0 to 4294967295"},
        {R"({"cmd":"a","callback":1,"error":1})",
         "invalid page message: `__kestroviaInvokeKey` must be a string"},
        {R"({"cmd":"a","callback":1,"error":1,"__kestroviaInvokeKey":"k"})",
         "invalid page message: `__kestroviaPageAddress` must be a string"},
        {R"({"cmd":"a","callback":1,"error":1,"__kestroviaInvokeKey":"k",)"
         R"("__kestroviaPageAddress":"not a url"})",
         "invalid page message: the page address is not a URL"},
        // The object itself is one level: 199 arrays inside it still read.
        {nested(max_json_depth), "invalid page message: it nests deeper than 200 levels"},
        {nested(100'000), "invalid page message: it nests deeper than 200 levels"},
        {nested(1, std::string(max_page_message_bytes, ' ')),
         "invalid page message: it is larger than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        const auto call = read_page_message(c.message, "https://app.kestrovia.de/");
        // Only the first 80 characters are printed, since some of these messages are a megabyte
        // long.
        ASSERT_FALSE(call) << c.message.substr(0, 80);
        EXPECT_EQ(call.error(), c.error) << c.message.substr(0, 80);
    }
    // With the outer object as one level, max_json_depth - 1 arrays is the deepest payload
    // accepted. One array more is refused, as the case above shows.
    const auto deepest = read_page_message(nested(max_json_depth - 1), "https://app.kestrovia.de/");
    EXPECT_TRUE(deepest) << deepest.error();
    // A main frame with nothing committed leaves the message to be judged remote.
    const auto uncommitted = read_page_message(nested(1), "");
    ASSERT_TRUE(uncommitted) << uncommitted.error();
    EXPECT_EQ(uncommitted->main_frame, std::nullopt);
}

TEST(ReadJsonText, BoundsAJsonBodyLikeAPageMessage) {
    // read_json_text applies the same depth limit and parse check as page messages. Its errors
    // carry no page-message prefix.
    EXPECT_EQ(read_json_text(R"({"a":[true,null,1.5]})").value(),
              nlohmann::json::parse(R"({"a":[true,null,1.5]})"));
    EXPECT_EQ(read_json_text(std::string(max_json_depth + 1, '[')).error(),
              "it nests deeper than 200 levels");
    EXPECT_EQ(read_json_text("[1,]").error(), "it is not JSON");
}

// A page is local only when its scheme and host match the app address exactly, or when the host is
// an allowed name under localhost on the app's scheme. Lookalike hosts, other schemes and other
// subdomains are remote. For an http frontend the port must match too: 1421 differs from 1420, so
// that page is remote.
TEST(PageKind, LocalOnlyOnTheShellsOwnOrigins) {
    const base::url::Url app = url("kestrovia://localhost/");
    const PageKindRules rules{app, {"kestrovia-ipc"}};
    struct Case {
        std::string_view page;
        PageKind kind;
    };
    const Case cases[] = {
        {"kestrovia://localhost/", PageKind::local},
        {"kestrovia://localhost/index.html?x#y", PageKind::local},
        {"kestrovia://kestrovia-ipc.localhost/", PageKind::local},
        {"https://app.kestrovia.de/dashboard", PageKind::remote},
        {"https://localhost/", PageKind::remote},
        {"http://localhost/", PageKind::remote},
        {"kestrovia://localhost.evil.example/", PageKind::remote},
        {"kestrovia://other.localhost/", PageKind::remote},
        {"https://kestrovia-ipc.localhost/", PageKind::remote},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(page_kind(url(c.page), rules), c.kind) << c.page;
    }
    const base::url::Url frontend = url("http://127.0.0.1:1420/");
    const PageKindRules dev{frontend, {}};
    EXPECT_EQ(page_kind(url("http://127.0.0.1:1420/a"), dev), PageKind::local);
    EXPECT_EQ(page_kind(url("http://127.0.0.1:1421/a"), dev), PageKind::remote);
}

}  // namespace
}  // namespace kestrovia::shell
