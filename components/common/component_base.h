// The part of every component object that is the same for all five: its
// class id, its host site (redraw and resize requests, background colour),
// its modified state, and its place in the library's count of live objects.
#pragma once

#include "components/interface/component.h"

#include <cstdint>
#include <utility>

namespace tessarin {

// Stores *out = value and answers S_OK, or E_POINTER without a result pointer.
template <class T, class V>
HRESULT answer(T* out, V&& value) {
    if (!out) return E_POINTER;
    *out = std::forward<V>(value);
    return S_OK;
}

// A pin's connection as stored state gives it: a port's index (0 for A up to
// 25 for Z) and a bit 0-7. Anything else, which only a damaged or foreign file
// holds, reads as not connected (-1), never as a letter past Z.
inline std::int32_t stored_port(std::int32_t port) { return port >= 0 && port < 26 ? port : -1; }
inline std::int32_t stored_bit(std::int32_t bit) { return bit >= 0 && bit <= 7 ? bit : -1; }

class ComponentBase : public ITessarinComponent, public ITessarinControl {
public:
    explicit ComponentBase(const char* class_id);
    ~ComponentBase() override;
    ComponentBase(const ComponentBase&) = delete;
    ComponentBase& operator=(const ComponentBase&) = delete;

    ITessarinControl* Control() override { return this; }
    ClassId get_class_id() const override { return m_class_id; }

    void set_site(IControlSite* site) override { m_site = site; }
    void mouse_down(int, std::int32_t, std::int32_t) override {}
    void mouse_up(int, std::int32_t, std::int32_t) override {}
    HRESULT key_pressed(int, bool) override { return S_FALSE; }
    HRESULT init_new() override { return S_OK; }

    // What all five answer alike: no analogue pins, no claimed interrupts
    // (an array of 32-bit numbers without elements), the target's settings
    // accepted and not kept, and by default no keys.
    HRESULT get_IsAnalogue(std::int32_t* pVal) override { return answer(pVal, 0); }
    HRESULT get_HasExclusiveInts(std::int32_t* pVal) override { return answer(pVal, 0); }
    HRESULT get_ExclusiveInterrupts(Variant* pVal) override { return answer(pVal, Variant::longs({})); }
    HRESULT put_ClockSpeed(std::int32_t) override { return S_OK; }
    HRESULT put_PICAnalogueBits(std::int32_t) override { return S_OK; }
    HRESULT put_ADCCaptureCode(const std::string&) override { return S_OK; }
    HRESULT put_ADCReadHighCode(const std::string&) override { return S_OK; }
    HRESULT put_ADCReadLowCode(const std::string&) override { return S_OK; }
    HRESULT put_TargetController(const std::string&) override { return S_OK; }
    HRESULT get_SupportsKeys(std::int32_t* pVal) override { return answer(pVal, 0); }
    HRESULT KeyDown(std::int32_t) override { return S_OK; }
    HRESULT KeyUp(std::int32_t) override { return S_OK; }
    HRESULT Refresh() override {
        redraw();
        return S_OK;
    }
    HRESULT IsDirty() override { return m_modified ? S_OK : S_FALSE; }

protected:
    // Asks the host to draw the control again.
    void redraw() const {
        if (m_site) m_site->Invalidate();
    }
    void extent_changed() const {
        if (m_site) m_site->extent_changed();
    }
    // The host's background colour, 0xRRGGBB; white without a host.
    std::uint32_t background_colour() const { return m_site ? m_site->background_colour() : 0xFFFFFFu; }
    void set_modified(bool modified) { m_modified = modified; }

private:
    ClassId m_class_id;
    IControlSite* m_site = nullptr;
    bool m_modified = false;
};

}  // namespace tessarin
