// Exported macro files (.tsm): one flowline record in the archive encoding,
// nothing before or after it.
#include "tessarin/document/document.h"


#include "platform/file.h"
#include "platform/message_format.h"
#include "tessarin/document/requests.h"
#include "tessarin/document/strings.h"

#include <strings.h>

namespace {

// No macro file comes near this; a larger file is not one.
constexpr std::int64_t MAX_MACRO_FILE_BYTES = 64LL * 1024 * 1024;

}  // namespace

std::vector<std::uint8_t> CKelvarDoc::export_macro_bytes(const KVFlowline& macro) const {
    Archive ar = Archive::for_writing();
    // Serialize takes a mutable record for both directions; writing leaves it as it is.
    const_cast<KVFlowline&>(macro).Serialize(ar);
    // The bytes hold the bare record, which is what import_macro_bytes reads back; a header added
    // here would have to be read there too.
    return ar.take_bytes();
}

// Looks the macro up before touching the disk, so an unknown name leaves any existing file at the
// path as it was. Both failures are reported to the user here, and the caller gets only false.
bool CKelvarDoc::export_macro(std::string_view name, const std::string& path) {
    KVFlowline* macro = FindMacro(name);
    if (!macro) {
        Requests().Message("There is no macro " + std::string(name) + " to export.", RequestIcon::Stop);
        return false;
    }
    std::vector<std::uint8_t> bytes = export_macro_bytes(*macro);
    if (!platform::write_whole_file(path, std::string(bytes.begin(), bytes.end()))) {
        Requests().Message("Unable to write the file " + path + ".", RequestIcon::Stop);
        return false;
    }
    return true;
}

// Returns the reason for refusal, or an empty string when the name can be used; import_macro_bytes
// loops on that. The form is tested first: "12" is a number and 'A' in quotes a character, so both
// are refused, while "a1" goes on to the clash test.
std::string CKelvarDoc::check_new_macro_name(const std::string& name) const {
    if (classify_operand(name) != OperandForm::Name)
        return platform::format_message(tessarin_string(IDS_BAD_MACRO_NAME), {LONGEST_VARIABLE_NAME});
    if (MacroExists(name) || ::strcasecmp(name.c_str(), tessarin_string(IDS_MAIN_MACRO)) == 0)
        return platform::format_message(tessarin_string(IDS_MACRO_NAME_EXISTS), {name});
    return {};
}

// Reads into a macro of its own and hands it to m_macros only at the end, so a bad record or a
// cancelled dialog leaves the document unchanged.
bool CKelvarDoc::import_macro_bytes(const std::vector<std::uint8_t>& bytes) {
    auto macro = std::make_unique<KVFlowline>();
    try {
        Archive ar = Archive::for_reading(bytes);
        macro->Serialize(ar);
        if (!ar.at_end()) ar.fail("bytes follow the macro's record");
    } catch (const ArchiveError&) {
        Requests().Message(tessarin_string(IDS_BAD_MACRO_FILE), RequestIcon::Stop);
        return false;
    }
    if (FindMacro(macro->GetName())) {
        std::string reason = platform::format_message(tessarin_string(IDS_MACRO_NAME_EXISTS), {macro->GetName()});
        Requests().Message(reason, RequestIcon::Exclamation);
        // The new-macro dialog: it keeps asking until the name is acceptable
        // or the user cancels.
        for (;;) {
            std::optional<std::string> name = Requests().MacroName(reason, macro->GetName());
            // Cancelling drops the macro just read. MessageBoxRequests answers this way every
            // time, which is what ends the loop when there is no dialog.
            if (!name) return false;
            reason = check_new_macro_name(*name);
            if (reason.empty()) {
                macro->SetName(*name);
                // Branches carry the name of the macro they belong to, so they have to follow the
                // new name.
                macro->rename_branches(*name);
                break;
            }
            Requests().Message(reason, RequestIcon::Exclamation);
        }
    }
    m_macros.push_back(std::move(macro));
    // Runs after the macro has joined m_macros, so that its component calls can be resolved along
    // with the others.
    ResolveComponentCalls();
    SetModifiedFlag(true);
    return true;
}

bool CKelvarDoc::import_macro(const std::string& path) {
    std::string bytes;
    if (platform::read_regular_file(path, bytes, MAX_MACRO_FILE_BYTES) != platform::ReadResult::Ok) {
        Requests().Message("Unable to read the file " + path + ".", RequestIcon::Stop);
        return false;
    }
    return import_macro_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}
