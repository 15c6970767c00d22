// Relocatable assembly: the image is linked at address 0 and every word
// laid out is either a number or an address in the program (a label, `$`,
// label plus or minus numbers, a pooled word's address), which the loader
// moves with the program. The offsets of the address words make the
// relocation table of the program file.
#include "tools/sqasm/pass.h"
#include "tools/sqasm/predefined.h"

std::int64_t Pass::relocation_of(const std::string& name) const {
    if (find_predefined_value(name)) return 0;  // the machine's addresses stay where they are
    std::string full = qualify(name);
    auto constant = relocations.find(full);
    if (constant != relocations.end()) return constant->second;
    if (symbols.count(full)) return 1;
    if (previous_relocations) {
        auto before = previous_relocations->find(full);
        if (before != previous_relocations->end()) return before->second;
    }
    return 1;  // a label further on (or an unknown name, reported as such)
}

bool Pass::relocatable(std::int64_t relocation) {
    if (relocation == 0 || relocation == 1) return true;
    std::string message = "value cannot be relocated: neither a number nor an address in the program";
    if (relocation != mixed_relocation)
        message += " (it counts the load address " + std::to_string(relocation) + " times)";
    error(message);
    return false;
}

bool Pass::number_expected(const std::string& directive) {
    if (!options.relocatable || last_relocation == 0) return true;
    error("'" + directive + "' needs a number in a relocatable program, not a value that moves with the program");
    return false;
}

void Pass::relocate_word(std::int64_t relocation) {
    if (relocatable(relocation) && relocation == 1) relocated.push_back(here);
}
