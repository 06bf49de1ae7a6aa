#pragma once
// A small host for running script classes outside a level, for tests, fuzz targets and benchmarks:
// an in-memory archive installed as the class reader's loader, the script machine started, script
// objects made from classes (instance memory, threads in their initial states with their entry code
// run), and a bif table whose rows call host functions. One host at a time; it ends the machine and
// frees what it made when destroyed. Main thread.

#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsutil.h"
#include "tools/script/bif_writer.h"
#include "tools/script/memory_archive.h"

#include <map>
#include <string>
#include <vector>

namespace tools::script {

class ScriptHost {
public:
    // `nodes`: message nodes and registrations (g_iBSMessageRegistrationListSize).
    explicit ScriptHost(int nodes = 4000);
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    MemoryArchive archive;

    // Writes the class into the archive and reads it (its base classes must be in the archive).
    BSClass_struct* load(const ClassModel& model);
    // A script object of a loaded class; its threads are created (entry code runs) before it returns.
    // Its global words are registered as a writable script region. Null when the class is refused.
    BSObject* create(const std::string& className, TriggerObject* trigger = nullptr);
    void destroy(BSObject* object);

    static BSMachineThread_struct* thread(const BSObject* object, int machine);
    static s32* globals(const BSObject* object, int machine);

    // Installs the rows of `table` as the level's bif rows, each bound to the function of its name
    // (rows without one get no function).
    void bind(const BifTable& table, const std::map<std::string, BSBuiltInFunction>& functions);

private:
    std::vector<BSObject*> m_objects;
    std::vector<BuiltInFunctionStruct> m_rows;
    int m_savedNodes;
    s32 m_nextId = 0;
};

} // namespace tools::script
