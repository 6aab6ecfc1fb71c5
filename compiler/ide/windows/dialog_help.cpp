/*
 * An event filter on the application object sees each key press before the receiving widget does.
 * On F1 it climbs from that widget through its parents, looking for a topic or section kept as a
 * dynamic property, and opens the help page at the anchor found. Setting those properties is all a
 * control or dialog has to do to take part; where none is met, the key goes on as usual.
 */
#include "compiler/ide/windows/dialog_help.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QUrl>
#include <QWidget>

#include "compiler/ide/settings/settings_file.h"
#include "compiler/ide/settings/tool_commands.h"
#include "widgets/page_opening.h"

namespace {

const char TOPIC_PROPERTY[] = "help_topic";
const char SECTION_PROPERTY[] = "help_section";

// The anchor F1 in the widget opens: the first entry of a control or
// section of a window met from the widget up to its window; empty for none.
std::string anchor_of(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget()) {
        if (const QVariant topic = widget->property(TOPIC_PROPERTY); topic.isValid())
            return "topic" + std::to_string(topic.toInt());
        // At each level the topic is looked for first, and the nearest widget with an entry wins;
        // topic 12 gives "topic12".
        if (const QVariant section = widget->property(SECTION_PROPERTY); section.isValid())
            return section.toString().toStdString();
        // A dialog's parent widget is its owner window, so without this stop a dialog with no
        // section would borrow its owner's.
        if (widget->isWindow()) break;
    }
    return {};
}

class CDialogHelp : public QObject {
public:
    CDialogHelp(std::function<std::string()> program_folder, QObject* owner)
        : QObject(owner), m_program_folder(std::move(program_folder)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1 ||
            !watched->isWidgetType())
            return false;
        // The cast relies on the isWidgetType test above: an application filter also gets events
        // of objects that are no widgets.
        const std::string anchor = anchor_of(static_cast<QWidget*>(watched));
        if (anchor.empty()) return false;
        // Told after the dialog has closed, too.
        widgets::open_help_page(help_address(anchor, m_program_folder()), *QCoreApplication::instance());
        return true;
    }

private:
    std::function<std::string()> m_program_folder;
};

}  // namespace

void set_help_topic(QWidget& control, int topic) { control.setProperty(TOPIC_PROPERTY, topic); }

void set_help_section(QWidget& dialog, const char* anchor) { dialog.setProperty(SECTION_PROPERTY, anchor); }

std::string help_address(const std::string& anchor, const std::string& program_folder) {
    // The fragment is set apart from the path, so its '#' is not encoded as part of a file name; a
    // blank in the folder becomes %20.
    QUrl url = QUrl::fromLocalFile(
        QString::fromStdString(help_page_path(read_setting("Zek", "Directory", "", 512), program_folder)));
    url.setFragment(QString::fromStdString(anchor));
    return url.toString(QUrl::FullyEncoded).toStdString();
}

void help_in_dialogs(QObject* owner, std::function<std::string()> program_folder) {
    QCoreApplication::instance()->installEventFilter(new CDialogHelp(std::move(program_folder), owner));
}
