// The state of the open #ifdef / #ifndef regions of one source (its included
// texts share it).
#pragma once

#include <cstdint>

// The state of one open region.
inline constexpr std::uint16_t COND_INACTIVE = 0;      // a false branch; #else makes it active
inline constexpr std::uint16_t COND_ACTIVE = 1;        // its tokens are kept
inline constexpr std::uint16_t COND_SKIPPED = 0xFFFF;  // inside an inactive region; #else changes nothing

class CConditionStack {
public:
    // Open regions held at most.
    static constexpr int MAX_DEPTH = 63;

    CConditionStack();
    ~CConditionStack();
    CConditionStack(const CConditionStack&) = delete;
    CConditionStack& operator=(const CConditionStack&) = delete;

    // Push one state: 1, or 0 (nothing stored) when MAX_DEPTH states are held.
    int push_active() { return push(COND_ACTIVE); }
    int push_inactive() { return push(COND_INACTIVE); }
    int push_skipped() { return push(COND_SKIPPED); }
    // Removes and gives the top state; COND_ACTIVE, unchanged, when empty.
    std::uint16_t pop_state();
    // The top state; COND_ACTIVE when empty.
    std::uint16_t top_state() const { return m_count == 0 ? COND_ACTIVE : m_states[m_count - 1]; }
    std::int16_t depth() const { return m_count; }

private:
    int push(std::uint16_t state);

    std::int16_t m_count;
    std::uint16_t* m_states;  // MAX_DEPTH + 1 entries
};
