#pragma once
// Sample script classes and broken variants of them, for the class reader's tests and fuzz seeds.
//
// The samples are a chain three deep: "Soldier" (no base class, two machines, strings), "Guard"
// (base "Soldier": inherited, absent and own states, an empty code block, handlers that run the
// base class's code) and "Sentry" (base "Guard": code of all three levels).
//
// Every field the reader checks has a broken variant: a set of archive files (and aliases, for
// overlapping entries) in which exactly that field is wrong, the class to request, the valid classes
// to read first, and a piece of the refusal message the reader must print.

#include "tools/script/class_writer.h"
#include "tools/script/memory_archive.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools::script {

struct SampleClasses {
    ClassModel base;       // "Soldier"
    ClassModel derived;    // "Guard"
    ClassModel grandchild; // "Sentry"
};
SampleClasses sample_classes();

// The address of a label of machine `machine` of a class (at the machine's level), and a reference
// to it for a class that inherits that code.
uint32_t label_address(const ClassModel& c, size_t machine, const std::string& label);
CodeRef code_of(const ClassModel& c, size_t machine, const std::string& label);
// A machine of one own root state whose entry code is a single BREAK.
Machine one_state_machine(uint8_t level, uint16_t globals = 0);

struct BrokenCase {
    std::string what;
    std::string request;              // the class asked for
    std::vector<std::string> preload; // valid classes read before (their images are prepared)
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    struct Alias {
        std::string name, of;
        uint32_t offset, size;
    };
    std::vector<Alias> aliases;
    std::string message; // part of the refusal message
};
std::vector<BrokenCase> broken_cases();

// Puts the case's files and aliases into the archive.
void put_case(MemoryArchive& archive, const BrokenCase& c);

} // namespace tools::script
