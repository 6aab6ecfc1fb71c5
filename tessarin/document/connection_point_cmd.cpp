/*
 * Makes one class serve as both the label and the goto of a macro, with m_is_definition telling
 * which an icon is. Only the letter index ties a jump to its definition: it names the icon, builds
 * the C label and indexes the definition counts. The delete and paste checks ask the edited
 * flowline about other icons with that letter, while Simulate looks the definition up in the
 * running macro and moves the engine to it.
 */
#include "tessarin/document/connection_point_cmd.h"

#include "tessarin/document/document.h"
#include "tessarin/document/flowline.h"
#include "tessarin/document/icon_kind.h"
#include "tessarin/document/requests.h"
#include "tessarin/document/sim_context.h"
#include "platform/message_format.h"

namespace {

const char* default_label(bool is_definition) { return is_definition ? "Connection Point" : "Goto Connection Point"; }

}  // namespace

KVConPtCmd::KVConPtCmd() : KVConPtCmd(false, 0) {}

KVConPtCmd::KVConPtCmd(bool is_definition, int letter)
    : KVCommand(default_label(is_definition)), m_is_definition(is_definition), m_letter(letter) {}

void KVConPtCmd::Serialize(Archive& ar) {
    KVCommand::Serialize(ar);
    ar.exchange_flag(m_is_definition);
    ar.exchange(m_letter);
    // The letter later indexes the counts array and is added to 'A' with no further check, so a
    // bad index has to stop here.
    if (ar.is_loading() && (m_letter < 0 || m_letter >= CONNECTION_LETTERS)) {
        ar.fail("connection point number " + std::to_string(m_letter) + " is not one of the letters A to Z");
    }
}

KVCommand* KVConPtCmd::HitTest(std::int32_t, std::int32_t) { return this; }

std::string KVConPtCmd::GetDisplayText() const { return letter_name(); }

bool KVConPtCmd::CanDelete(bool, const KVFlowline& edited) {
    if (!m_is_definition || !edited.JumpsTo(m_letter)) {
        return true;
    }
    Requests().Message(platform::format_message("Unable to delete connection point %1!s! as it is called one or "
                                                "more times in this flowline. Please removing all calling "
                                                "references before deleting the definition.",
                                                {letter_name()}),
                       RequestIcon::Exclamation);
    return false;
}

bool KVConPtCmd::CanPaste(const KVFlowline& edited) {
    ConnectionCounts counts{};
    // Only a definition fills the counts. For a jump they stay zero, so it can be pasted whether
    // or not its letter is defined.
    if (m_is_definition) {
        edited.CountDefinitions(counts);
    }
    if (counts[static_cast<std::size_t>(m_letter)] == 0) {
        return true;
    }
    Requests().Message(platform::format_message("Unable to paste connection point %1!s!: as a connection point of "
                                                "the same name already exists in the flowchart.",
                                                {letter_name()}),
                       RequestIcon::Exclamation);
    return false;
}

void KVConPtCmd::CountDefinitions(ConnectionCounts& counts) const {
    if (m_is_definition) {
        ++counts[static_cast<std::size_t>(m_letter)];
    }
}

bool KVConPtCmd::JumpsTo(int letter) const { return !m_is_definition && m_letter == letter; }

bool KVConPtCmd::FindConnectionDefinition(int letter, KVCommand*& icon) {
    // On a mismatch icon is left as it was, so Simulate still sees its null pointer when no
    // definition turns up.
    if (!m_is_definition || m_letter != letter) {
        return false;
    }
    icon = this;
    return true;
}

void KVConPtCmd::GenerateCode(const KVDevice&, std::string& out, const std::string& macro, int level) const {
    if (m_is_definition) {
        // The macro's name is part of the label, so two macros can use the same letter. With macro
        // MAIN and letter 2 the label is TSC_MAIN_C, and the goto below must build exactly the
        // same text.
        out += Indent(level - 1) + "TSC_" + macro + "_" + letter_name() + ":\n";
    } else {
        out += Indent(level) + "goto TSC_" + macro + "_" + letter_name() + ";\n";
    }
}

std::int64_t KVConPtCmd::Simulate(KVSimContext& engine, KVDevice&, CKelvarDoc& document) {
    if (m_is_definition) return 0;
    KVFlowline* macro = document.FindMacro(engine.get_macro_name());
    KVCommand* definition = nullptr;
    // The document refuses to simulate a jump without its definition; a
    // jump that still finds none stays where it is.
    if (macro == nullptr || !macro->FindConnectionDefinition(m_letter, definition)) return 2;
    int position = -1;
    // The engine needs the flowline that directly holds the definition and its index there, which
    // need not be the macro's own flowline.
    if (KVFlowline* holder = engine.holder_of(definition, position)) engine.SetPosition(holder, definition, position);
    return 2;
}

IconKind connection_point_kind() {
    // The flowline refuses a definition itself (with its message) when no
    // letter is free.
    const auto definition = [](KVFlowline& flowline) -> std::unique_ptr<KVCommand> {
        const int letter = flowline.FreeConnectionId();
        if (letter < 0) return nullptr;
        return std::make_unique<KVConPtCmd>(true, letter);
    };
    const auto jump = [](KVFlowline& flowline) {
        // A new jump aims at the letter defined last; with none defined (a negative result) it
        // falls back to A.
        const int letter = flowline.LastDefinedConnectionId();
        return std::make_unique<KVConPtCmd>(false, letter < 0 ? 0 : letter);
    };
    return kind_of<KVConPtCmd>(
        {{ID_INSERT_CONNECTION_DEFINITION, "Declare Connection Point\nConnection Point", definition},
         {ID_INSERT_CONNECTION_JUMP, "Jump to Connection Point\nConnection Point", jump}});
}
