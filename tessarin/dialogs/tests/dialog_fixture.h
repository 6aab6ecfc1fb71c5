// What the dialog tests share: an offscreen application, a new flowchart on a
// chosen chip with its requests recorded, nested dialogs answered by scripts,
// and a picture of every dialog saved in the build folder for a person to see.
#pragma once

#include "tessarin/dialogs/dialog_support.h"
#include "tessarin/document/document.h"
#include "tessarin/document/requests.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace dialog_test {

inline void ensure_application() {
    static int argc = 1;
    static char name[] = "tessarin_dialogs_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        new QApplication(argc, argv);
    }
}

// Saves what the dialog looks like as <build>/dialog_pictures/<name>.png.
inline void save_picture(QWidget& dialog, const std::string& name) {
    const QString folder = QString::fromStdString(std::string(ZEK_BIN_DIR) + "/../dialog_pictures");
    QDir().mkpath(folder);
    dialog.adjustSize();
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(folder + "/" + QString::fromStdString(name) + ".png")) << name;
    dialog.hide();
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_application();
        m_saved_hooks = dialog_hooks();
        dialog_hooks().run = [this](QDialog& dialog) {
            if (nested.empty()) {
                ADD_FAILURE() << "a dialog opened that the test did not expect: " << dialog.windowTitle().toStdString();
                return static_cast<int>(QDialog::Rejected);
            }
            auto script = std::move(nested.front());
            nested.pop_front();
            dialog.show();
            const int answer = script(dialog);
            dialog.hide();
            return answer;
        };
    }
    void TearDown() override {
        dialog_hooks() = m_saved_hooks;
        EXPECT_TRUE(nested.empty()) << "a scripted dialog never opened";
    }

    // A new flowchart on the chip (the target question answered with it).
    std::unique_ptr<CKelvarDoc> new_document(const std::string& chip = "16F84") {
        auto document = std::make_unique<CKelvarDoc>(ZEK_BIN_DIR);
        requests.target_answers.push_back(chip);
        EXPECT_TRUE(document->OnNewDocument()) << chip;
        requests.log.clear();
        requests.messages.clear();
        return document;
    }

    // The messages given since the last call.
    std::vector<std::string> take_messages() {
        std::vector<std::string> messages;
        messages.swap(requests.messages);
        requests.log.clear();
        return messages;
    }

    RecordingRequests requests;
    // The scripts that answer nested dialogs, in the order they open.
    std::deque<std::function<int(QDialog&)>> nested;

private:
    DialogHooks m_saved_hooks;
};

}  // namespace dialog_test
