// The small tool windows that serve the simulator, kept by the main frame:
// the PIC window (the target chip's drawing), Variables, Call Stack and
// Analogue. Each remembers its placement under its own key.
#pragma once

#include "tessarin/app/saved_placement.h"

#include <QWidget>

#include <string>
#include <vector>

class CKelvarDoc;
class QListWidget;

namespace tessarin {

// A tool window owned by the frame that remembers its placement.
class SimulationWindow : public QWidget {
public:
    SimulationWindow(const std::string& placement_key, const std::string& caption, QWidget* frame);
    CSavedPlacement& Placement() { return m_placement; }

private:
    CSavedPlacement m_placement;
};

// The target chip, sized to its drawing.
class PicWindow : public SimulationWindow {
public:
    PicWindow(CKelvarDoc& document, QWidget* frame);
    CKelvarDoc& GetDocument() const { return m_document; }
    void RedrawPins();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CKelvarDoc& m_document;
};

// The chain of macro calls of the simulated program.
class CallStackWindow : public SimulationWindow {
public:
    explicit CallStackWindow(QWidget* frame);
    // The current macro first, then the callers' frames.
    void Fill(const std::vector<std::string>& frames, const std::string& current);
    void SetAvailable(bool available);
    QListWidget* List() const { return m_list; }

private:
    QListWidget* m_list;
};

}  // namespace tessarin
