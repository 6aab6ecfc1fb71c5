#include "widgets/page_opening.h"

#include "platform/desktop.h"
#include "platform/file.h"
#include "platform/ui.h"

#include <QObject>

#include <memory>
#include <mutex>
#include <utility>

namespace widgets {

namespace {

// The link between the thread that watches the opener and the owner: the
// watcher reaches the owner's thread only while the relay, a child of the
// owner, still exists.
struct RelayLink {
    std::mutex mutex;
    QObject* relay = nullptr;
};

class Relay : public QObject {
public:
    Relay(QObject& owner, std::shared_ptr<RelayLink> link) : QObject(&owner), m_link(std::move(link)) {
        setObjectName(PAGE_OPENING);
        m_link->relay = this;
    }
    ~Relay() override {
        std::lock_guard lock(m_link->mutex);
        m_link->relay = nullptr;
    }

private:
    std::shared_ptr<RelayLink> m_link;
};

}  // namespace

void open_page(const std::string& page, QObject& owner, std::function<void(const std::string& problem)> failed,
               std::function<void()> opened) {
    auto link = std::make_shared<RelayLink>();
    auto* relay = new Relay(owner, link);
    auto report = [link, failed, opened](const std::string& problem) {
        std::lock_guard lock(link->mutex);
        if (!link->relay) return;
        QObject* to = link->relay;
        QMetaObject::invokeMethod(
            to,
            [to, problem, failed, opened] {
                // Done: the owner no longer has it, whatever the callbacks do.
                to->setParent(nullptr);
                to->deleteLater();
                if (!problem.empty()) {
                    if (failed) failed(problem);
                } else if (opened) {
                    opened();
                }
            },
            Qt::QueuedConnection);
    };
    std::string problem;
    if (!platform::open_with_desktop(page, problem, report)) {
        delete relay;
        if (failed) failed(problem);
    }
}

void open_help_page(const std::string& address, QObject& owner) {
    const std::string page = platform::local_file_of(address);
    if (!page.empty() && !platform::file_exists(page)) {
        platform::message_box("Can't find help file \"" + page + "\"", "Help error", platform::MessageIcon::Stop);
        return;
    }
    // The page is there; when nothing shows it, the message names the real cause.
    open_page(address, owner, [address](const std::string& problem) {
        platform::message_box("Can't show the help file \"" + address + "\": " + problem, "Help error",
                              platform::MessageIcon::Stop);
    });
}

}  // namespace widgets
