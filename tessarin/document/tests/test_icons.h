// Small icons for the flowline's tests and benchmarks: a plain icon that may
// define or jump to a connection-point letter, and a box that holds one branch
// below its body (the way decisions and loops hold theirs).
#pragma once

#include "tessarin/document/archive.h"
#include "tessarin/document/command.h"
#include "tessarin/document/flowline.h"

#include <memory>
#include <string>

class TestIcon : public KVCommand {
public:
    TestIcon() : KVCommand("Test") {}
    explicit TestIcon(std::string label, int defines = -1, int jumps = -1)
        : KVCommand(std::move(label)), m_defines(defines), m_jumps(jumps) {}

    const char* get_class_name() const override { return "TestIcon"; }
    void Serialize(Archive& ar) override {
        KVCommand::Serialize(ar);
        ar.exchange(m_defines);
        ar.exchange(m_jumps);
        if (m_defines < -1 || m_defines >= CONNECTION_LETTERS || m_jumps < -1 || m_jumps >= CONNECTION_LETTERS) {
            ar.fail("a connection letter out of range");
        }
    }
    KVCommand* HitTest(std::int32_t, std::int32_t) override { return this; }
    void CountDefinitions(ConnectionCounts& counts) const override {
        if (m_defines >= 0) {
            ++counts[static_cast<std::size_t>(m_defines)];
        }
    }
    bool JumpsTo(int letter) const override { return m_jumps == letter; }
    bool FindConnectionDefinition(int letter, KVCommand*& icon) override {
        if (m_defines != letter) {
            return false;
        }
        icon = this;
        return true;
    }
    bool CanDelete(bool, const KVFlowline&) override { return !refuse_delete; }
    // A definition refuses to arrive where its letter is defined already.
    bool CanPaste(const KVFlowline& edited) override {
        KVCommand* existing = nullptr;
        return m_defines < 0 || !const_cast<KVFlowline&>(edited).FindConnectionDefinition(m_defines, existing);
    }
    int defines() const { return m_defines; }
    // A comment line with the label and the macro.
    void GenerateCode(const KVDevice&, std::string& out, const std::string& macro, int level) const override {
        out += IndentLines("// " + GetLabel() + " in " + macro + "\n", level);
    }
    // Never simulated: a step that does nothing.
    std::int64_t Simulate(KVSimContext&, KVDevice&, CKelvarDoc&) override { return 0; }

    bool refuse_delete = false;

private:
    std::int32_t m_defines = -1;
    std::int32_t m_jumps = -1;
};

class TestBox : public KVCommand {
public:
    // The branch's origin, relative to the box's origin.
    static constexpr KVPoint BRANCH_ORIGIN{IN_POINT.x, -CELL_HEIGHT};

    TestBox() : KVCommand("Box"), m_branch(std::make_unique<KVFlowline>()) { m_branch->set_owner(this); }
    explicit TestBox(std::string_view macro) : TestBox() { m_branch->InitBranch(macro); }

    const char* get_class_name() const override { return "TestBox"; }
    void Serialize(Archive& ar) override {
        KVCommand::Serialize(ar);
        m_branch->Serialize(ar);
        m_branch->set_owner(this);
    }
    KVFlowline& branch() { return *m_branch; }
    // Never compiled nor simulated: no C, and a step that does nothing.
    void GenerateCode(const KVDevice&, std::string&, const std::string&, int) const override {}
    std::int64_t Simulate(KVSimContext&, KVDevice&, CKelvarDoc&) override { return 0; }

    KVRect GetCellRect() const override { return {0, 0, CELL_WIDTH, CELL_HEIGHT + m_branch->GetExtent().bottom}; }
    void place_at(std::int32_t x, std::int32_t y) override {
        KVCommand::place_at(x, y);
        m_branch->place(x + BRANCH_ORIGIN.x, y + BRANCH_ORIGIN.y);
    }
    KVCommand* HitTest(std::int32_t x, std::int32_t y) override {
        if (y > BRANCH_ORIGIN.y) {
            return this;
        }
        KVCommand* nested = m_branch->IconAt(x - BRANCH_ORIGIN.x, y - BRANCH_ORIGIN.y);
        return nested != nullptr ? nested : this;
    }
    KVCommand* FindNestedInsertPoint(std::int32_t x, std::int32_t y) override {
        return y > BRANCH_ORIGIN.y ? nullptr : m_branch->FindInsertPoint(x - BRANCH_ORIGIN.x, y - BRANCH_ORIGIN.y);
    }
    bool InsertNested(std::unique_ptr<KVCommand>& icon, std::int32_t x, std::int32_t y) override {
        return y <= BRANCH_ORIGIN.y && m_branch->InsertIconAt(icon, x - BRANCH_ORIGIN.x, y - BRANCH_ORIGIN.y);
    }
    void CollectInRect(IconList& list, const KVRect& rect) override {
        KVCommand::CollectInRect(list, rect);
        m_branch->CollectInRect(list, rect);
    }
    bool RemoveNested(KVCommand* icon) override { return m_branch->RemoveIcon(icon); }
    std::unique_ptr<KVCommand> detach_nested(KVCommand* icon) override { return m_branch->detach_icon(icon); }
    void CollectSelected(IconList& list) override { m_branch->CollectSelected(list); }
    bool ContainsIcon(const KVCommand* icon) const override { return m_branch->ContainsIcon(icon); }
    KVFlowline* FindOwnerFlowline(const KVCommand* icon) override { return m_branch->FindOwnerFlowline(icon); }
    void ClearBreakpoints() override {
        KVCommand::ClearBreakpoints();
        m_branch->ClearBreakpoints();
    }
    bool CanDelete(bool, const KVFlowline& edited) override { return m_branch->CanDeleteAll(false, &edited); }
    void CountDefinitions(ConnectionCounts& counts) const override { m_branch->CountDefinitions(counts); }
    bool JumpsTo(int letter) const override { return m_branch->JumpsTo(letter); }
    bool FindConnectionDefinition(int letter, KVCommand*& icon) override {
        return m_branch->FindConnectionDefinition(letter, icon);
    }

private:
    std::unique_ptr<KVFlowline> m_branch;
};

// Makes the test icons known to the archive (their names differ from every
// model class, so registering them changes nothing else).
inline void register_test_icon_classes() {
    model_classes().Register("TestIcon", [] { return std::make_unique<TestIcon>(); });
    model_classes().Register("TestBox", [] { return std::make_unique<TestBox>(); });
}
