// A page message between its arrival and its answer: what the answer needs
// of the engine, and the message's share of the shell's bound. Main thread
// only; the reading thread never sees it.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <utility>

#include "shell/byte_budget.hpp"

namespace kestrovia::shell::detail {

class PendingPageMessage {
  public:
    PendingPageMessage(ByteBudget::Hold hold, WebKitScriptMessageReply* reply, JSCContext* context,
                       std::string label)
        : hold_(std::move(hold)),
          reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))),
          label_(std::move(label)) {}
    PendingPageMessage(PendingPageMessage&& other) noexcept
        : hold_(std::move(other.hold_)),
          reply_(std::exchange(other.reply_, nullptr)),
          context_(std::exchange(other.context_, nullptr)),
          label_(std::move(other.label_)) {}
    PendingPageMessage& operator=(PendingPageMessage&&) = delete;
    PendingPageMessage(const PendingPageMessage&) = delete;
    PendingPageMessage& operator=(const PendingPageMessage&) = delete;
    // Unanswered, the engine gives the frame an empty reply when the last
    // reference goes.
    ~PendingPageMessage() {
        if (reply_ != nullptr) {
            webkit_script_message_reply_unref(reply_);
            g_object_unref(context_);
        }
    }

    WebKitScriptMessageReply* reply() const { return reply_; }
    // The reply's value is made in the context the message came from.
    JSCContext* context() const { return context_; }
    // The calling web view's label.
    const std::string& label() const { return label_; }

  private:
    ByteBudget::Hold hold_;
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    std::string label_;
};

}  // namespace kestrovia::shell::detail
