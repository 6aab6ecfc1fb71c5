/*
 * Passes the model's questions to the object in g_installed, or to platform message boxes while
 * that is null. A RecordingRequests installs itself when built and puts the previous pointer back
 * when destroyed, so nested ones must end in reverse order. It logs each request before answering
 * it from its queues. The pointer does not own its target, which must stay alive while installed.
 */
#include "tessarin/document/requests.h"

#include "platform/ui.h"

namespace {

KVRequests* g_installed = nullptr;

platform::MessageIcon box_icon(RequestIcon icon) {
    switch (icon) {
    case RequestIcon::Information: return platform::MessageIcon::Information;
    case RequestIcon::Exclamation: return platform::MessageIcon::Warning;
    case RequestIcon::Stop: return platform::MessageIcon::Stop;
    case RequestIcon::Question: return platform::MessageIcon::Question;
    case RequestIcon::None: break;
    }
    return platform::MessageIcon::None;
}

// An empty queue gives the fallback. A queued nullopt is different: it is an answer, taken as the
// user cancelling.
template <class T>
T take_front(std::deque<T>& answers, T fallback) {
    if (answers.empty()) {
        return fallback;
    }
    T answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

}  // namespace

void MessageBoxRequests::Message(const std::string& text, RequestIcon icon) {
    platform::message_box(text, "Tessarin", box_icon(icon), platform::MessageButtons::Ok);
}

bool MessageBoxRequests::YesNo(const std::string& text, RequestIcon icon) {
    return platform::message_box(text, "Tessarin", box_icon(icon), platform::MessageButtons::YesNo) ==
           platform::ANSWER_YES;
}

std::optional<std::string> MessageBoxRequests::Target(const std::string& proposed) { return proposed; }

// Without a dialog no one can type another name, and the proposal is the
// name that was refused: taking it again would ask for ever.
std::optional<std::string> MessageBoxRequests::MacroName(const std::string&, const std::string&) {
    return std::nullopt;
}

KVRequests& Requests() {
    // Built on first use and kept, so the returned reference stays valid after the call.
    static MessageBoxRequests message_boxes;
    return g_installed != nullptr ? *g_installed : message_boxes;
}

void set_requests(KVRequests* requests) { g_installed = requests; }

// m_previous is set before the body runs, so it holds the earlier pointer and not this object.
RecordingRequests::RecordingRequests() : m_previous(g_installed) { set_requests(this); }

RecordingRequests::~RecordingRequests() { set_requests(m_previous); }

void RecordingRequests::Message(const std::string& text, RequestIcon) {
    log.push_back("message: " + text);
    messages.push_back(text);
}

bool RecordingRequests::YesNo(const std::string& text, RequestIcon) {
    log.push_back("yesno: " + text);
    return take_front(yes_no_answers, true);
}

std::optional<std::string> RecordingRequests::Target(const std::string& proposed) {
    log.push_back("target: " + proposed);
    return take_front<std::optional<std::string>>(target_answers, proposed);
}

std::optional<std::string> RecordingRequests::MacroName(const std::string& reason, const std::string&) {
    log.push_back("macro: " + reason);
    // Without a scripted name the request counts as cancelled, so a loop that keeps asking ends
    // once the queue is used up.
    return take_front<std::optional<std::string>>(macro_name_answers, std::nullopt);
}
