// The walk over the paths of a program that the page and bank proofs share.
// Each instruction gets the meet of the states that every path brings to it;
// an instruction whose state changed is stepped again, until none changes.
// A proof gives the state, its meet (a functor: the state that holds on both
// paths) and the step that hands an instruction's state on to the
// instructions that may run next, calling `reach` for each. The meet must
// only ever lose knowledge, so the walk ends, and the states found do not
// depend on the order in which instructions are stepped.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

template <class State, class Meet>
class CPathWalk {
public:
    // Every one of the instructions unreached.
    void start(std::size_t instructions) {
        m_in.assign(instructions, std::nullopt);
        m_work.clear();
    }

    // A path brings the state to the instruction; past the end it is lost.
    void reach(std::size_t index, const State& state) {
        if (index >= m_in.size()) return;
        std::optional<State>& in = m_in[index];
        const State met = in ? Meet{}(*in, state) : state;
        if (in && *in == met) return;
        in = met;
        m_work.push_back(index);
    }

    // Steps each instruction whose state changed: step(index, state).
    template <class Step>
    void run(Step&& step) {
        while (!m_work.empty()) {
            const std::size_t index = m_work.back();
            m_work.pop_back();
            const State state = *m_in[index];
            step(index, state);
        }
    }

    // The state the instruction runs with; none when no path reaches it.
    const std::optional<State>& in(std::size_t index) const { return m_in[index]; }

private:
    std::vector<std::optional<State>> m_in;
    std::vector<std::size_t> m_work;
};
