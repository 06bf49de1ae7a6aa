// The script host of tests, fuzz targets and benchmarks.
#include "tools/script/script_host.h"

#include "source/ai_script/bsfile.h"
#include "source/system/pvx_alloc.h"

#include <algorithm>
#include <stdexcept>

namespace tools::script {

ScriptHost::ScriptHost(int nodes) : m_savedNodes(g_iBSMessageRegistrationListSize) {
    g_iBSMessageRegistrationListSize = nodes;
    archive.install();
    BSInitMessage();
    BSInitMachine();
}

ScriptHost::~ScriptHost() {
    while (!m_objects.empty())
        destroy(m_objects.back());
    g_pBuiltInFunctions = nullptr;
    g_pNumBuiltInFunctions = 0;
    BSEndMachine();
    BSUtilShutdownScriptingSystem();
    BSClearScriptRegions();
    archive.uninstall();
    BSFileForgetImages();
    g_iBSMessageRegistrationListSize = m_savedNodes;
    BSInitMessage();
}

BSClass_struct* ScriptHost::load(const ClassModel& model) {
    archive.put_class(model);
    BSClass_struct* cls = nullptr;
    BSFileGetClass(model.name.c_str(), &cls);
    return cls;
}

BSMachineThread_struct* ScriptHost::thread(const BSObject* object, int machine) {
    return BSGetThreadByIndex(machine, object);
}

s32* ScriptHost::globals(const BSObject* object, int machine) {
    return thread(object, machine)->m_piGlobals;
}

BSObject* ScriptHost::create(const std::string& className, TriggerObject* trigger) {
    BSClass_struct* cls = nullptr;
    BSFileGetClass(className.c_str(), &cls);
    if (!cls) return nullptr;
    BSObject* object = new BSObject;
    object->m_pClass = cls;
    object->m_pTriggerObject = trigger;
    object->m_iUniqueID = m_nextId++;
    u32 size = cls->m_uInstanceSize;
    object->m_pInstanceMemory =
        static_cast<u8*>(Pvx_alloc("script instance", size ? static_cast<int>(size) : 4, 0));
    if (!object->m_pInstanceMemory) throw std::runtime_error("out of engine memory for a script object");
    m_objects.push_back(object);

    u32 machines = cls->m_nMachines;
    u32 threads = BS_THREAD_RECORD_SIZE * machines;
    if (size > threads)
        BSRegisterScriptRegion(object->m_pInstanceMemory + threads, size - threads, true, "instance data");
    s32* globals = reinterpret_cast<s32*>(object->m_pInstanceMemory + threads);
    for (u32 i = 0; i < machines; i++) {
        BSCode_struct* machine = &cls->m_pCode.get()[i];
        BSCreateThread(object, machine, thread(object, static_cast<int>(i)), globals);
        globals += machine->m_nGlobals;
    }
    return object;
}

void ScriptHost::destroy(BSObject* object) {
    auto it = std::find(m_objects.begin(), m_objects.end(), object);
    if (it == m_objects.end()) return;
    m_objects.erase(it);
    for (u32 i = 0; i < object->m_pClass->m_nMachines; i++)
        BSDestroyThread(thread(object, static_cast<int>(i)));
    BSUnregisterScriptRegion(object->m_pInstanceMemory +
                             BS_THREAD_RECORD_SIZE * object->m_pClass->m_nMachines);
    Pvx_free(object->m_pInstanceMemory);
    delete object;
}

void ScriptHost::bind(const BifTable& table, const std::map<std::string, BSBuiltInFunction>& functions) {
    m_rows.clear();
    for (const BifRow& r : table.rows()) {
        BuiltInFunctionStruct row{};
        row.m_uCRC = bif_name_crc(r.name);
        row.m_iPop = r.pop;
        row.m_iArgs = r.args;
        auto f = functions.find(r.name);
        if (f != functions.end()) row.SetFunction(f->second);
        m_rows.push_back(row);
    }
    g_pBuiltInFunctions = m_rows.empty() ? nullptr : m_rows.data();
    g_pNumBuiltInFunctions = static_cast<int>(m_rows.size());
}

} // namespace tools::script
