// The script host of tests, fuzz targets and benchmarks.
#include "tools/script/script_host.h"

#include "source/ai_script/bsfile.h"

namespace tools::script {

namespace {

// Runs script classes outside a level by starting the scripting system over an in-memory archive
// and binding a table of built-in rows to functions. Loading a class writes its files to the
// archive, rebuilds the engine's row array from `bifs` and only then asks the reader for the
// class. When script code calls a recording row, a static function reads the arguments from the
// script stack and appends them to `deliveries`. Those functions get no host pointer, so they
// reach the host through `s_host`.
ScriptHost* s_host = nullptr; // the one host whose recording row is bound

} // namespace

// Hashes each registered name and compares it with `crc`. Names registered with a null function
// are skipped, so they look the same as unknown ones.
BSBuiltInFunction ScriptHost::lookup(u32 crc) {
    if (!s_host) return nullptr;
    for (const auto& [name, function] : s_host->m_functions)
        if (function && bif_name_crc(name) == crc) return function;
    return nullptr;
}

ScriptHost::ScriptHost(int nodes) : m_savedNodes(g_iBSMessageRegistrationListSizeOverride) {
    s_host = this;
    BSBifSetHostLookup(lookup);
    // The node count and the archive's loader are in place before the scripting system starts. The
    // previous count was saved in the initializer list for the destructor to put back.
    g_iBSMessageRegistrationListSizeOverride = nodes;
    archive.install();
    BSUtilInitScriptingSystem(false);
    // The recording rows go into the table before any class can add its own, which gives them
    // indices 0 and 1.
    bifs.row(kRecordBuiltIn, kRecordPop, kRecordArgs);
    bifs.row(kRecordMessageBuiltIn, kRecordMessagePop, kRecordMessageArgs);
    m_functions[kRecordBuiltIn] = record;
    m_functions[kRecordMessageBuiltIn] = record_message;
    rebind();
}

ScriptHost::~ScriptHost() {
    BSUtilShutdownScriptingSystem();
    // The engine's pointer refers to the storage of `m_rows`, which dies with the host.
    g_pBuiltInFunctions = nullptr;
    g_pNumBuiltInFunctions = 0;
    BSClearScriptRegions();
    archive.uninstall();
    BSFileForgetImages();
    g_iBSMessageRegistrationListSizeOverride = m_savedNodes;
    if (s_host == this) {
        s_host = nullptr;
        BSBifSetHostLookup(nullptr);
    }
}

BSClass_struct* ScriptHost::load(const ClassModel& model) {
    archive.put_class(model);
    // Building the model may have added rows to `bifs`, so they are bound before the class is
    // read.
    rebind();
    BSClass_struct* cls = nullptr;
    BSFileGetClass(model.name.c_str(), &cls);
    return cls;
}

BSClass_struct* ScriptHost::load_recorder(const std::string& name,
                                          const std::vector<RecorderMachine>& machines, uint32_t classId) {
    return load(recorder_class(name, machines, bifs, classId));
}

BSClass_struct* ScriptHost::load_simple_recorder(const std::string& name,
                                                 const std::vector<uint16_t>& events) {
    return load(simple_recorder_class(name, events, bifs));
}

BSMachineThread_struct* ScriptHost::thread(const BSObject* object, int machine) {
    return BSGetThreadByIndex(machine, object);
}

// The object must have a thread for `machine`, because the result of `thread` is used directly.
s32* ScriptHost::globals(const BSObject* object, int machine) {
    return thread(object, machine)->m_piGlobals;
}

BSObject* ScriptHost::create(const std::string& className, TriggerObject* trigger, BSGO_Basic* gameObject) {
    BSObject* object = nullptr;
    return CreateBSObject(className.c_str(), &object, gameObject, trigger, nullptr) == BS_OBJECT_OK ? object
                                                                                                    : nullptr;
}

BSObject* ScriptHost::start(const std::string& className, TriggerObject* trigger, BSGO_Basic* gameObject) {
    BSObject* object = create(className, trigger, gameObject);
    if (object) BSObjectTriggerEvent(object, BS_EVENT_START, nullptr, nullptr, true);
    return object;
}

void ScriptHost::destroy(BSObject* object) {
    if (object) DestroyBSObject(object);
}

void ScriptHost::tick(float ticks) {
    BSUtilUpdate(ticks);
}

void ScriptHost::bind(const BifTable& table, const std::map<std::string, BSBuiltInFunction>& functions) {
    bifs = table;
    m_functions = functions;
    // The assignment above replaced the whole map, so the recording functions are put back before
    // the rows are bound.
    m_functions[kRecordBuiltIn] = record;
    m_functions[kRecordMessageBuiltIn] = record_message;
    rebind();
}

uint16_t ScriptHost::builtin(const std::string& name, int16_t pop, int16_t args, BSBuiltInFunction function) {
    uint16_t row = bifs.row(name, pop, args);
    m_functions[name] = function;
    rebind();
    return row;
}

// Rebuilds the engine's array so that row i matches row i of `bifs`, which the index held in
// script code relies on. A host function wins over the engine's built-in of the same name, and a
// row with neither stays without a function.
void ScriptHost::rebind() {
    m_rows.clear();
    for (const BifRow& r : bifs.rows()) {
        BuiltInFunctionStruct row{};
        row.m_uCRC = bif_name_crc(r.name);
        row.m_iPop = r.pop;
        row.m_iArgs = r.args;
        auto f = m_functions.find(r.name);
        if (f != m_functions.end() && f->second)
            row.SetFunction(f->second);
        else if (BSBifuncFind(row.m_uCRC) != BSBifuncInvalid)
            row.SetFunction(BSBifuncFind(row.m_uCRC)); // the engine's built-in of that name
        m_rows.push_back(row);
    }
    // Published only after the loop, since `push_back` may move the storage while rows are being
    // added.
    g_pBuiltInFunctions = m_rows.empty() ? nullptr : m_rows.data();
    g_pNumBuiltInFunctions = static_cast<int>(m_rows.size());
}

std::vector<uint16_t> ScriptHost::events() const {
    std::vector<uint16_t> out;
    for (const Delivery& d : deliveries)
        out.push_back(d.event);
    return out;
}

void ScriptHost::record(s32** top, void*) {
    const BuiltInFunctionStruct& row = g_pBuiltInFunctions[g_iCurrentBIFIndex];
    // The arguments end just below `*top`. For a row of 5 arguments, `arg` is `*top - 5` and
    // `arg[4]` is the last one.
    const s32* arg = *top - row.m_iArgs;
    // Without a host nothing is recorded, but the row's words are still popped below, so the
    // script stack stays balanced.
    if (s_host) {
        BSMachineThread_struct* t = g_pbmtThread;
        s_host->deliveries.push_back({g_pBSObject, g_pBSObject && t ? BSGetThreadIndex(t, g_pBSObject) : -1,
                                      static_cast<uint16_t>(arg[1]), static_cast<uint32_t>(arg[2]),
                                      static_cast<uint32_t>(arg[3]), static_cast<uint16_t>(arg[4]),
                                      t ? t->m_uStateIndex : BS_NO_STATE});
    }
    *top -= row.m_iPop;
}

// Works like `record`, but a message frame has two more words, proxy and trigger, ahead of the
// state, which therefore moves from `arg[4]` to `arg[6]`.
void ScriptHost::record_message(s32** top, void*) {
    const BuiltInFunctionStruct& row = g_pBuiltInFunctions[g_iCurrentBIFIndex];
    const s32* arg = *top - row.m_iArgs;
    if (s_host) {
        BSMachineThread_struct* t = g_pbmtThread;
        Delivery d{g_pBSObject,
                   g_pBSObject && t ? BSGetThreadIndex(t, g_pBSObject) : -1,
                   static_cast<uint16_t>(arg[1]),
                   static_cast<uint32_t>(arg[2]),
                   static_cast<uint32_t>(arg[3]),
                   static_cast<uint16_t>(arg[6]),
                   t ? t->m_uStateIndex : BS_NO_STATE};
        d.message = true;
        d.proxy = static_cast<uint32_t>(arg[4]);
        d.trigger = static_cast<uint32_t>(arg[5]);
        s_host->deliveries.push_back(d);
    }
    *top -= row.m_iPop;
}

} // namespace tools::script
