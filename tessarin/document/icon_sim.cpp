// What the icons' simulation steps share (each kind's own step is in its
// file): entering a branch, and the passing of the start and end of a
// simulation to nested icons.
#include "tessarin/document/branching_cmd.h"
#include "tessarin/document/document.h"
#include "tessarin/document/flowline.h"
#include "tessarin/document/sim_context.h"

void enter_branch(KVSimContext& engine, KVFlowline& branch) {
    engine.SetPosition(&branch, branch.icons().front().get(), 0);
}

bool KVCommand::OnBranchEnd(KVSimContext&, KVDevice&, CKelvarDoc&) { return true; }

void KVCommand::ResetSimulation() {}

void KVCommand::FinishSimulation() {}

void KVFlowline::ResetSimulation() {
    for (const auto& icon : m_icons) icon->ResetSimulation();
}

void KVFlowline::FinishSimulation() {
    for (const auto& icon : m_icons) icon->FinishSimulation();
}

void KVBranchingCmd::ResetSimulation() {
    for (int i = 0; i < BranchCount(); ++i) Branch(i).ResetSimulation();
}

void KVBranchingCmd::FinishSimulation() {
    for (int i = 0; i < BranchCount(); ++i) Branch(i).FinishSimulation();
}
