// The About box: the product, its version and two link labels that open the
// product's web pages.
#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QDialog>
#include <QString>
#include <QWidget>

// The pages the About box links to.
inline constexpr const char* ABOUT_LINKS[2] = {"https://zek.example.org/", "https://zek.example.org/support/"};

// A web address shown as a link in blue. A click opens it with the desktop
// and shows it in purple until a one-shot timer turns it blue again.
class CLinkLabel : public QWidget {
public:
    static constexpr QRgb LINK_COLOUR = qRgb(0, 0, 255);
    static constexpr QRgb VISITED_COLOUR = qRgb(128, 0, 255);

    CLinkLabel(const QString& address, QWidget* parent);
    ~CLinkLabel() override;
    QString address() const { return m_address; }
    // How long a clicked link stays purple.
    int visited_ms = 1500;
    // The id of the timer that turns the link blue again; 0 when none runs.
    int timer_id() const { return m_timer.timerId(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QString m_address;
    QColor m_colour{LINK_COLOUR};
    QBasicTimer m_timer;
};

class CAboutDialog : public QDialog {
public:
    explicit CAboutDialog(QWidget* parent = nullptr);
};
