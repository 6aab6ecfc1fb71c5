// The small tool windows that accompany a simulation: the PIC window with the
// target chip and its pin states, the call stack, the variables with their
// values and the analogue inputs with one bar per ADC channel. The frame
// owns them, shows and hides them, and relays the simulation's screen updates
// to them.
#pragma once

#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class CKelvarDoc;
class KVAnalogueChannels;
class QLabel;
class QProgressBar;
class QTreeWidget;
class VarManager;

class PicWindow : public QWidget {
public:
    PicWindow(CKelvarDoc& document, QWidget* owner = nullptr);
    CKelvarDoc& GetDocument() const { return m_document; }
    // Takes the size of the target chip's drawing (after a change of chip).
    void fit_to_chip();
    // The pins' states changed.
    void RedrawPins();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CKelvarDoc& m_document;
};

// A tool window over one list whose rows are hidden, not removed, while the
// simulation runs free.
class SimListWindow : public QWidget {
public:
    QTreeWidget* List() const { return m_list; }
    bool is_available() const { return m_available; }
    void SetAvailable(bool available);

protected:
    SimListWindow(std::string caption, std::string unavailable_caption, const QStringList& columns, QWidget* owner);
    void resizeEvent(QResizeEvent* event) override;

private:
    std::string m_caption;
    std::string m_unavailable_caption;
    QTreeWidget* m_list;
    bool m_available = true;
};

class CallStackWindow : public SimListWindow {
public:
    // show_macro brings a macro's view forward (opening it when needed).
    explicit CallStackWindow(std::function<void(const std::string&)> show_macro, QWidget* owner = nullptr);
    // The current macro first, then the callers, most recent first.
    void Fill(const std::vector<std::string>& names);

private:
    std::function<void(const std::string&)> m_show_macro;
};

class VariablesWindow : public SimListWindow {
public:
    // The rows the window shows when it opens.
    static constexpr int VISIBLE_ROWS = 10;
    explicit VariablesWindow(QWidget* owner = nullptr);
    // One row per variable in byte order of the names, then the values.
    void SetVariables(const VarManager* variables);
    // The values of the rows, each shown unsigned; unchanged texts are left.
    void RefreshValues();

private:
    const VarManager* m_variables = nullptr;
};

class AnalogueWindow : public QWidget {
public:
    // Where the first row's label and bar lie; each further row is two bar
    // heights lower.
    static constexpr QRect LABEL_RECT{15, 16, 45, 16};
    static constexpr QRect BAR_RECT{60, 16, 248, 16};

    explicit AnalogueWindow(QWidget* owner = nullptr);
    // Rows for the channels when show is true; none when it is false.
    void Setup(int channels, bool show);
    // Each channel in use shows its value, truncated; the other bars stay.
    void UpdateValues(const KVAnalogueChannels& channels);

    int row_count() const { return static_cast<int>(m_bars.size()); }
    QLabel* row_label(int row) const { return m_labels[static_cast<std::size_t>(row)]; }
    QProgressBar* row_bar(int row) const { return m_bars[static_cast<std::size_t>(row)]; }

private:
    std::vector<QLabel*> m_labels;
    std::vector<QProgressBar*> m_bars;
};
