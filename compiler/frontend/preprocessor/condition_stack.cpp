/*
 * Keeps nested conditional states in a fixed heap array; a refused push stores nothing, so popping
 * for it would remove an outer region's state.
 */
#include "compiler/frontend/preprocessor/condition_stack.h"

CConditionStack::CConditionStack() : m_count(0), m_states(new std::uint16_t[MAX_DEPTH + 1]()) {}

CConditionStack::~CConditionStack() { delete[] m_states; }

int CConditionStack::push(std::uint16_t state) {
    if (m_count >= MAX_DEPTH) return 0;
    m_states[m_count++] = state;
    return 1;
}

std::uint16_t CConditionStack::pop_state() {
    if (m_count == 0) return COND_ACTIVE;
    return m_states[--m_count];
}
