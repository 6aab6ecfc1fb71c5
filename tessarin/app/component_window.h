// CComponentWnd: the small floating window that shows one attached
// component's control, with the ">" button of its menu. Moving or closing it
// marks the document modified (its place is part of the document).
#pragma once

#include <QWidget>

#include <functional>

class CKelvarDoc;
class KVComponent;
class QPushButton;

namespace tessarin {

class CComponentWnd : public QWidget {
public:
    enum Control { IDC_COMPONENT_MENU = 1181 };

    CComponentWnd(CKelvarDoc& document, KVComponent& component, QWidget* frame);

    KVComponent& GetComponent() const { return m_component; }
    bool WasShown() const { return m_shown_once; }
    // Caption and layout the first time; later the document is marked
    // modified (the window's visibility is stored with it).
    void PrepareToShow(const std::function<void(QWidget&)>& place_top_right);
    // Sizes the window around its control and the button.
    void LayoutComponentWindow();
    QPushButton* MenuButton() const { return m_button; }
    // Placing it while the document loads is no change of the document.
    void SetLoading(bool loading) { m_loading = loading; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QSize ControlSize() const;

    CKelvarDoc& m_document;
    KVComponent& m_component;
    QPushButton* m_button;
    bool m_shown_once = false;
    bool m_loading = false;
};

}  // namespace tessarin
