// What the flowchart model asks of its user: messages, yes/no questions, the
// target chip and a macro name. The model never opens a dialog itself: it asks
// the installed KVRequests, which a program with windows answers with dialogs,
// a console program through platform message boxes, and tests with scripted
// answers that they can inspect afterwards.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

enum class RequestIcon { None, Information, Exclamation, Stop, Question };

class KVRequests {
public:
    virtual ~KVRequests() = default;
    // Shows a message with an OK button.
    virtual void Message(const std::string& text, RequestIcon icon) = 0;
    // True for Yes.
    virtual bool YesNo(const std::string& text, RequestIcon icon) = 0;
    // The target chip dialog, proposing a chip; the chosen name, or none when
    // the user cancelled.
    virtual std::optional<std::string> Target(const std::string& proposed) = 0;
    // Asks for a macro name (a new macro, or a rename after a clash), with the
    // reason shown and a proposed name; none when the user cancelled.
    virtual std::optional<std::string> MacroName(const std::string& reason, const std::string& proposed) = 0;
};

// Messages and questions go to platform message boxes (a console line without
// windows, which answers Yes); the target takes the proposal; a macro name
// cannot be asked for, which cancels (an imported macro whose name is taken
// is not added).
class MessageBoxRequests : public KVRequests {
public:
    void Message(const std::string& text, RequestIcon icon) override;
    bool YesNo(const std::string& text, RequestIcon icon) override;
    std::optional<std::string> Target(const std::string& proposed) override;
    std::optional<std::string> MacroName(const std::string& reason, const std::string& proposed) override;
};

// The requests in force: the installed one, or a MessageBoxRequests.
KVRequests& Requests();
// Installs requests for this process; null restores the message boxes.
void set_requests(KVRequests* requests);

// Scripted answers for tests. Installs itself while it lives. Every request is
// recorded in order ("message: <text>", "yesno: <text>", "target: <proposed>",
// "macro: <reason>"); a question without a scripted answer gets the default
// (yes, the proposed target, no macro name).
class RecordingRequests : public KVRequests {
public:
    RecordingRequests();
    ~RecordingRequests() override;
    RecordingRequests(const RecordingRequests&) = delete;
    RecordingRequests& operator=(const RecordingRequests&) = delete;

    void Message(const std::string& text, RequestIcon icon) override;
    bool YesNo(const std::string& text, RequestIcon icon) override;
    std::optional<std::string> Target(const std::string& proposed) override;
    std::optional<std::string> MacroName(const std::string& reason, const std::string& proposed) override;

    // Scripted answers, used front first.
    std::deque<bool> yes_no_answers;
    std::deque<std::optional<std::string>> target_answers;
    std::deque<std::optional<std::string>> macro_name_answers;

    // Every request in order, and the texts of the messages alone.
    std::vector<std::string> log;
    std::vector<std::string> messages;

private:
    KVRequests* m_previous;
};
